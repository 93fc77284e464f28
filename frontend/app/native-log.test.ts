import { afterEach, describe, expect, it, vi } from "vitest";

const plugin = vi.hoisted(() => ({ info: vi.fn(), error: vi.fn(), registerLogWrapper: vi.fn() }));
vi.mock("@/platform/log", () => plugin);

import { writeNativeLog } from "./native-log";

afterEach(() => {
  vi.restoreAllMocks();
  plugin.info.mockReset();
  plugin.error.mockReset();
});

describe("writeNativeLog", () => {
  it.each([
    ["error", "error"],
    ["info", "info"],
    ["warn", "info"],
    ["ERROR", "info"],
    ["", "info"],
  ] as const)("level %j goes to the plugin's %s operation with the message alone", (level, operation) => {
    plugin.info.mockResolvedValue(undefined);
    plugin.error.mockResolvedValue(undefined);
    writeNativeLog(level, "line");
    expect(plugin[operation]).toHaveBeenCalledWith("line");
    expect(plugin[operation === "error" ? "info" : "error"]).not.toHaveBeenCalled();
  });

  it("turns a refused write into one console warning with the reason", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    plugin.info.mockRejectedValue("Command plugin:log|log not allowed");
    expect(writeNativeLog("info", "line")).toBeUndefined();
    await vi.waitFor(() => expect(warn).toHaveBeenCalledTimes(1), { timeout: 5000 });
    expect(warn).toHaveBeenCalledWith("[diagnostics] Failed to write native log", "Command plugin:log|log not allowed");
  });

  it("never throws, even when the plugin throws synchronously", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const boom = new Error("boom");
    plugin.error.mockImplementation(() => {
      throw boom;
    });
    expect(() => writeNativeLog("error", "line")).not.toThrow();
    expect(warn).toHaveBeenCalledWith("[diagnostics] Failed to write native log", boom);
  });
});
