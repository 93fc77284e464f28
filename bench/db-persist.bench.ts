// Cost of saving one practice session (60 answers, so 61 persists) as the history grows, next to the
// floor of one export() per persist. IndexedDB here is fake-indexeddb: the figures show the store's own
// work (export, chunk comparison, transaction), not WebKit's disk costs.
// Run: npx tsx bench/db-persist.bench.ts
import "./db-node";
import { performance } from "node:perf_hooks";
import { ANSWERS, SESSIONS_PER_YEAR, addHistory, countChunkPuts, finished, floorRun } from "./db-history";
import { CHUNK_SIZE } from "../frontend/db/imageStore";
import { getDatabase } from "../frontend/db/database";
import { saveSession } from "../frontend/db/sessions";

const RUNS = 5;
const chunks = countChunkPuts();
const YEARS = [0, 1, 3, 10];

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const fmt = (ms: number) => `${ms.toFixed(1).padStart(8)} ms`;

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
    let puts = 0;
    // Interleaved, so that both see the same heap: in Node the copies of a large image make export() and
    // the garbage collector the larger part of either figure.
    for (let r = 0; r < RUNS; r++) {
      const t0 = performance.now();
      chunks.reset();
      await saveSession(finished(now + r));
      saves.push(performance.now() - t0);
      puts += chunks.read();
      floors.push(floorRun(db.db, now + r));
    }
    const putsPerPersist = puts / (RUNS * (ANSWERS + 1));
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
