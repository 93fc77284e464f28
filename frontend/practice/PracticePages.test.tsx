// @vitest-environment jsdom
import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { FinishedSession } from "@/db/records";
import { SettingsContext, type SettingsContextValue } from "@/db/SettingsProvider";
import { DEFAULT_SETTINGS } from "@/db/settings";

const store = vi.hoisted(() => ({ saveSession: vi.fn<(s: FinishedSession) => Promise<unknown>>() }));
vi.mock("@/db/sessions", async (original) => ({ ...(await original<object>()), saveSession: store.saveSession }));

import { FlashPage, ListeningPage } from "./PracticePages";

const value: SettingsContextValue = {
  settings: { ...DEFAULT_SETTINGS, flash_questions: "5" },
  loading: false,
  settingError: null,
  setSetting: async () => {},
  reloadSettings: async () => {},
  resetToDefaults: async () => {},
};

function renderPage(page: "Flash" | "Listening") {
  const Page = page === "Flash" ? FlashPage : ListeningPage;
  return render(
    <SettingsContext.Provider value={value}>
      <Page />
    </SettingsContext.Provider>,
  );
}

const press = (name: string) => fireEvent.click(screen.getByRole("button", { name }));

beforeEach(() => {
  vi.useFakeTimers();
  store.saveSession.mockReset();
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("practice pages", () => {
  it.each([
    ["Flash", "Flash Practice", "Practice mental math with visual number recall"],
    ["Listening", "Listening Practice", "Practice mental math through audio listening"],
  ] as const)("%s: heading and form, then the runner alone", (page, heading, line) => {
    renderPage(page);
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe(heading);
    expect(screen.getByText(line)).toBeTruthy();
    press(`Start ${page} Practice`);
    expect(screen.queryByRole("heading", { level: 1 })).toBeNull();
    expect(screen.getByRole("button", { name: "End Early" })).toBeTruthy();
  });

  it("saves each run that ends once, and says on the result screen of a run whose save failed", async () => {
    store.saveSession.mockRejectedValueOnce(new Error("not enough disk space")).mockResolvedValue(null);
    renderPage("Flash");
    press("Start Flash Practice");
    press("End Early");
    await act(async () => {});
    expect(store.saveSession).toHaveBeenCalledTimes(1);
    expect(screen.getByText("Practice ended early")).toBeTruthy();
    expect(screen.getByRole("alert").textContent).toBe("This session was not savedCause: not enough disk space");

    // The next run saves, and its result screen says nothing of the earlier failure.
    press("Practice Again");
    expect(screen.queryByRole("alert")).toBeNull();
    act(() => vi.advanceTimersByTime(1000));
    press("End Early");
    await act(async () => {});
    expect(store.saveSession).toHaveBeenCalledTimes(2);
    expect(screen.queryByRole("alert")).toBeNull();
    const [first, second] = store.saveSession.mock.calls.map((c) => c[0]);
    expect(first!.settings).toEqual({ mode: "Structured", level: "Foundation", practiceType: "Flash", numQuestions: 5, speed: "Normal" });
    expect(second!.settings).toBe(first!.settings);
    expect(second!.total).toBe(first!.total);
    expect(second!.durationMs).toBe(1000);

    press("Back to Menu");
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Flash Practice");
    expect(store.saveSession).toHaveBeenCalledTimes(2);
  });

  it("leaving the page during a run stores nothing", () => {
    const view = renderPage("Listening");
    press("Start Listening Practice");
    act(() => vi.advanceTimersByTime(2500));
    view.unmount();
    act(() => vi.advanceTimersByTime(10_000));
    expect(store.saveSession).not.toHaveBeenCalled();
  });
});
