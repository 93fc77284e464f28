import { readFileSync } from "node:fs";
import path from "node:path";
import { describe, expect, it } from "vitest";
import { SUPPORT_CONTACT } from "./build-settings";

describe("SUPPORT_CONTACT", () => {
  it("carries the support contact of the build profile", () => {
    const profile = JSON.parse(readFileSync(path.join(__dirname, "..", "..", "config", "dev.json"), "utf8"));
    expect(SUPPORT_CONTACT).toEqual(profile.supportContact);
    expect(Object.isFrozen(SUPPORT_CONTACT)).toBe(true);
  });
});
