// Run once per time zone (see the projects in vitest.config.ts): practice days are local calendar dates.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { freshStorage } from "@/db/test-support";
import type { PracticeType } from "@/practice/types";

type Stats = typeof import("./stats");
type Database = typeof import("@/db/database");

let stats: Stats;
let database: Database;

const DAY = 86_400_000;

beforeEach(async () => {
  freshStorage();
  stats = await import("./stats");
  database = await import("@/db/database");
  vi.useFakeTimers({ toFake: ["Date"] });
});

afterEach(() => {
  vi.useRealTimers();
});

// A local wall-clock time of the zone under test.
function local(y: number, mo: number, d: number, h = 0, mi = 0, s = 0, ms = 0): number {
  return new Date(y, mo - 1, d, h, mi, s, ms).getTime();
}

function ymd(t: number): string {
  const d = new Date(t);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
}

interface Stored {
  finishedAt: number;
  answered?: number;
  correct?: number;
  type?: PracticeType;
  settingsJson?: string;
}

async function store(...sessions: Stored[]): Promise<number[]> {
  const db = await database.getDatabase();
  const ids: number[] = [];
  for (const s of sessions) {
    const answered = s.answered ?? 4;
    const correct = s.correct ?? answered;
    await db.execAsync(
      "INSERT INTO practice_sessions (started_at, finished_at, duration_ms, practice_type, mode, level, speed, num_questions, total, answered, correct, missed, remaining, accuracy, ended_early, settings_json) VALUES (?, ?, 1000, ?, 'Structured', 'Foundation', 'Normal', 2, ?, ?, ?, ?, 0, ?, 0, ?)",
      [
        s.finishedAt - 1000,
        s.finishedAt,
        s.type ?? "Listening",
        answered,
        answered,
        correct,
        answered - correct,
        stats.percent(correct, answered),
        s.settingsJson ??
          '{"mode":"Structured","level":"Foundation","practiceType":"Listening","numQuestions":2,"speed":"Normal"}',
      ],
    );
    ids.push((await db.getFirstAsync<{ id: number }>("SELECT last_insert_rowid() as id"))!.id);
  }
  return ids;
}

const OFFSETS_IN_JANUARY: Record<string, number> = {
  UTC: 0,
  "America/New_York": 300,
  "Europe/Berlin": -60,
  "Australia/Lord_Howe": -660,
};

it("runs in the time zone its project asks for", () => {
  const zone = process.env.TZ;
  if (zone && zone in OFFSETS_IN_JANUARY) {
    expect(new Date(2026, 0, 15).getTimezoneOffset()).toBe(OFFSETS_IN_JANUARY[zone]);
  }
});

describe("percent and rangeStart", () => {
  it.each([
    [1, 8, 13],
    [2, 3, 67],
    [1, 3, 33],
    [0, 0, 0],
    [3, null, 0],
    [null, 4, 0],
  ])("percent(%j, %j) is %i", (part, whole, expected) => {
    expect(stats.percent(part, whole)).toBe(expected);
  });

  it("gives rolling bounds", () => {
    const now = local(2026, 3, 9, 8, 30, 12, 345);
    vi.setSystemTime(now);
    expect(stats.rangeStart("7D")).toBe(now - 7 * DAY);
    expect(stats.rangeStart("30D")).toBe(now - 30 * DAY);
    expect(stats.rangeStart("All")).toBeNull();
  });
});

