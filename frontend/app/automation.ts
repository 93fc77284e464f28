// Lets end-to-end tests and benchmarks read and drive the local database inside the real page.
import { getDatabase } from "@/db/database";
import { deleteSession, getSession, saveSession } from "@/db/sessions";
import { resetSettings, saveSetting } from "@/db/settings";
import { invoke } from "@/platform/invoke";
import { loadProgress } from "@/progress/stats";

export const AUTOMATION_GLOBAL = "__quorivoAutomation";

async function listSessionIds(): Promise<number[]> {
  const db = await getDatabase();
  const rows = await db.getAllAsync<{ id: number }>("SELECT id FROM practice_sessions ORDER BY id");
  return rows.map((r) => r.id);
}

// invoke: the bridge exactly as the app's own modules call it.
export const automationHook = Object.freeze({
  getDatabase,
  saveSession,
  getSession,
  deleteSession,
  listSessionIds,
  saveSetting,
  resetSettings,
  loadProgress,
  invoke,
});

export type AutomationHook = typeof automationHook;

/** Installs the hook on window when the page is driven by WebDriver; otherwise does nothing. */
export function installAutomation(): void {
  // Only a WebDriver session gets the hook: it already controls the page, so the hook adds no reach there.
  if (typeof navigator === "undefined" || navigator.webdriver !== true) return;
  Object.defineProperty(window, AUTOMATION_GLOBAL, { value: automationHook, configurable: false, writable: false });
}
