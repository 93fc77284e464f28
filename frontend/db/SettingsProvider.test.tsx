// @vitest-environment jsdom
import { act, render, renderHook, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { freshStorage, refuseNextWrite } from "./test-support";

type Provider = typeof import("./SettingsProvider");
type Database = typeof import("./database");

let provider: Provider;
let database: Database;

beforeEach(async () => {
  freshStorage();
  provider = await import("./SettingsProvider");
  database = await import("./database");
});

afterEach(() => {
  vi.restoreAllMocks();
});

function wrapper({ children }: { children: ReactNode }) {
  return <provider.SettingsProvider>{children}</provider.SettingsProvider>;
}

async function storedValue(key: string) {
  const db = await database.getDatabase();
  return (await db.getFirstAsync<{ value: string }>("SELECT value FROM user_settings WHERE key = ?", [key]))?.value;
}

describe("SettingsProvider", () => {
  it("shows the defaults while loading, then the stored settings", async () => {
    const { result } = renderHook(() => provider.useSettings(), { wrapper });
    expect(result.current.loading).toBe(true);
    expect(result.current.settings.flash_questions).toBe("2");
    await waitFor(() => expect(result.current.loading).toBe(false));
    expect(result.current.settings.flash_questions).toBe("5");
  });

  it("updates one key after its save, with booleans from their text", async () => {
    const { result } = renderHook(() => provider.useSettings(), { wrapper });
    await waitFor(() => expect(result.current.loading).toBe(false));
    await act(() => result.current.setSetting("listening_subtraction", "true"));
    await act(() => result.current.setSetting("flash_questions", "15"));
    expect(result.current.settings.listening_subtraction).toBe(true);
    expect(result.current.settings.flash_questions).toBe("15");
    expect(await storedValue("listening_subtraction")).toBe("true");
    expect(await storedValue("flash_questions")).toBe("15");
  });

  it("lands two quick changes to different keys", async () => {
    const { result } = renderHook(() => provider.useSettings(), { wrapper });
    await waitFor(() => expect(result.current.loading).toBe(false));
    await act(() =>
      Promise.all([
        result.current.setSetting("flash_level", "Construction"),
        result.current.setSetting("onboarding_completed", "true"),
      ]),
    );
    expect(result.current.settings).toMatchObject({ flash_level: "Construction", onboarding_completed: true });
  });

  it("keeps the old value when a save fails, and resets to the defaults", async () => {
    const { result } = renderHook(() => provider.useSettings(), { wrapper });
    await waitFor(() => expect(result.current.loading).toBe(false));
    await act(() => result.current.setSetting("onboarding_completed", "true"));

    const db = await database.getDatabase();
    await db.execAsync("ALTER TABLE user_settings RENAME TO held");
    await act(() => result.current.setSetting("flash_speed", "Fast"));
    expect(result.current.settings.flash_speed).toBe("Normal");
    await act(() => result.current.resetToDefaults());
    expect(result.current.settings.onboarding_completed).toBe(true);

    await db.execAsync("ALTER TABLE held RENAME TO user_settings");
    await act(() => result.current.resetToDefaults());
    const { DEFAULT_SETTINGS } = await import("./settings");
    expect(result.current.settings).toEqual(DEFAULT_SETTINGS);
  });

  it("says which change could not be stored, and clears that after the next change that is", async () => {
    const { result } = renderHook(() => provider.useSettings(), { wrapper });
    await waitFor(() => expect(result.current.loading).toBe(false));
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const refused = refuseNextWrite("The quota has been exceeded.");
    await act(() => result.current.setSetting("flash_questions", "15"));
    expect(result.current.settingError).toEqual({ key: "flash_questions", message: "not enough disk space" });
    expect(result.current.settings.flash_questions).toBe("5");
    refused.mockRestore();
    await act(() => result.current.setSetting("flash_questions", "10"));
    expect(result.current.settingError).toBeNull();
    expect(await storedValue("flash_questions")).toBe("10");
  });

  it("refuses to be used outside the provider", () => {
    function Orphan() {
      provider.useSettings();
      return null;
    }
    const quiet = console.error;
    console.error = () => undefined;
    try {
      expect(() => render(<Orphan />)).toThrow("useSettings must be used within SettingsProvider");
    } finally {
      console.error = quiet;
    }
  });
});
