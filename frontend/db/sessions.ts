// Finished practice sessions: one practice_sessions row plus one practice_answers row per answer.
import type { PracticeSettings } from "@/practice/types";
import { getDatabase, type SqlParam, type SqlRow, type Transaction } from "./database";
import type { AnswerRecord, FinishedSession, SessionRecord } from "./records";

// Settings are stored with their keys in the order the setup form builds them.
const STRUCTURED_KEYS = ["mode", "level", "practiceType", "numQuestions", "speed"];
const CUSTOM_KEYS = ["mode", "practiceType", "digits", "rows", "formula", "subtraction", "numQuestions", "speed"];

const INSERT_SESSION = [
  "INSERT INTO practice_sessions",
  "(started_at, finished_at, duration_ms, practice_type, mode, level, speed, num_questions, total, answered, correct, missed, remaining, accuracy, ended_early, settings_json)",
  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
].join("\n");

const INSERT_ANSWER = [
  "INSERT INTO practice_answers (session_id, question_index, round, question_json, user_answer, correct_answer, correct)",
  "VALUES (?, ?, ?, ?, ?, ?, ?)",
].join("\n");

export function settingsJson(settings: PracticeSettings): string {
  return JSON.stringify(settings, settings.mode === "Structured" ? STRUCTURED_KEYS : CUSTOM_KEYS);
}

/** The level column: the level of a Structured session, NULL for a Custom one. */
export function levelColumn(settings: PracticeSettings): string | null {
  return settings.mode === "Structured" ? settings.level : null;
}

/** Whole percent of correct over answered, halves rounded up; 0 when nothing was answered. */
export function sessionAccuracy(correct: number, answered: number): number {
  return answered === 0 ? 0 : Math.round((correct / answered) * 100);
}

export function toSessionRecord(row: SqlRow, answerRows: readonly SqlRow[]): SessionRecord {
  return {
    id: row.id as number,
    startedAt: row.started_at as number,
    finishedAt: row.finished_at as number,
    durationMs: row.duration_ms as number,
    practiceType: row.practice_type as SessionRecord["practiceType"],
    mode: row.mode as SessionRecord["mode"],
    level: row.level as SessionRecord["level"],
    speed: row.speed as SessionRecord["speed"],
    numQuestions: row.num_questions as number,
    total: row.total as number,
    answered: row.answered as number,
    correct: row.correct as number,
    missed: row.missed as number,
    remaining: row.remaining as number,
    accuracy: row.accuracy as number,
    endedEarly: row.ended_early === 1,
    settings: JSON.parse(row.settings_json as string) as PracticeSettings,
    answers: answerRows.map(
      (a): AnswerRecord => ({
        id: a.id as number,
        sessionId: a.session_id as number,
        questionIndex: a.question_index as number,
        round: a.round as number,
        question: JSON.parse(a.question_json as string) as number[],
        userAnswer: a.user_answer as number,
        correctAnswer: a.correct_answer as number,
        correct: a.correct === 1,
      }),
    ),
  };
}

export async function saveSession(session: FinishedSession): Promise<SessionRecord> {
  const answered = session.results.length;
  const correct = session.results.filter((r) => r.correct).length;
  const missed = answered - correct;
  const remaining = session.total - answered;
  const accuracy = sessionAccuracy(correct, answered);
  const { settings } = session;

  const sessionValues = [
    session.startedAt,
    session.finishedAt,
    session.durationMs,
    settings.practiceType,
    settings.mode,
    levelColumn(settings),
    settings.speed,
    settings.numQuestions,
    session.total,
    answered,
    correct,
    missed,
    remaining,
    accuracy,
    session.endedEarly ? 1 : 0,
    settingsJson(settings),
  ];

  const db = await getDatabase();
  // The session and its answers are one transaction and one persist: a failure or a closed window
  // leaves all of it or none. The id is read inside the unit, right after its insert.
  const { id } = await db.transactionAsync(
    (tx) => {
      const lastAnswer = tx.first<{ id: number }>("SELECT COALESCE(MAX(id), 0) as id FROM practice_answers")?.id ?? 0;
      tx.run(INSERT_SESSION, sessionValues);
      const id = tx.first<{ id: number }>("SELECT last_insert_rowid() as id")?.id ?? 0;
      tx.runEach(
        INSERT_ANSWER,
        session.results.map((r, p) => [
          id,
          p,
          r.round,
          JSON.stringify(r.question),
          r.userAnswer,
          r.correctAnswer,
          r.correct ? 1 : 0,
        ]),
      );
      return { id, lastAnswer };
    },
    (tx, { id, lastAnswer }) => {
      tx.run("DELETE FROM practice_answers WHERE session_id = ? AND id > ?", [id, lastAnswer]);
      tx.run("DELETE FROM practice_sessions WHERE id = ?", [id]);
    },
  );

  const saved = await getSession(id);
  if (!saved) throw new Error("Failed to retrieve saved session");
  return saved;
}

/** The stored session with its answers, or null when no session has the id. */
export async function getSession(id: number): Promise<SessionRecord | null> {
  const db = await getDatabase();
  const row = await db.getFirstAsync("SELECT * FROM practice_sessions WHERE id = ?", [id]);
  if (!row) return null;
  const answers = await db.getAllAsync("SELECT * FROM practice_answers WHERE session_id = ? ORDER BY question_index", [
    id,
  ]);
  return toSessionRecord(row, answers);
}

/** Removes a session and its answers as one transaction and one persist. */
export async function deleteSession(id: number): Promise<void> {
  const db = await getDatabase();
  await db.transactionAsync(
    (tx) => {
      // Kept to put back should the image not be stored.
      const session = tx.first("SELECT * FROM practice_sessions WHERE id = ?", [id]);
      const answers = tx.all("SELECT * FROM practice_answers WHERE session_id = ? ORDER BY id", [id]);
      tx.run("DELETE FROM practice_answers WHERE session_id = ?", [id]);
      tx.run("DELETE FROM practice_sessions WHERE id = ?", [id]);
      return { session, answers };
    },
    (tx, { session, answers }) => {
      if (session) restoreRow(tx, "practice_sessions", session);
      for (const answer of answers) restoreRow(tx, "practice_answers", answer);
    },
  );
}

// Puts a row back with its own id; the column names are the table's own, as read from it.
function restoreRow(tx: Transaction, table: "practice_sessions" | "practice_answers", row: SqlRow): void {
  const columns = Object.keys(row);
  tx.run(
    `INSERT INTO ${table} (${columns.join(", ")}) VALUES (${columns.map(() => "?").join(", ")})`,
    columns.map((c) => row[c] as SqlParam),
  );
}
