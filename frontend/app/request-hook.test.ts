// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import { installRequestHook, onBeforeRequest } from "./request-hook";

afterEach(() => {
  delete window.__internal_onBeforeRequest;
});

describe("request hook", () => {
  it.each([
    ["no headers", undefined, {}],
    ["a plain record", { "Content-Type": "application/x-www-form-urlencoded" }, { "content-type": "application/x-www-form-urlencoded" }],
    ["a header set with an Origin", new Headers({ Origin: "quorivo://localhost", Authorization: "abc" }), { authorization: "abc" }],
    ["header pairs", [["X-Test", "1"]] as [string, string][], { "x-test": "1" }],
  ])("puts a copy with an empty Origin in place of %s", (_label, headers, kept) => {
    const request: { headers?: HeadersInit } = { headers };
    const result = onBeforeRequest(request);
    expect(result).toBeUndefined();
    expect(request.headers).toBeInstanceOf(Headers);
    expect(request.headers).not.toBe(headers);
    const copy = request.headers as Headers;
    expect(copy.get("Origin")).toBe("");
    for (const [name, value] of Object.entries(kept)) expect(copy.get(name)).toBe(value);
    if (headers instanceof Headers) expect(headers.get("Origin")).toBe("quorivo://localhost");
  });

  it("is installed on the window as the SDK's before-request hook", () => {
    installRequestHook();
    expect(window.__internal_onBeforeRequest).toBe(onBeforeRequest);
  });
});
