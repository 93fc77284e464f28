import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { bytesEqual, freshStorage, refuseNextWrite, storedImage } from "./test-support";

type Settings = typeof import("./settings");
type Database = typeof import("./database");

let settings: Settings;
let database: Database;

beforeEach(async () => {
  freshStorage();
  settings = await import("./settings");
  database = await import("./database");
});

afterEach(() => {
  vi.restoreAllMocks();
});

async function rows() {
  const db = await database.getDatabase();
  const all = await db.getAllAsync<{ key: string; value: string }>("SELECT key, value FROM user_settings ORDER BY key");
  return Object.fromEntries(all.map((r) => [r.key, r.value]));
}

describe("loadSettings", () => {
  it("loads a new database with the seeded rows", async () => {
    expect(await settings.loadSettings()).toEqual({ ...settings.DEFAULT_SETTINGS, flash_questions: "5" });
  });

  it("loads an empty table as the defaults", async () => {
    const db = await database.getDatabase();
    await db.execAsync("DELETE FROM user_settings");
    expect(await settings.loadSettings()).toEqual(settings.DEFAULT_SETTINGS);
  });

  it.each([
    ["listening_warning", "TRUE", false],
    ["listening_warning", "1", false],
    ["onboarding_completed", "true", true],
    ["notifications_enabled", "false", false],
    ["listening_level", "Construction", "Construction"],
    ["flash_questions", "TRUE", "TRUE"],
  ])("reads %s = %j as %j", async (key, value, expected) => {
    await settings.saveSetting(key, value);
    expect((await settings.loadSettings())[key as keyof typeof settings.DEFAULT_SETTINGS]).toBe(expected);
  });

  it("ignores rows with unknown keys", async () => {
    await settings.saveSetting("colour", "red");
    const loaded = await settings.loadSettings();
    expect(Object.keys(loaded)).toEqual(Object.keys(settings.DEFAULT_SETTINGS));
  });
});

// Each test opens a new database, which can take seconds on a busy machine.
describe("saveSetting and resetSettings", { timeout: 30_000 }, () => {
  it("stores booleans as text and other values unchanged", async () => {
    await settings.saveSetting("listening_subtraction", true);
    await settings.saveSetting("flash_questions", "15");
    expect(await rows()).toMatchObject({ listening_subtraction: "true", flash_questions: "15" });
  });

  it("replaces every row by the defaults in their order, as one transaction with one persist", async () => {
    await settings.saveSetting("colour", "red");
    await settings.saveSetting("onboarding_completed", true);
    const persist = vi.spyOn(database.LocalDatabase.prototype, "persist");
    const reset = await settings.resetSettings();
    expect(persist).toHaveBeenCalledTimes(1);
    expect(reset).toEqual(settings.DEFAULT_SETTINGS);
    expect(reset).not.toBe(settings.DEFAULT_SETTINGS);
    const db = await database.getDatabase();
    const stored = await db.getAllAsync<{ key: string; value: string }>("SELECT key, value FROM user_settings ORDER BY rowid");
    expect(stored).toEqual(
      Object.entries(settings.DEFAULT_SETTINGS).map(([key, value]) => ({ key, value: String(value) })),
    );
    expect((await settings.loadSettings()).flash_questions).toBe("2");
  });

  it.each([
    ["a reset", () => settings.resetSettings()],
    ["a change of a stored setting", () => settings.saveSetting("flash_questions", "20")],
    ["a new setting", () => settings.saveSetting("colour", "blue")],
  ])("undoes %s that storage refuses, in the open database and in storage", async (_, change) => {
    await settings.saveSetting("flash_questions", "15");
    await settings.saveSetting("onboarding_completed", true);
    const before = await rows();
    const stored = await storedImage();
    refuseNextWrite("The quota has been exceeded.");
    await expect(change()).rejects.toThrow("not enough disk space");
    vi.restoreAllMocks();
    expect(await rows()).toEqual(before);
    expect(bytesEqual(await storedImage(), stored)).toBe(true);
    // The next persist that succeeds stores nothing of the refused change.
    await settings.saveSetting("theme", "dark");
    vi.resetModules();
    const reopened = await (await import("./settings")).loadSettings();
    expect(reopened).toMatchObject({ flash_questions: "15", onboarding_completed: true, theme: "dark" });
  });
});
