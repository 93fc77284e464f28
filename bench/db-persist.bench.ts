// Cost of saving one practice session (60 answers, and the largest of 990) as the history grows, next to the
// floor: the same rows in one transaction and one image write. IndexedDB here is fake-indexeddb: the figures
// show the store's own work (export, chunk comparison, transaction), not WebKit's disk costs.
// Run: npx tsx bench/db-persist.bench.ts
import "./db-node";
import { performance } from "node:perf_hooks";
import { ANSWERS, LARGEST_ANSWERS, SESSIONS_PER_YEAR, addHistory, countChunkPuts, finished, floorRun } from "./db-history";
import { CHUNK_SIZE } from "../frontend/db/imageStore";
import { getDatabase } from "../frontend/db/database";
import { saveSession } from "../frontend/db/sessions";

const RUNS = 5;
const chunks = countChunkPuts();
const YEARS = [0, 1, 3, 10];
const SIZES = [ANSWERS, LARGEST_ANSWERS];

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]!;
const fmt = (ms: number) => `${ms.toFixed(1).padStart(8)} ms`;
const range = (xs: number[]) => `${Math.min(...xs).toFixed(0)}-${Math.max(...xs).toFixed(0)}`;

async function main() {
  const db = await getDatabase();
  const now = Date.now();
  let sessions = 0;
  console.log(`saveSession: one transaction and one persist per saved session, median of ${RUNS}; chunks of ${CHUNK_SIZE / 1024} KiB`);
  console.log("floor: the same rows inserted in one transaction on the connection, then one image write (export and changed chunks)");
  console.log("years  sessions  image MB  chunks  answers | saveSession  chunks written |  floor = insert +  write | ratio");
  for (const years of YEARS) {
    const target = years * SESSIONS_PER_YEAR;
    if (target > sessions) {
      await addHistory(db, target - sessions, sessions, now - 86_400_000);
      sessions = target;
    }
    for (const answers of SIZES) {
      const saves: number[] = [];
      const floors: number[] = [];
      const inserts: number[] = [];
      const writes: number[] = [];
      let puts = 0;
      // Interleaved, so that both see the same heap: in Node the copies of a large image make export() and
      // the garbage collector the larger part of either figure.
      for (let r = 0; r < RUNS; r++) {
        const t0 = performance.now();
        chunks.reset();
        await saveSession(finished(now + r, answers));
        saves.push(performance.now() - t0);
        puts += chunks.read();
        const floor = await floorRun(db, now + r, answers);
        floors.push(floor.insert + floor.write);
        inserts.push(floor.insert);
        writes.push(floor.write);
      }
      sessions += 2 * RUNS;

      const size = db.db.export().length;
      db.db.run("PRAGMA foreign_keys = ON");
      const save = median(saves);
      const floor = median(floors);
      console.log(
        `${String(years).padStart(5)}  ${String(sessions).padStart(8)}  ${(size / 1e6).toFixed(2).padStart(8)}  ${String(Math.ceil(size / CHUNK_SIZE)).padStart(6)}  ${String(answers).padStart(7)} | ${fmt(save)}  ${(puts / RUNS).toFixed(1).padStart(14)} | ${fmt(floor)} ${median(inserts).toFixed(1).padStart(6)} ${median(writes).toFixed(1).padStart(6)} | ${(save / floor).toFixed(2)}   (save ${range(saves)} ms, floor ${range(floors)} ms)`,
      );
    }
  }
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
