// Settings state for the whole page: starts from the defaults, loads once, changes after each save.
// A first load that fails ends in the error screen: defaults in place of settings that could not be read
// would reopen the onboarding and let practice run into a database that cannot save.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import {
  DEFAULT_SETTINGS,
  loadSettings,
  resetSettings,
  saveSetting,
  settingValue,
  type SettingKey,
  type UserSettings,
} from "./settings";
import { causeText } from "./errors";

/** The last change that could not be stored: a setting's key, or "reset" for Reset All Settings. */
export interface SettingError {
  key: SettingKey | "reset";
  message: string;
}

export interface SettingsContextValue {
  settings: UserSettings;
  loading: boolean;
  /** Set when the last change or reset could not be stored (its value was kept); cleared by the next one that is. */
  settingError: SettingError | null;
  setSetting: (key: SettingKey, value: string) => Promise<void>;
  reloadSettings: () => Promise<void>;
  resetToDefaults: () => Promise<void>;
}

export const SettingsContext = createContext<SettingsContextValue | null>(null);

export function SettingsProvider({ children }: { children?: ReactNode }) {
  const [settings, setSettings] = useState<UserSettings>(() => ({ ...DEFAULT_SETTINGS }));
  const [loading, setLoading] = useState(true);
  const [settingError, setSettingError] = useState<SettingError | null>(null);
  const [loadFailure, setLoadFailure] = useState<{ value: unknown } | null>(null);
  const started = useRef(false);

  const reloadSettings = useCallback(async () => {
    setLoading(true);
    try {
      setSettings(await loadSettings());
    } finally {
      setLoading(false);
    }
  }, []);

  const setSetting = useCallback(async (key: SettingKey, value: string) => {
    try {
      await saveSetting(key, value);
    } catch (err) {
      // The control shows the old value again, and the page says why.
      console.error(`[Settings] Saving ${key} failed:`, err);
      setSettingError({ key, message: causeText(err) });
      return;
    }
    setSettingError(null);
    setSettings((current) => ({ ...current, [key]: settingValue(key, value) }));
  }, []);

  const resetToDefaults = useCallback(async () => {
    let defaults: UserSettings;
    try {
      defaults = await resetSettings();
    } catch (err) {
      console.error("[Settings] Reset failed:", err);
      setSettingError({ key: "reset", message: causeText(err) });
      return;
    }
    setSettingError(null);
    setSettings(defaults);
  }, []);

  useEffect(() => {
    // Strict mode runs effects twice; the database is loaded once per provider.
    if (started.current) return;
    started.current = true;
    reloadSettings().catch((err: unknown) => setLoadFailure({ value: err }));
  }, [reloadSettings]);

  const value = useMemo<SettingsContextValue>(
    () => ({ settings, loading, settingError, setSetting, reloadSettings, resetToDefaults }),
    [settings, loading, settingError, setSetting, reloadSettings, resetToDefaults],
  );
  // Thrown while rendering, so the error boundary shows it with its cause and "Reload app".
  if (loadFailure) throw loadFailure.value;
  return <SettingsContext.Provider value={value}>{children}</SettingsContext.Provider>;
}

export function useSettings(): SettingsContextValue {
  const value = useContext(SettingsContext);
  if (!value) throw new Error("useSettings must be used within SettingsProvider");
  return value;
}
