// Progress figures over a range of time, read straight from the stored sessions.
import { getDatabase, type SqlParam } from "@/db/database";
import type { PracticeLevel, PracticeMode, PracticeSettings, PracticeType } from "@/practice/types";

export const MS_PER_DAY = 24 * 60 * 60 * 1000;

export type ProgressRange = "7D" | "30D" | "All";

export interface ActivityDay {
  /** Local calendar date, yyyy-mm-dd. */
  day: string;
  /** Weekday abbreviation and day of the month, such as "Mon 4". */
  label: string;
  sessions: number;
  answered: number;
}

export interface ProgressOverview {
  sessions: number;
  answered: number;
  correct: number;
  accuracy: number;
  streak: number;
  activity: ActivityDay[];
}

export interface TypeStats {
  practiceType: PracticeType;
  sessions: number;
  answered: number;
  correct: number;
  accuracy: number;
}

export interface HistoryEntry {
  id: number;
  finishedAt: number;
  practiceType: PracticeType;
  mode: PracticeMode;
  level: PracticeLevel | null;
  total: number;
  answered: number;
  correct: number;
  accuracy: number;
  endedEarly: boolean;
  settings: PracticeSettings;
}

export interface ProgressData {
  overview: ProgressOverview;
  /** "Listening" first, "Flash" second. */
  byType: TypeStats[];
  /** At most 20, newest first. */
  practiceHistory: HistoryEntry[];
}

const TYPES: readonly PracticeType[] = ["Listening", "Flash"];
const WEEKDAYS = ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"];
const HISTORY_LIMIT = 20;

function emptyType(practiceType: PracticeType): TypeStats {
  return { practiceType, sessions: 0, answered: 0, correct: 0, accuracy: 0 };
}

export const EMPTY_PROGRESS: ProgressData = {
  overview: { sessions: 0, answered: 0, correct: 0, accuracy: 0, streak: 0, activity: [] },
  byType: TYPES.map(emptyType),
  practiceHistory: [],
};

/** The lower bound of the range in ms (a rolling instant), or null for "All". */
export function rangeStart(range: ProgressRange): number | null {
  if (range === "All") return null;
  return Date.now() - (range === "7D" ? 7 : 30) * MS_PER_DAY;
}

/** Whole percent of part over whole, halves rounded up; 0 when the whole is 0 or missing. */
export function percent(part: number | null | undefined, whole: number | null | undefined): number {
  if (!whole) return 0;
  return Math.round(((part ?? 0) / whole) * 100);
}

function pad(n: number): string {
  return String(n).padStart(2, "0");
}

interface ActivityRow {
  day: string;
  sessions: number | null;
  answered: number | null;
}

/** The last 7 (or 30) local calendar days, oldest first, today last. */
export function buildActivityDays(rows: readonly ActivityRow[], range: ProgressRange): ActivityDay[] {
  const n = range === "7D" ? 7 : 30;
  const byDay = new Map(rows.map((r) => [r.day, r]));
  const today = new Date();
  const days: ActivityDay[] = [];
  for (let m = n - 1; m >= 0; m--) {
    // Stepping by calendar date (at noon) rather than by 24 hours keeps the days consecutive across DST.
    const date = new Date(today.getFullYear(), today.getMonth(), today.getDate() - m, 12);
    const day = `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
    const row = byDay.get(day);
    days.push({
      day,
      label: `${WEEKDAYS[date.getDay()]} ${date.getDate()}`,
      sessions: row?.sessions ?? 0,
      answered: row?.answered ?? 0,
    });
  }
  return days;
}

/** Consecutive days with answers, counted back from today; a today without answers does not break it. */
export function computeStreak(days: readonly ActivityDay[]): number {
  let streak = 0;
  for (let i = days.length - 1; i >= 0; i--) {
    if (days[i].answered > 0) streak++;
    else if (i !== days.length - 1) break;
  }
  return streak;
}

interface TotalsRow {
  sessions: number | null;
  answered: number | null;
  correct: number | null;
}

interface HistoryRow {
  id: number;
  finished_at: number;
  practice_type: PracticeType;
  mode: PracticeMode;
  level: PracticeLevel | null;
  total: number;
  answered: number;
  correct: number;
  accuracy: number;
  ended_early: number;
  settings_json: string;
}

export async function loadProgress(range: ProgressRange): Promise<ProgressData> {
  const db = await getDatabase();
  const bound = rangeStart(range);
  const filter = bound === null ? "" : "WHERE finished_at >= ?";
  const params: SqlParam[] = bound === null ? [] : [bound];

  const totals = await db.getFirstAsync<TotalsRow>(
    `SELECT COUNT(*) as sessions, SUM(answered) as answered, SUM(correct) as correct\nFROM practice_sessions ${filter}`,
    params,
  );
  const sessions = totals?.sessions ?? 0;
  const answered = totals?.answered ?? 0;
  const correct = totals?.correct ?? 0;

  const activityRows = await db.getAllAsync<ActivityRow>(
    [
      "SELECT date(finished_at / 1000, 'unixepoch', 'localtime') as day, COUNT(*) as sessions, SUM(answered) as answered",
      "FROM practice_sessions",
      "WHERE finished_at >= ?",
      "GROUP BY day",
      "ORDER BY day",
    ].join("\n"),
    [bound ?? 0],
  );
  const activity = buildActivityDays(activityRows, range);

  const typeRows = await db.getAllAsync<TotalsRow & { practice_type: string }>(
    `SELECT practice_type, COUNT(*) as sessions, SUM(answered) as answered, SUM(correct) as correct\nFROM practice_sessions ${filter}\nGROUP BY practice_type`,
    params,
  );
  const byType = TYPES.map((practiceType): TypeStats => {
    const row = typeRows.find((r) => r.practice_type === practiceType);
    if (!row) return emptyType(practiceType);
    const typeAnswered = row.answered ?? 0;
    const typeCorrect = row.correct ?? 0;
    return {
      practiceType,
      sessions: row.sessions ?? 0,
      answered: typeAnswered,
      correct: typeCorrect,
      accuracy: percent(typeCorrect, typeAnswered),
    };
  });

  const historyRows = await db.getAllAsync<HistoryRow>(
    [
      "SELECT id, finished_at, practice_type, mode, level, total, answered, correct, accuracy, ended_early, settings_json",
      `FROM practice_sessions ${filter}`,
      "ORDER BY finished_at DESC",
      `LIMIT ${HISTORY_LIMIT}`,
    ].join("\n"),
    params,
  );
  const practiceHistory = historyRows.map(
    (r): HistoryEntry => ({
      id: r.id,
      finishedAt: r.finished_at,
      practiceType: r.practice_type,
      mode: r.mode,
      level: r.level,
      total: r.total,
      answered: r.answered,
      correct: r.correct,
      accuracy: r.accuracy,
      endedEarly: r.ended_early === 1,
      settings: JSON.parse(r.settings_json) as PracticeSettings,
    }),
  );

  return {
    overview: { sessions, answered, correct, accuracy: percent(correct, answered), streak: computeStreak(activity), activity },
    byType,
    practiceHistory,
  };
}
