// @vitest-environment jsdom
import { fireEvent, render, screen, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { SettingsContext, type SettingsContextValue } from "@/db/SettingsProvider";
import { DEFAULT_SETTINGS, type UserSettings } from "@/db/settings";
import { PracticeSetup } from "./PracticeSetup";
import type { PracticeSettings, PracticeType } from "./types";

function renderSetup(type: PracticeType, overrides: Partial<UserSettings> = {}) {
  const onStart = vi.fn<(s: PracticeSettings) => void>();
  const value: SettingsContextValue = {
    settings: { ...DEFAULT_SETTINGS, ...overrides },
    loading: false,
    settingError: null,
    setSetting: async () => {},
    reloadSettings: async () => {},
    resetToDefaults: async () => {},
  };
  render(
    <SettingsContext.Provider value={value}>
      <PracticeSetup type={type} onStart={onStart} />
    </SettingsContext.Provider>,
  );
  const start = () => {
    fireEvent.click(screen.getByRole("button", { name: `Start ${type} Practice` }));
    return onStart.mock.calls[onStart.mock.calls.length - 1]![0];
  };
  return { onStart, start };
}

function field(label: string): HTMLElement {
  return screen.getByText(label, { selector: "p" }).parentElement!.parentElement!;
}

// A step is [field label, button text], or a tab name.
type Step = string | [string, string];

function act(steps: Step[]) {
  for (const step of steps) {
    if (typeof step === "string") {
      const tab = screen.getByRole("tab", { name: step });
      fireEvent.mouseDown(tab, { button: 0, ctrlKey: false });
      fireEvent.click(tab);
    } else {
      fireEvent.click(within(field(step[0])).getByRole("button", { name: step[1] }));
    }
  }
}

describe("PracticeSetup starting values", () => {
  it.each<[string, PracticeType, Partial<UserSettings>, PracticeSettings]>([
    ["Listening, untouched defaults", "Listening", {}, { mode: "Structured", level: "Prefoundation", practiceType: "Listening", numQuestions: 2, speed: "Normal" }],
    ["Flash, seeded questions", "Flash", { flash_questions: "5" }, { mode: "Structured", level: "Foundation", practiceType: "Flash", numQuestions: 5, speed: "Normal" }],
    ["empty texts fall back", "Flash", { flash_level: "", flash_speed: "", flash_questions: "" }, { mode: "Structured", level: "Foundation", practiceType: "Flash", numQuestions: 5, speed: "Normal" }],
    ["a text with no number gives 5", "Listening", { listening_questions: "abc" }, { mode: "Structured", level: "Prefoundation", practiceType: "Listening", numQuestions: 5, speed: "Normal" }],
    ["zero gives 5", "Listening", { listening_questions: "0" }, { mode: "Structured", level: "Prefoundation", practiceType: "Listening", numQuestions: 5, speed: "Normal" }],
    ["stored choices", "Listening", { listening_level: "Construction", listening_speed: "Fast", listening_questions: "15" }, { mode: "Structured", level: "Construction", practiceType: "Listening", numQuestions: 15, speed: "Fast" }],
  ])("%s", (_name, type, overrides, expected) => {
    const { start } = renderSetup(type, overrides);
    const record = start();
    expect(record).toEqual(expected);
    expect(Object.keys(record)).toEqual(Object.keys(expected));
  });
});

describe("PracticeSetup choices", () => {
  const custom = (rest: Partial<PracticeSettings> = {}) => ({
    mode: "Custom",
    practiceType: "Listening",
    digits: 1,
    rows: [3, 5, 7],
    formula: "None",
    subtraction: false,
    numQuestions: 2,
    speed: "Normal",
    ...rest,
  });
  it.each<[string, PracticeType, Partial<UserSettings>, Step[], Record<string, unknown>]>([
    ["Custom starts at 1 digit, rows 3, 5, 7", "Listening", {}, ["Custom"], custom()],
    ["pressing the chosen digit count resets rows", "Listening", {}, ["Custom", ["Rows", "9"], ["Digits", "1"]], custom({ rows: [3] })],
    ["1 to 4 digits leaves 5 alone", "Listening", {}, ["Custom", ["Digits", "4"]], custom({ digits: 4, rows: [5] })],
    ["4 to 2 digits leaves 3 alone", "Listening", {}, ["Custom", ["Digits", "4"], ["Digits", "2"]], custom({ digits: 2, rows: [3] })],
    ["rows in selection order", "Listening", {}, ["Custom", ["Rows", "3"], ["Rows", "5"], ["Rows", "7"], ["Rows", "7"], ["Rows", "3"]], custom({ rows: [7, 3] })],
    ["every rows value deselected still starts", "Listening", {}, ["Custom", ["Rows", "3"], ["Rows", "5"], ["Rows", "7"]], custom({ rows: [] })],
    ["speed and questions are shared by both tabs", "Listening", {}, [["Speed", "Faster"], ["Questions", "10"], "Custom"], custom({ speed: "Faster", numQuestions: 10 })],
    ["fields keep their values across tabs", "Listening", {}, ["Custom", ["Formula", "Big Friends"], "Structured", ["Level", "Foundation"], "Custom"], custom({ formula: "Big Friends" })],
    ["subtraction flips", "Listening", {}, ["Custom", ["Subtraction", "Off"]], custom({ subtraction: true })],
    ["subtraction starts from the stored default", "Listening", { listening_subtraction: true }, ["Custom"], custom({ subtraction: true })],
    ["Flash never carries a formula or subtraction", "Flash", { listening_subtraction: true }, ["Custom"], custom({ practiceType: "Flash" })],
    ["Structured level choice", "Flash", {}, [["Level", "Construction"]], { mode: "Structured", level: "Construction", practiceType: "Flash", numQuestions: 2, speed: "Normal" }],
  ])("%s", (_name, type, overrides, steps, expected) => {
    const { start } = renderSetup(type, overrides);
    act(steps);
    const record = start();
    expect(record).toEqual(expected);
    expect(Object.keys(record)).toEqual(Object.keys(expected));
  });

  it("shows the chosen value filled and the Flash Custom tab without Formula and Subtraction", () => {
    renderSetup("Flash");
    act(["Custom"]);
    const labels = screen.getAllByText(/./, { selector: "p.font-semibold" }).map((p) => p.textContent);
    expect(labels).toEqual(["Digits", "Rows", "Speed", "Questions"]);
    expect(within(field("Rows")).getAllByRole("button").filter((b) => b.getAttribute("aria-pressed") === "true").map((b) => b.textContent)).toEqual(["3", "5", "7"]);
  });

  it("the Listening level row offers all three levels", () => {
    renderSetup("Listening");
    expect(within(field("Level")).getAllByRole("button").map((b) => b.textContent)).toEqual(["Prefoundation", "Foundation", "Construction"]);
  });

  it("each press builds a new record", () => {
    const { start } = renderSetup("Listening");
    act(["Custom"]);
    const first = start();
    const second = start();
    expect(second).toEqual(first);
    expect(second).not.toBe(first);
    expect((second as { rows: number[] }).rows).not.toBe((first as { rows: number[] }).rows);
  });
});
