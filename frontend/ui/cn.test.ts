import { describe, expect, it } from "vitest";
import { cn } from "./cn";

describe("cn", () => {
  it.each([
    { inputs: ["px-3 py-2", "px-4"], expected: "py-2 px-4" },
    { inputs: ["p-6 pt-0", "p-4"], expected: "p-4" },
    { inputs: ["pt-0", "p-4"], expected: "p-4" },
    { inputs: ["border", false, null, undefined, "shadow-sm"], expected: "border shadow-sm" },
    { inputs: ["hover:bg-accent", "bg-background"], expected: "hover:bg-accent bg-background" },
    { inputs: ["hover:bg-accent", "hover:bg-sidebar-accent"], expected: "hover:bg-sidebar-accent" },
    { inputs: ["h-10", "h-12"], expected: "h-12" },
    { inputs: ["text-sm", "text-primary"], expected: "text-sm text-primary" },
    { inputs: [["a", ["b", { c: true, d: false }]], 0, "", 7], expected: "a b c 7" },
    { inputs: [{ "bg-primary": 1, "bg-muted": null }], expected: "bg-primary" },
    { inputs: [], expected: "" },
  ])("$inputs -> $expected", ({ inputs, expected }) => {
    expect(cn(...(inputs as Parameters<typeof cn>))).toBe(expected);
  });
});
