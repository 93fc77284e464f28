import { describe, expect, it } from "vitest";
import { formatError } from "./format-error";

describe("formatError", () => {
  it("gives name, message and stack of an error", () => {
    const error = new TypeError("bad value");
    expect(formatError(error)).toBe(`TypeError: bad value\n${error.stack}`);
  });

  it("ends with a bare line break for an error without a stack", () => {
    const error = new Error("no stack");
    error.stack = undefined;
    expect(formatError(error)).toBe("Error: no stack\n");
  });

  it("uses a custom error name", () => {
    const error = new Error("denied");
    error.name = "HostError";
    error.stack = "";
    expect(formatError(error)).toBe("HostError: denied\n");
  });

  it.each([
    ["a thrown text", "initialize failed", "initialize failed"],
    ["a number", 42, "42"],
    ["null", null, "null"],
    ["undefined", undefined, "undefined"],
    ["a plain object", { message: "x" }, "[object Object]"],
  ])("converts %s to plain text", (_label, value, expected) => {
    expect(formatError(value)).toBe(expected);
  });
});
