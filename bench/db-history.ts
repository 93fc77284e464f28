// Shared by the database benchmarks: years of practice history written straight into the open database.
// Runs in Node and in the webview alike.
import type { Database } from "sql.js";
import type { LocalDatabase } from "../frontend/db/database";
import type { FinishedSession } from "../frontend/db/records";

export const SESSIONS_PER_YEAR = 730;
export const ANSWERS_PER_SESSION = 52;
const DAY = 86_400_000;

// A deterministic stand-in for practice: 3 to 10 two-digit numbers per question.
function question(seed: number): number[] {
  const rows = 3 + (seed % 8);
  return Array.from({ length: rows }, (_, i) => ((seed * 31 + i * 17) % 89) + 10);
}

/**
 * Adds sessions (two a day, going back from `endAt`) in one transaction and persists once.
 * `already` is how many sessions the history holds, so the days keep counting back.
 */
export async function addHistory(db: LocalDatabase, count: number, already: number, endAt: number): Promise<void> {
  const conn = db.db;
  conn.run("BEGIN");
  const session = conn.prepare(
    "INSERT INTO practice_sessions (started_at, finished_at, duration_ms, practice_type, mode, level, speed, num_questions, total, answered, correct, missed, remaining, accuracy, ended_early, settings_json) VALUES (?, ?, ?, ?, 'Structured', 'Foundation', 'Normal', 2, ?, ?, ?, ?, 0, ?, 0, ?)",
  );
  const answer = conn.prepare(
    "INSERT INTO practice_answers (session_id, question_index, round, question_json, user_answer, correct_answer, correct) VALUES (?, ?, ?, ?, ?, ?, ?)",
  );
  try {
    for (let s = 0; s < count; s++) {
      const n = already + s;
      const finishedAt = endAt - Math.floor(n / 2) * DAY - (n % 2) * 3_600_000;
      const type = n % 3 === 0 ? "Flash" : "Listening";
      const correct = ANSWERS_PER_SESSION - (n % 7);
      session.run([
        finishedAt - 600_000,
        finishedAt,
        600_000,
        type,
        ANSWERS_PER_SESSION,
        ANSWERS_PER_SESSION,
        correct,
        ANSWERS_PER_SESSION - correct,
        Math.round((correct / ANSWERS_PER_SESSION) * 100),
        `{"mode":"Structured","level":"Foundation","practiceType":"${type}","numQuestions":2,"speed":"Normal"}`,
      ]);
      const id = conn.exec("SELECT last_insert_rowid()")[0].values[0][0] as number;
      for (let q = 0; q < ANSWERS_PER_SESSION; q++) {
        const nums = question(n * 100 + q);
        const sum = nums.reduce((a, b) => a + b, 0);
        const right = q >= ANSWERS_PER_SESSION - (n % 7) ? 0 : 1;
        answer.run([id, q, 1 + Math.floor(q / 6), JSON.stringify(nums), right ? sum : sum + 1, sum, right]);
      }
    }
  } finally {
    session.free();
    answer.free();
  }
  conn.run("COMMIT");
  await db.persist();
}

// The saved sessions the persist benchmarks use: a usual session, and the largest one (990 questions).
export const ANSWERS = 60;
export const LARGEST_ANSWERS = 990;

export function finished(at: number, answers = ANSWERS): FinishedSession {
  return {
    settings: { mode: "Structured", level: "Construction", practiceType: "Listening", numQuestions: 2, speed: "Normal" },
    results: Array.from({ length: answers }, (_, i) => {
      const question = [12, 34, -5, 61, -20, 7, 15].slice(0, 3 + (i % 5));
      const sum = question.reduce((a, b) => a + b, 0);
      return { question, userAnswer: sum, correctAnswer: sum, correct: true, round: 1 + (i % 9) };
    }),
    total: answers,
    startedAt: at - 900_000,
    finishedAt: at,
    durationMs: 900_000,
    endedEarly: false,
  };
}

export interface Floor {
  /** The rows inserted straight into the connection in one transaction. */
  insert: number;
  /** One persist of the resulting image: export and the changed chunks written. */
  write: number;
}

// The floor of any save that stores the whole image: the same rows in one transaction, then one image write.
export async function floorRun(db: LocalDatabase, at: number, answers = ANSWERS): Promise<Floor> {
  const conn: Database = db.db;
  const session = finished(at, answers);
  const t0 = performance.now();
  conn.run("BEGIN");
  conn.run(
    "INSERT INTO practice_sessions (started_at, finished_at, duration_ms, practice_type, mode, level, speed, num_questions, total, answered, correct, missed, remaining, accuracy, ended_early, settings_json) VALUES (?, ?, ?, 'Listening', 'Structured', 'Construction', 'Normal', 2, ?, ?, ?, 0, 0, 100, 0, '{}')",
    [session.startedAt, session.finishedAt, session.durationMs, answers, answers, answers],
  );
  const id = conn.exec("SELECT last_insert_rowid()")[0]!.values[0]![0] as number;
  const answer = conn.prepare(
    "INSERT INTO practice_answers (session_id, question_index, round, question_json, user_answer, correct_answer, correct) VALUES (?, ?, ?, ?, ?, ?, ?)",
  );
  try {
    for (const [p, r] of session.results.entries()) {
      answer.run([id, p, r.round, JSON.stringify(r.question), r.userAnswer, r.correctAnswer, 1]);
    }
  } finally {
    answer.free();
  }
  conn.run("COMMIT");
  const t1 = performance.now();
  await db.persist();
  return { insert: t1 - t0, write: performance.now() - t1 };
}

// Chunk records written to IndexedDB, counted at the object store (call once IndexedDB exists).
let chunkPuts = 0;
export function countChunkPuts(): { read(): number; reset(): void } {
  const put = IDBObjectStore.prototype.put;
  IDBObjectStore.prototype.put = function (this: IDBObjectStore, value: unknown, key?: IDBValidKey) {
    if (typeof key === "number") chunkPuts++;
    return put.call(this, value, key);
  };
  return { read: () => chunkPuts, reset: () => void (chunkPuts = 0) };
}
