// Cost of saving one practice session (60 answers, so 61 persists) as the history grows, next to the
// floor of one export() per persist. IndexedDB here is fake-indexeddb: the figures show the store's own
// work (export, chunk comparison, transaction), not WebKit's disk costs.
// Run: npx tsx bench/db-persist.bench.ts
import "./db-node";
import { performance } from "node:perf_hooks";
import { SESSIONS_PER_YEAR, addHistory } from "./db-history";
import { CHUNK_SIZE } from "../frontend/db/imageStore";
import { getDatabase } from "../frontend/db/database";
import { saveSession } from "../frontend/db/sessions";
import type { FinishedSession } from "../frontend/db/records";
import type { Database } from "sql.js";

const ANSWERS = 60;
const RUNS = 5;
const YEARS = [0, 1, 3, 10];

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

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const fmt = (ms: number) => `${ms.toFixed(1).padStart(8)} ms`;

// Chunk records written to IndexedDB, counted at the object store.
let chunkPuts = 0;
const put = IDBObjectStore.prototype.put;
IDBObjectStore.prototype.put = function (this: IDBObjectStore, value: unknown, key?: IDBValidKey) {
  if (typeof key === "number") chunkPuts++;
  return put.call(this, value, key);
};

// The same 61 inserts with nothing but one export() after each: what any whole-image persist must pay.
function floorRun(conn: Database, at: number): number {
  const session = finished(at);
  const t0 = performance.now();
  conn.run(
    "INSERT INTO practice_sessions (started_at, finished_at, duration_ms, practice_type, mode, level, speed, num_questions, total, answered, correct, missed, remaining, accuracy, ended_early, settings_json) VALUES (?, ?, ?, 'Listening', 'Structured', 'Construction', 'Normal', 2, ?, ?, ?, 0, 0, 100, 0, '{}')",
    [session.startedAt, session.finishedAt, session.durationMs, ANSWERS, ANSWERS, ANSWERS],
  );
  const id = conn.exec("SELECT last_insert_rowid()")[0].values[0][0] as number;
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

async function main() {
  const db = await getDatabase();
  const now = Date.now();
  let sessions = 0;
  console.log(`saveSession with ${ANSWERS} answers (${ANSWERS + 1} persists), median of ${RUNS}; chunks of ${CHUNK_SIZE / 1024} KiB`);
  console.log("floor: the same 61 inserts with one export() each and no storage write");
  console.log("years  sessions  image MB  chunks | saveSession  per persist  chunks/persist |    floor    | ratio");
  for (const years of YEARS) {
    const target = years * SESSIONS_PER_YEAR;
    if (target > sessions) {
      await addHistory(db, target - sessions, sessions, now - 86_400_000);
      sessions = target;
    }

    const saves: number[] = [];
    const floors: number[] = [];
    chunkPuts = 0;
    // Interleaved, so that both see the same heap: in Node the copies of a large image make export() and
    // the garbage collector the larger part of either figure.
    for (let r = 0; r < RUNS; r++) {
      const t0 = performance.now();
      await saveSession(finished(now + r));
      saves.push(performance.now() - t0);
      const puts = chunkPuts;
      floors.push(floorRun(db.db, now + r));
      chunkPuts = puts;
    }
    const putsPerPersist = chunkPuts / (RUNS * (ANSWERS + 1));
    sessions += 2 * RUNS;

    const size = db.db.export().length;
    db.db.run("PRAGMA foreign_keys = ON");
    const save = median(saves);
    const floor = median(floors);
    const range = (xs: number[]) => `${Math.min(...xs).toFixed(0)}-${Math.max(...xs).toFixed(0)}`;
    console.log(
      `${String(years).padStart(5)}  ${String(sessions).padStart(8)}  ${(size / 1e6).toFixed(2).padStart(8)}  ${String(Math.ceil(size / CHUNK_SIZE)).padStart(6)} | ${fmt(save)}  ${fmt(save / (ANSWERS + 1))}  ${putsPerPersist.toFixed(2).padStart(14)} | ${fmt(floor)} | ${(save / floor).toFixed(2)}   (save ${range(saves)} ms, floor ${range(floors)} ms)`,
    );
  }
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
