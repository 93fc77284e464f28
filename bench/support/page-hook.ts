// Page-side helpers shared by the page halves that drive the app through its automation hook.
import type { AutomationHook } from "../../frontend/app/automation";
import { addHistory } from "../db-history";

export function hook(): AutomationHook {
  const h = (window as unknown as { __quorivoAutomation?: AutomationHook }).__quorivoAutomation;
  if (!h) throw new Error("the app installed no automation hook");
  return h;
}

/** Adds `count` sessions of history in one transaction and one persist; yields the milliseconds taken. */
export async function grow(count: number, already: number, endAt: number): Promise<number> {
  const db = await hook().getDatabase();
  const t0 = performance.now();
  await addHistory(db, count, already, endAt);
  return performance.now() - t0;
}
