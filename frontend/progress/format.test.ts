import { describe, expect, it } from "vitest";
import type { PracticeSettings } from "@/practice/types";
import { formatDuration, formatHistoryDate, formatSessionDate, settingsSummary } from "./format";
import { plain } from "./test-sessions";

describe("formatDuration", () => {
  it.each([
    [0, "1s"],
    [400, "1s"],
    [1_499, "1s"],
    [45_000, "45s"],
    [59_400, "59s"],
    [59_500, "1m 0s"],
    [125_000, "2m 5s"],
    [3_600_000, "60m 0s"],
  ])("%d ms reads %s", (ms, text) => {
    expect(formatDuration(ms)).toBe(text);
  });
});

describe("dates in a US English locale, from local time in any zone", () => {
  const at = new Date(2026, 11, 14, 20, 5).getTime();

  it("formatSessionDate has the weekday", () => {
    expect(plain(formatSessionDate(at, "en-US"))).toBe("Mon, Dec 14, 8:05 PM");
  });

  it("a Recent Sessions row has month, day and time", () => {
    expect(plain(formatHistoryDate(at, "en-US"))).toBe("Dec 14, 8:05 PM");
  });

  it("minutes keep two digits just after midnight", () => {
    expect(plain(formatSessionDate(new Date(2026, 0, 4, 0, 1).getTime(), "en-US"))).toBe("Sun, Jan 4, 12:01 AM");
  });
});

describe("settingsSummary", () => {
  it.each<[PracticeSettings, string]>([
    [{ mode: "Structured", level: "Foundation", practiceType: "Flash", numQuestions: 2, speed: "Normal" }, "Foundation · Normal"],
    [
      { mode: "Custom", practiceType: "Listening", digits: 3, rows: [3], formula: "None", subtraction: false, numQuestions: 2, speed: "Fast" },
      "Custom · 3d · Fast",
    ],
  ])("%j reads %s", (settings, text) => {
    expect(settingsSummary(settings)).toBe(text);
  });
});
