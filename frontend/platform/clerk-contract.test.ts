// @vitest-environment jsdom
// The local authentication service and the native plugin speak one SDK release's frontend API. An
// upgrade of the SDK must be a deliberate step: this fails as soon as the pinned versions or the API
// version the SDK sends change.
import { readFileSync } from "node:fs";
import path from "node:path";
import { Clerk } from "@clerk/clerk-js";
import { SUPPORTED_FAPI_VERSION } from "@clerk/shared/internal/clerk-js/constants";
import { expect, test } from "vitest";

const PINNED = { "@clerk/clerk-js": "6.40.0", "@clerk/react": "6.18.0" } as const;
const API_VERSION = "2026-08-20";

const root = path.resolve(__dirname, "../..");

function installedVersion(name: string): string {
  return JSON.parse(readFileSync(path.join(root, "node_modules", name, "package.json"), "utf8")).version;
}

test("the SDK packages are pinned exactly and installed at those versions", () => {
  const manifest = JSON.parse(readFileSync(path.join(root, "package.json"), "utf8"));
  for (const [name, version] of Object.entries(PINNED)) {
    expect(manifest.dependencies[name], name).toBe(version);
    expect(installedVersion(name), name).toBe(version);
  }
});

test("the SDK sends the API version the local service was written for", () => {
  expect(SUPPORTED_FAPI_VERSION).toBe(API_VERSION);
  // What the built client really puts on its requests, not only what the shared constants say.
  const clerk = new Clerk("pk_test_MTI3LjAuMC4xOjQ0MzEk");
  const url = (clerk as unknown as { getFapiClient(): { buildUrl(r: { path: string }): URL } })
    .getFapiClient()
    .buildUrl({ path: "/client" });
  expect(url.origin).toBe("https://127.0.0.1:4431");
  expect(url.searchParams.get("__clerk_api_version")).toBe(API_VERSION);
  expect(url.searchParams.get("_clerk_js_version")).toBe(PINNED["@clerk/clerk-js"]);
});
