// Settings state for the whole page: starts from the defaults, loads once, changes after each save.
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

export interface SettingsContextValue {
  settings: UserSettings;
  loading: boolean;
  setSetting: (key: SettingKey, value: string) => Promise<void>;
  reloadSettings: () => Promise<void>;
  resetToDefaults: () => Promise<void>;
}

export const SettingsContext = createContext<SettingsContextValue | null>(null);

export function SettingsProvider({ children }: { children?: ReactNode }) {
  const [settings, setSettings] = useState<UserSettings>(() => ({ ...DEFAULT_SETTINGS }));
  const [loading, setLoading] = useState(true);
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
    } catch {
      return; // the control shows the old value again
    }
    setSettings((current) => ({ ...current, [key]: settingValue(key, value) }));
  }, []);

  const resetToDefaults = useCallback(async () => {
    let defaults: UserSettings;
    try {
      defaults = await resetSettings();
    } catch {
      return;
    }
    setSettings(defaults);
  }, []);

  useEffect(() => {
    // Strict mode runs effects twice; the database is loaded once per provider.
    if (started.current) return;
    started.current = true;
    // A failed first load leaves the defaults in place, silently.
    reloadSettings().catch(() => undefined);
  }, [reloadSettings]);

  const value = useMemo<SettingsContextValue>(
    () => ({ settings, loading, setSetting, reloadSettings, resetToDefaults }),
    [settings, loading, setSetting, reloadSettings, resetToDefaults],
  );
  return <SettingsContext.Provider value={value}>{children}</SettingsContext.Provider>;
}

export function useSettings(): SettingsContextValue {
  const value = useContext(SettingsContext);
  if (!value) throw new Error("useSettings must be used within SettingsProvider");
  return value;
}
