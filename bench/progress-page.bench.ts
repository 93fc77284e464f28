// Navigation to the progress page in the real app's webview, signed in, over 3 and 10 years of history
// (from a light screen, the review of a missing session):
// the time from the sidebar click until the first frame that shows the loaded figures has been painted, next
// to the time of the statistics' load alone. Target: the page adds at most one frame (16.7 ms) to the load.
// Needs the local authentication service's fixed port: run inside netns-run, as `make bench` is.
// Run: tools/with-display.sh npx tsx bench/progress-page.bench.ts [build-dir]
import { SESSIONS_PER_YEAR } from "./db-history";
import type { Measured, PageBench } from "./progress-page-page";
import { pageCaller, pageScript, useBuildDirFromArgs } from "./support/webview";

const YEARS = [3, 10];
const RUNS = 9;
const FRAME_MS = 1000 / 60;

useBuildDirFromArgs();
const { startApp, removeDataHome } = await import("../e2e/support/app");
const { waitForHook } = await import("../e2e/support/automation");
const { startLocalAuth } = await import("../e2e/support/backend");
const { seededAccount, signInWithCode } = await import("../e2e/support/signin");

const inPage = pageCaller<PageBench>("__quorivoProgressBench");

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]!;
const fmt = (ms: number) => `${ms.toFixed(1).padStart(8)} ms`;

async function main() {
  const script = await pageScript("progress-page-page.ts", "quorivoProgressBenchPage");
  const service = await startLocalAuth({ log: () => {} });
  const app = await startApp();
  const b = app.browser;
  try {
    await signInWithCode(b, service, seededAccount("student"));
    await waitForHook(b);
    await b.setTimeout({ script: 600_000 });
    await b.execute(script);

    console.log(`progress page: sidebar click until the first frame with the 30-day figures is painted, median of ${RUNS} runs`);
    console.log("years  sessions  in 30D | figures in page |     painted |  load alone |  page's own | target (one frame)");
    const now = Date.now();
    let sessions = 0;
    for (const years of YEARS) {
      const target = years * SESSIONS_PER_YEAR;
      await inPage(b, "grow", target - sessions, sessions, now - 3_600_000);
      sessions = target;
      const runs: Measured[] = [];
      for (let r = 0; r < RUNS; r++) runs.push(await inPage(b, "measure"));
      const shown = median(runs.map((m) => m.shown));
      const render = median(runs.map((m) => m.render));
      const load = median(runs.map((m) => m.load));
      const own = median(runs.map((m) => m.render - m.load));
      const verdict = own <= FRAME_MS ? "met" : "MISSED";
      console.log(
        `${String(years).padStart(5)}  ${String(sessions).padStart(8)}  ${String(runs[0]!.sessions).padStart(6)} | ${fmt(shown).padStart(15)} | ${fmt(render)} | ${fmt(load)} | ${fmt(own)} | ${verdict}`,
      );
    }
    // Without a GPU the webview paints in software, and a frame costs in proportion to the area it repaints,
    // whatever is drawn there: a navigation repaints the whole content column at least once.
    const frames = await inPage(b, "idleFrames", 30);
    const repaint = await inPage(b, "repaint", 9);
    const small = await inPage(b, "smallRepaint", 9);
    console.log(`an idle frame of this webview: median ${median(frames).toFixed(1)} ms`);
    console.log(`a frame repainting the whole content column, change until painted: median ${median(repaint).toFixed(1)} ms`);
    console.log(`a frame repainting one heading, change until painted: median ${median(small).toFixed(1)} ms`);
  } finally {
    await app.stop();
    removeDataHome(app.dataHome);
    await service.close();
  }
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