describe("loadProgress", () => {
  it("yields zeros and a window of empty days for an empty database", async () => {
    vi.setSystemTime(local(2026, 5, 20, 12));
    const week = await stats.loadProgress("7D");
    expect(week.overview).toMatchObject({ sessions: 0, answered: 0, correct: 0, accuracy: 0, streak: 0 });
    expect(week.overview.activity).toHaveLength(7);
    expect(week.overview.activity.every((d) => d.sessions === 0 && d.answered === 0)).toBe(true);
    expect(week.byType).toEqual([
      { practiceType: "Listening", sessions: 0, answered: 0, correct: 0, accuracy: 0 },
      { practiceType: "Flash", sessions: 0, answered: 0, correct: 0, accuracy: 0 },
    ]);
    expect(week.practiceHistory).toEqual([]);
    expect((await stats.loadProgress("All")).overview.activity).toHaveLength(30);
  });

  it.each(["7D", "30D"] as const)("counts a session at the lower bound of %s but not one a millisecond earlier", async (range) => {
    const now = local(2026, 3, 31, 9, 15, 30, 250);
    vi.setSystemTime(now);
    const span = (range === "7D" ? 7 : 30) * DAY;
    const [atBound] = await store({ finishedAt: now - span, answered: 3 }, { finishedAt: now - span - 1, answered: 5 });
    const data = await stats.loadProgress(range);
    expect(data.overview.sessions).toBe(1);
    expect(data.overview.answered).toBe(3);
    expect(data.byType[0].sessions).toBe(1);
    expect(data.practiceHistory.map((h) => h.id)).toEqual([atBound]);
  });

  it("counts 23:59 on its own day and 00:01 on the next", async () => {
    vi.setSystemTime(local(2026, 3, 29, 15));
    await store(
      { finishedAt: local(2026, 3, 27, 23, 59), answered: 2 },
      { finishedAt: local(2026, 3, 28, 0, 1), answered: 5 },
    );
    const days = (await stats.loadProgress("7D")).overview.activity;
    expect(days.find((d) => d.day === "2026-03-27")).toMatchObject({ sessions: 1, answered: 2 });
    expect(days.find((d) => d.day === "2026-03-28")).toMatchObject({ sessions: 1, answered: 5 });
  });

  // Each date lies a few days after a DST change in one of the zones under test.
  it.each([
    [2026, 3, 10],
    [2026, 3, 31],
    [2026, 4, 7],
    [2026, 10, 6],
    [2026, 10, 27],
    [2026, 11, 3],
  ])("builds 30 consecutive days up to %i-%i-%i, each holding its own late and early sessions", async (y, mo, d) => {
    vi.setSystemTime(local(y, mo, d, 22, 45));
    const sessions: Stored[] = [];
    for (let back = 0; back < 30; back++) {
      sessions.push({ finishedAt: local(y, mo, d - back, 0, 30), answered: 1 });
      sessions.push({ finishedAt: local(y, mo, d - back, 23, 30), answered: 2 });
    }
    await store(...sessions);
    const days = (await stats.loadProgress("All")).overview.activity;
    expect(days).toHaveLength(30);
    expect(days[29].day).toBe(ymd(local(y, mo, d, 12)));
    for (let i = 1; i < days.length; i++) {
      const [a, b] = [days[i - 1].day, days[i].day].map((s) => Date.parse(`${s}T00:00:00Z`));
      expect(b - a).toBe(DAY);
    }
    for (const day of days) {
      const [dy, dm, dd] = day.day.split("-").map(Number);
      const weekday = ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"][new Date(Date.UTC(dy, dm - 1, dd)).getUTCDay()];
      expect(day).toEqual({ day: day.day, label: `${weekday} ${dd}`, sessions: 2, answered: 3 });
    }
  });

  it("counts the last 168 hours in a 7-day overview while the window starts at today's sixth day back", async () => {
    vi.setSystemTime(local(2026, 6, 15, 10));
    await store({ finishedAt: local(2026, 6, 8, 11), answered: 6 });
    const data = await stats.loadProgress("7D");
    expect(data.overview.sessions).toBe(1);
    expect(data.overview.activity[0].day).toBe("2026-06-09");
    expect(data.overview.activity.every((d) => d.sessions === 0)).toBe(true);
  });

  it("counts older sessions under All everywhere but in the 30-day window", async () => {
    vi.setSystemTime(local(2026, 6, 15, 10));
    await store({ finishedAt: local(2025, 1, 2, 10), answered: 8, correct: 1, type: "Flash" });
    const data = await stats.loadProgress("All");
    expect(data.overview).toMatchObject({ sessions: 1, answered: 8, correct: 1, accuracy: 13 });
    expect(data.byType[1]).toEqual({ practiceType: "Flash", sessions: 1, answered: 8, correct: 1, accuracy: 13 });
    expect(data.practiceHistory).toHaveLength(1);
    expect(data.overview.activity).toHaveLength(30);
    expect(data.overview.activity.every((d) => d.sessions === 0)).toBe(true);
  });

  it("weights accuracy by answers and lists Listening before Flash", async () => {
    vi.setSystemTime(local(2026, 6, 15, 10));
    await store(
      { finishedAt: local(2026, 6, 14, 10), answered: 2, correct: 2, type: "Flash" },
      { finishedAt: local(2026, 6, 15, 9), answered: 6, correct: 0, type: "Flash" },
    );
    const data = await stats.loadProgress("30D");
    expect(data.overview.accuracy).toBe(25);
    expect(data.byType).toEqual([
      { practiceType: "Listening", sessions: 0, answered: 0, correct: 0, accuracy: 0 },
      { practiceType: "Flash", sessions: 2, answered: 8, correct: 2, accuracy: 25 },
    ]);
  });

  it("keeps the 20 newest of 25 sessions in the history, newest first", async () => {
    vi.setSystemTime(local(2026, 6, 15, 10));
    const ids = await store(...Array.from({ length: 25 }, (_, i) => ({ finishedAt: local(2026, 6, 15, 9) - (25 - i) * 60_000 })));
    const history = (await stats.loadProgress("7D")).practiceHistory;
    expect(history.map((h) => h.id)).toEqual(ids.slice(5).reverse());
    expect(history[0]).toMatchObject({
      practiceType: "Listening",
      mode: "Structured",
      level: "Foundation",
      endedEarly: false,
      settings: { mode: "Structured", level: "Foundation", practiceType: "Listening", numQuestions: 2, speed: "Normal" },
    });
  });

  it("fails with the parser's message on settings that are not JSON", async () => {
    vi.setSystemTime(local(2026, 6, 15, 10));
    await store({ finishedAt: local(2026, 6, 15, 9), settingsJson: "{broken" });
    await expect(stats.loadProgress("30D")).rejects.toThrow(SyntaxError);
  });
});

