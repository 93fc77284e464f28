// Practice in the real app's webview: how closely the Flash presenter keeps its schedule (from animation-frame
// timestamps, in frames), and how long generating the largest session takes. All timing happens inside the page.
// Run: tools/with-display.sh npx tsx bench/practice-webview.bench.ts [build-dir]
import type { FlashMeasured, PracticePageBench } from "./practice-webview-page";
import { pageCaller, pageScript, useBuildDirFromArgs } from "./support/webview";

const FLASH_NUMBERS = 50;
const SPEEDS: [string, number][] = [
  ["Faster", 100],
  ["Normal", 500],
];
const GENERATE_RUNS = 20;
const GENERATE_TARGET_MS = 100;

useBuildDirFromArgs();
const { startApp, removeDataHome } = await import("../e2e/support/app");

const inPage = pageCaller<PracticePageBench>("__quorivoPracticeBench");

const maxAbs = (xs: number[]) => Math.max(...xs.map(Math.abs));
const f2 = (x: number) => x.toFixed(2).padStart(6);

function report(name: string, m: FlashMeasured) {
  const fifth = Math.max(1, Math.floor(m.numbers / 5));
  const worst = Math.max(maxAbs(m.appearFrames), maxAbs(m.onScreenFrames));
  const complete = m.appearMs.length === m.numbers && m.hidden === m.numbers;
  console.log(
    `${name.padEnd(7)} ${String(m.speedMs).padStart(4)} | ${f2(maxAbs(m.appearMs))} ms ${f2(maxAbs(m.appearFrames))} fr | ` +
      `${f2(maxAbs(m.appearMs.slice(0, fifth)))} ${f2(maxAbs(m.appearMs.slice(-fifth)))} ms | ` +
      `${f2(maxAbs(m.onScreenMs))} ms ${f2(maxAbs(m.onScreenFrames))} fr | ` +
      `${m.totalMs.toFixed(0).padStart(6)} of ${String(m.numbers * (m.speedMs + 500)).padStart(6)} ms | ` +
      `${m.frameMs.toFixed(1)} ms, ${m.longFrames} long | ${complete && worst <= 1 ? "met" : "MISSED"}${complete ? "" : " (numbers lost)"}`,
  );
}

async function main() {
  const script = await pageScript("practice-webview-page.ts", "quorivoPracticeBench", { frontend: true, minify: true });
  const app = await startApp();
  try {
    await app.browser.setTimeout({ script: 600_000 });
    await app.browser.execute(script);

    console.log(`Flash presenter in the webview: ${FLASH_NUMBERS} numbers per speed; errors in frames against start + k x (speed + 500)`);
    console.log("an error in frames is its milliseconds over the length of the frame it fell in");
    console.log("speed     ms | appearance: max error  | max, first and last fifth | on-screen time: max error | total time         | median frame  | at most 1 frame");
    for (const [name, speedMs] of SPEEDS) report(name, await inPage(app.browser, "flash", FLASH_NUMBERS, speedMs));

    const g = await inPage(app.browser, "generate", GENERATE_RUNS);
    const sorted = [...g.times].sort((a, b) => a - b);
    const median = sorted[Math.floor(sorted.length / 2)]!;
    console.log();
    console.log(`generating Listening Construction at 30 per rows value in the webview: ${g.questions} questions, ${g.numbers} numbers`);
    console.log(
      `  ${GENERATE_RUNS} runs: min ${sorted[0]!.toFixed(1)} ms, median ${median.toFixed(1)} ms, max ${sorted[sorted.length - 1]!.toFixed(1)} ms; ` +
        `target under ${GENERATE_TARGET_MS} ms: ${median < GENERATE_TARGET_MS ? "met" : "MISSED"}`,
    );
  } finally {
    await app.stop();
    removeDataHome(app.dataHome);
  }
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
