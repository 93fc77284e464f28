// The in-page half of the webview persist benchmark: bundled and injected by db-webview.bench.ts, it
// drives the app's own database code through the automation hook and times everything inside the page.
import type { Database } from "sql.js";
import type { AutomationHook } from "../frontend/app/automation";
import type { FinishedSession } from "../frontend/db/records";
import { addHistory } from "./db-history";

export const ANSWERS = 60;

function hook(): AutomationHook {
  const h = (window as unknown as { __quorivoAutomation?: AutomationHook }).__quorivoAutomation;
  if (!h) throw new Error("the app installed no automation hook");
  return h;
}

// Chunk records written to IndexedDB, counted at the object store.
let chunkPuts = 0;
const put = IDBObjectStore.prototype.put;
IDBObjectStore.prototype.put = function (this: IDBObjectStore, value: unknown, key?: IDBValidKey) {
  if (typeof key === "number") chunkPuts++;
  return put.call(this, value, key);
};

function finished(at: number): FinishedSession {
  return {
    settings: { mode: "Structured", level: "Construction", practiceType: "Listening", numQuestions: 2, speed: "Normal" },
    results: Array.from({ length: ANSWERS }, (_, i) => {
      const question = [12, 34, -5, 61, -20, 7, 15].slice(0, 3 + (i % 5));
      const sum = question.reduce((a, b) => a + b, 0);
      return { question, userAnswer: sum, correctAnswer: sum, correct: true, round: 1 + (i % 9) };
    }),
    total: ANSWERS,
    startedAt: at - 900_000,
    finishedAt: at,
    durationMs: 900_000,
    endedEarly: false,
  };
}

// The same 61 inserts with nothing but one export() after each: what any whole-image persist must pay.
function floorRun(conn: Database, at: number): number {
  const session = finished(at);
  const t0 = performance.now();
  conn.run(
    "INSERT INTO practice_sessions (started_at, finished_at, duration_ms, practice_type, mode, level, speed, num_questions, total, answered, correct, missed, remaining, accuracy, ended_early, settings_json) VALUES (?, ?, ?, 'Listening', 'Structured', 'Construction', 'Normal', 2, ?, ?, ?, 0, 0, 100, 0, '{}')",
    [session.startedAt, session.finishedAt, session.durationMs, ANSWERS, ANSWERS, ANSWERS],
  );
  const id = conn.exec("SELECT last_insert_rowid()")[0]!.values[0]![0] as number;
  conn.export();
  for (const [p, r] of session.results.entries()) {
    conn.run("PRAGMA foreign_keys = ON");
    conn.run(
      "INSERT INTO practice_answers (session_id, question_index, round, question_json, user_answer, correct_answer, correct) VALUES (?, ?, ?, ?, ?, ?, ?)",
      [id, p, r.round, JSON.stringify(r.question), r.userAnswer, r.correctAnswer, 1],
    );
    conn.export();
  }
  const elapsed = performance.now() - t0;
  conn.run("PRAGMA foreign_keys = ON");
  return elapsed;
}

export interface Measured {
  save: number;
  floor: number;
  chunkPuts: number;
  imageBytes: number;
}

const bench = {
  /** Adds `count` sessions of history in one transaction and one persist; yields the milliseconds taken. */
  async grow(count: number, already: number, endAt: number): Promise<number> {
    const db = await hook().getDatabase();
    const t0 = performance.now();
    await addHistory(db, count, already, endAt);
    return performance.now() - t0;
  },
  /** One saveSession through the app's code, then one floor run on the same connection. */
  async measure(at: number): Promise<Measured> {
    const h = hook();
    const db = await h.getDatabase();
    chunkPuts = 0;
    const t0 = performance.now();
    await h.saveSession(finished(at));
    const save = performance.now() - t0;
    const puts = chunkPuts;
    const floor = floorRun(db.db, at);
    const imageBytes = db.db.export().length;
    db.db.run("PRAGMA foreign_keys = ON");
    return { save, floor, chunkPuts: puts, imageBytes };
  },
};

export type PageBench = typeof bench;

(window as unknown as { __quorivoBench: PageBench }).__quorivoBench = bench;