describe("streak", () => {
  // Days back from today on which a session with answers (or, for "empty", none) finished.
  it.each([
    ["today, yesterday and the day before", [0, 1, 2], [], "30D", 3],
    ["the 4 days before an unpractised today", [1, 2, 3, 4], [], "30D", 4],
    ["today only", [0], [], "30D", 1],
    ["neither today nor yesterday", [2, 3, 4], [], "30D", 0],
    ["two weeks, seen over 7 days", Array.from({ length: 14 }, (_, i) => i), [], "7D", 7],
    ["two weeks, seen over 30 days", Array.from({ length: 14 }, (_, i) => i), [], "30D", 14],
    ["a day whose only session has no answers", [0, 2, 3], [1], "30D", 1],
  ] as const)("counts %s", async (_, practised, empty, range, expected) => {
    vi.setSystemTime(local(2026, 10, 5, 18));
    await store(
      ...practised.map((back) => ({ finishedAt: local(2026, 10, 5 - back, 8), answered: 3 })),
      ...empty.map((back) => ({ finishedAt: local(2026, 10, 5 - back, 8), answered: 0 })),
    );
    const data = await stats.loadProgress(range);
    expect(data.overview.streak).toBe(expected);
  });

  it("is computed from the window alone", () => {
    const day = (answered: number) => ({ day: "", label: "", sessions: answered > 0 ? 1 : 0, answered });
    expect(stats.computeStreak([])).toBe(0);
    expect(stats.computeStreak([day(1), day(0), day(1), day(1), day(0)])).toBe(2);
  });
});
