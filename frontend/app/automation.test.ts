// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { AUTOMATION_GLOBAL } from "./automation";

function setWebdriver(value: unknown) {
  Object.defineProperty(window.navigator, "webdriver", { value, configurable: true });
}

afterEach(() => {
  vi.resetModules();
});

describe("installAutomation", () => {
  // Each case runs on a fresh window property set, so the gated cases come before the one that installs.
  it.each([false, undefined, "true", 1])("installs nothing when navigator.webdriver is %j", async (value) => {
    setWebdriver(value);
    const { installAutomation } = await import("./automation");
    installAutomation();
    expect(AUTOMATION_GLOBAL in window).toBe(false);
  });

  it("exposes the database functions when the page is driven by WebDriver", async () => {
    setWebdriver(true);
    const { installAutomation } = await import("./automation");
    const { saveSession, getSession, deleteSession } = await import("@/db/sessions");
    const { loadProgress } = await import("@/progress/stats");
    installAutomation();
    const hook = (window as unknown as Record<string, Record<string, unknown>>)[AUTOMATION_GLOBAL]!;
    expect(Object.keys(hook).sort()).toEqual([
      "deleteSession",
      "getDatabase",
      "getSession",
      "invoke",
      "listSessionIds",
      "loadProgress",
      "resetSettings",
      "saveSession",
      "saveSetting",
    ]);
    expect(hook.saveSession).toBe(saveSession);
    expect(hook.getSession).toBe(getSession);
    expect(hook.deleteSession).toBe(deleteSession);
    expect(hook.loadProgress).toBe(loadProgress);
    expect(Object.isFrozen(hook)).toBe(true);
  });
});
