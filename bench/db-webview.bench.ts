// Cost of saving one practice session (60 answers, and the largest of 990) in the real app's webview as the
// history grows, next to the floor: the same rows in one transaction and one image write. Unlike the Node
// benchmark, every persist here goes through WebKit's own IndexedDB onto disk under the data home. All timing
// happens inside the page.
// Run: tools/with-display.sh npx tsx bench/db-webview.bench.ts [build-dir]
import type { Measured, PageBench } from "./db-webview-page";
import { pageCaller, pageScript, useBuildDirFromArgs } from "./support/webview";
import { ANSWERS, ANSWERS_PER_SESSION, LARGEST_ANSWERS, SESSIONS_PER_YEAR } from "./db-history";

const YEARS = [0, 1, 3, 10];
const SIZES = [ANSWERS, LARGEST_ANSWERS];
// Fewer runs over the largest history keep the whole benchmark within a few minutes.
const RUNS: Record<number, number> = { 0: 7, 1: 9, 3: 7, 10: 5 };
const TARGET_MS_AT_ONE_YEAR = 100;

useBuildDirFromArgs();
const { startApp, removeDataHome } = await import("../e2e/support/app");
const { waitForHook } = await import("../e2e/support/automation");

const inPage = pageCaller<PageBench>("__quorivoBench");

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]!;
const fmt = (ms: number) => `${ms.toFixed(1).padStart(8)} ms`;
const range = (xs: number[]) => `${Math.min(...xs).toFixed(0)}-${Math.max(...xs).toFixed(0)}`;

async function main() {
  const script = await pageScript("db-webview-page.ts", "quorivoBenchPage");
  const app = await startApp();
  const began = Date.now();
  try {
    await waitForHook(app.browser);
    await app.browser.setTimeout({ script: 600_000 });
    await app.browser.execute(script);

    const now = Date.now();
    let sessions = 0;
    const chunkKiB = 64;
    console.log("saveSession in the webview: one transaction and one persist per saved session; medians of the runs shown");
    console.log(`history: ${SESSIONS_PER_YEAR} sessions of ${ANSWERS_PER_SESSION} answers a year; chunks of ${chunkKiB} KiB`);
    console.log("floor: the same rows inserted in one transaction on the connection, then one image write (export and changed chunks)");
    console.log(
      "years  sessions  image MB  chunks  answers  runs | saveSession  chunks written |  floor = insert +  write | ratio",
    );
    let atOneYear: number | undefined;
    for (const years of YEARS) {
      const target = years * SESSIONS_PER_YEAR;
      if (target > sessions) {
        const ms = await inPage(app.browser, "grow", target - sessions, sessions, now - 86_400_000);
        console.log(`      (history grown to ${target} sessions in ${(ms / 1000).toFixed(1)} s, one persist included)`);
        sessions = target;
      }
      for (const answers of SIZES) {
        const runs: Measured[] = [];
        for (let r = 0; r < RUNS[years]!; r++) runs.push(await inPage(app.browser, "measure", now + r, answers));
        sessions += 2 * runs.length;

        const saves = runs.map((m) => m.save);
        const floors = runs.map((m) => m.floor.insert + m.floor.write);
        const save = median(saves);
        const floor = median(floors);
        const insert = median(runs.map((m) => m.floor.insert));
        const write = median(runs.map((m) => m.floor.write));
        const puts = runs.reduce((n, m) => n + m.chunkPuts, 0) / runs.length;
        const size = runs[runs.length - 1]!.imageBytes;
        if (years === 1 && answers === ANSWERS) atOneYear = save;
        console.log(
          `${String(years).padStart(5)}  ${String(sessions).padStart(8)}  ${(size / 1e6).toFixed(2).padStart(8)}  ${String(Math.ceil(size / (chunkKiB * 1024))).padStart(6)}  ${String(answers).padStart(7)}  ${String(runs.length).padStart(4)} | ${fmt(save)}  ${puts.toFixed(1).padStart(14)} | ${fmt(floor)} ${insert.toFixed(1).padStart(6)} ${write.toFixed(1).padStart(6)} | ${(save / floor).toFixed(2)}   (save ${range(saves)} ms, floor ${range(floors)} ms)`,
        );
      }
    }
    if (atOneYear !== undefined) {
      const verdict = atOneYear <= TARGET_MS_AT_ONE_YEAR ? "met" : "MISSED";
      console.log(
        `target: saveSession of ${ANSWERS} answers at 1 year in at most ${TARGET_MS_AT_ONE_YEAR} ms: ${verdict} (${atOneYear.toFixed(0)} ms)`,
      );
    }
    console.log(`benchmark took ${((Date.now() - began) / 1000).toFixed(0)} s`);
  } finally {
    await app.stop();
    removeDataHome(app.dataHome);
  }
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
