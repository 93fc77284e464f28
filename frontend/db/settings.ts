// User preferences: rows of user_settings, all values stored as text.
import { getDatabase } from "./database";

export interface UserSettings {
  theme: string;
  flash_level: string;
  flash_speed: string;
  flash_questions: string;
  listening_level: string;
  listening_speed: string;
  listening_questions: string;
  listening_subtraction: boolean;
  listening_warning: boolean;
  notifications_enabled: boolean;
  onboarding_completed: boolean;
}

export type SettingKey = keyof UserSettings;

// Key order is the order a reset writes them in.
export const DEFAULT_SETTINGS: Readonly<UserSettings> = Object.freeze({
  theme: "system",
  flash_level: "Foundation",
  flash_speed: "Normal",
  flash_questions: "2",
  listening_level: "Prefoundation",
  listening_speed: "Normal",
  listening_questions: "2",
  listening_subtraction: false,
  listening_warning: true,
  notifications_enabled: false,
  onboarding_completed: false,
});

export const BOOLEAN_SETTING_KEYS: ReadonlySet<string> = new Set([
  "listening_subtraction",
  "listening_warning",
  "notifications_enabled",
  "onboarding_completed",
]);

function isSettingKey(key: string): key is SettingKey {
  return Object.prototype.hasOwnProperty.call(DEFAULT_SETTINGS, key);
}

/** The value a setting takes in memory from its stored text. */
export function settingValue(key: SettingKey, text: string): string | boolean {
  return BOOLEAN_SETTING_KEYS.has(key) ? text === "true" : text;
}

export async function loadSettings(): Promise<UserSettings> {
  const db = await getDatabase();
  const rows = await db.getAllAsync<{ key: string; value: string }>("SELECT key, value FROM user_settings");
  const settings: UserSettings = { ...DEFAULT_SETTINGS };
  for (const { key, value } of rows) {
    if (isSettingKey(key)) (settings as unknown as Record<string, string | boolean>)[key] = settingValue(key, value);
  }
  return settings;
}

/**
 * Stores one setting; any key is accepted. When the change cannot be stored it is undone in the open
 * database too, so the value stays what the user sees.
 */
export async function saveSetting(key: string, value: string | boolean): Promise<void> {
  const text = typeof value === "boolean" ? String(value) : value;
  const db = await getDatabase();
  await db.transactionAsync(
    (tx) => {
      const before = tx.first<{ value: string }>("SELECT value FROM user_settings WHERE key = ?", [key]);
      tx.run("INSERT OR REPLACE INTO user_settings (key, value) VALUES (?, ?)", [key, text]);
      return before;
    },
    (tx, before) => {
      if (before) tx.run("INSERT OR REPLACE INTO user_settings (key, value) VALUES (?, ?)", [key, before.value]);
      else tx.run("DELETE FROM user_settings WHERE key = ?", [key]);
    },
  );
}

/** Replaces every stored setting by the defaults: one transaction and one persist, so all or nothing is stored. */
export async function resetSettings(): Promise<UserSettings> {
  const db = await getDatabase();
  await db.transactionAsync(
    (tx) => {
      const before = tx.all<{ key: string; value: string }>("SELECT key, value FROM user_settings");
      tx.run("DELETE FROM user_settings");
      tx.runEach(
        "INSERT INTO user_settings (key, value) VALUES (?, ?)",
        Object.entries(DEFAULT_SETTINGS).map(([key, value]) => [key, String(value)]),
      );
      return before;
    },
    (tx, before) => {
      tx.run("DELETE FROM user_settings");
      tx.runEach(
        "INSERT INTO user_settings (key, value) VALUES (?, ?)",
        before.map((row) => [row.key, row.value]),
      );
    },
  );
  return { ...DEFAULT_SETTINGS };
}
