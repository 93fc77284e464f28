// loadProgress over 3 years of history (730 sessions of 52 answers a year), for each range.
// Run: npx tsx bench/progress-load.bench.ts
import "./db-node";
import { performance } from "node:perf_hooks";
import { SESSIONS_PER_YEAR, addHistory } from "./db-history";
import { getDatabase } from "../frontend/db/database";
import { loadProgress, type ProgressRange } from "../frontend/progress/stats";

const RUNS = 30;
const RANGES: ProgressRange[] = ["7D", "30D", "All"];

async function main() {
  const db = await getDatabase();
  await addHistory(db, 3 * SESSIONS_PER_YEAR, 0, Date.now() - 3_600_000);
  const size = db.db.export().length;
  db.db.run("PRAGMA foreign_keys = ON");
  console.log(`loadProgress over ${3 * SESSIONS_PER_YEAR} sessions (${(size / 1e6).toFixed(2)} MB image), ${RUNS} runs each`);
  console.log("range   cache  sessions |   min       median    max");
  // "cold": right after a persist, whose export() reopens the connection and so empties SQLite's page cache.
  for (const [range, cold] of RANGES.flatMap((r) => [[r, false], [r, true]] as const)) {
    const times: number[] = [];
    let sessions = 0;
    for (let r = 0; r < RUNS; r++) {
      if (cold) {
        db.db.export();
        db.db.run("PRAGMA foreign_keys = ON");
      }
      const t0 = performance.now();
      sessions = (await loadProgress(range)).overview.sessions;
      times.push(performance.now() - t0);
    }
    times.sort((a, b) => a - b);
    const f = (ms: number) => `${ms.toFixed(2).padStart(7)} ms`;
    console.log(`${range.padEnd(6)}  ${(cold ? "cold" : "warm").padEnd(5)}  ${String(sessions).padStart(8)} | ${f(times[0])} ${f(times[Math.floor(RUNS / 2)])} ${f(times[RUNS - 1])}`);
  }
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
