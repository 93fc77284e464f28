// Test helpers: finished sessions saved through the real session store, and local times that read the same in any zone.
import type { FinishedSession, PracticeResult } from "@/db/records";
import { saveSession } from "@/db/sessions";
import type { PracticeSettings } from "@/practice/types";

const STRUCTURED: PracticeSettings = {
  mode: "Structured",
  level: "Foundation",
  practiceType: "Listening",
  numQuestions: 2,
  speed: "Normal",
};

/** A result for a question, answered with `userAnswer` (the right sum when omitted). */
export function result(question: number[], userAnswer?: number): PracticeResult {
  const sum = question.reduce((a, b) => a + b, 0);
  const answer = userAnswer ?? sum;
  return { question, userAnswer: answer, correctAnswer: sum, correct: answer === sum, round: 1 };
}

function finished(
  finishedAt: number,
  { settings = STRUCTURED, results = [result([1, 2])], total, durationMs = 60_000, endedEarly = false }: Partial<
    Omit<FinishedSession, "finishedAt">
  > = {},
): FinishedSession {
  return {
    settings,
    results,
    total: total ?? results.length,
    startedAt: finishedAt - durationMs,
    finishedAt,
    durationMs,
    endedEarly,
  };
}

/** Saves a session finished at that time and yields its id. */
export async function save(finishedAt: number, options?: Parameters<typeof finished>[1]): Promise<number> {
  return (await saveSession(finished(finishedAt, options))).id;
}

/** Noon local time `days` calendar days before today. */
export function daysAgo(days: number, hour = 12): number {
  const now = new Date();
  return new Date(now.getFullYear(), now.getMonth(), now.getDate() - days, hour).getTime();
}

/** Intl may put a narrow no-break space before AM/PM. */
export function plain(text: string | null | undefined): string {
  return (text ?? "").replace(/\u202f/g, " ");
}

/** A session row written straight into the table, for figures that would take many saved answers. */
export async function insertRow(row: {
  finishedAt: number;
  type?: "Listening" | "Flash";
  answered: number;
  correct?: number;
  settingsJson?: string;
}): Promise<void> {
  const { getDatabase } = await import("@/db/database");
  const db = await getDatabase();
  const type = row.type ?? "Listening";
  const correct = row.correct ?? row.answered;
  await db.execAsync(
    "INSERT INTO practice_sessions (started_at, finished_at, duration_ms, practice_type, mode, level, speed, num_questions, total, answered, correct, missed, remaining, accuracy, ended_early, settings_json) VALUES (?, ?, 1000, ?, 'Structured', 'Foundation', 'Normal', 2, ?, ?, ?, ?, 0, ?, 0, ?)",
    [
      row.finishedAt - 1000,
      row.finishedAt,
      type,
      row.answered,
      row.answered,
      correct,
      row.answered - correct,
      row.answered ? Math.round((correct / row.answered) * 100) : 0,
      row.settingsJson ?? JSON.stringify({ ...STRUCTURED, practiceType: type }),
    ],
  );
}
