import { readFileSync } from "node:fs";
import path from "node:path";
import { describe, expect, it } from "vitest";
import { CENTRE_CONTACT, dialHref, SUPPORT_CONTACT, VIDEO_CHANNEL_URL } from "./build-settings";

describe("build settings", () => {
  it("carry the contacts and the video channel of the build profile, frozen", () => {
    const profile = JSON.parse(readFileSync(path.join(__dirname, "..", "..", "config", "dev.json"), "utf8"));
    expect(SUPPORT_CONTACT).toEqual(profile.supportContact);
    expect(CENTRE_CONTACT).toEqual(profile.centreContact);
    expect(VIDEO_CHANNEL_URL).toBe(profile.videoChannelUrl);
    expect(Object.isFrozen(SUPPORT_CONTACT)).toBe(true);
    expect(Object.isFrozen(CENTRE_CONTACT)).toBe(true);
  });
});

describe("dialHref", () => {
  it.each([
    ["(555) 010-4050", undefined, "tel:5550104050"],
    ["+1 555.010.4050", undefined, "tel:15550104050"],
    ["5550104050", undefined, "tel:5550104050"],
    ["(555) 010-2030", "1", "tel:+15550102030"],
    ["555 010 2030 ext.", "1", "tel:+15550102030"],
  ])("%s with country code %s dials %s", (phone, countryCode, href) => {
    expect(dialHref(phone, countryCode)).toBe(href);
  });
});
