// Practice in the real app's webview: how closely the Flash presenter keeps its schedule (from animation-frame
// timestamps, in frames), and how long generating the largest session takes. All timing happens inside the page.
// Run: tools/with-display.sh npx tsx bench/practice-webview.bench.ts [build-dir]
import path from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "vite";
import type { FlashMeasured, PracticePageBench } from "./practice-webview-page";

const FLASH_NUMBERS = 50;
const SPEEDS: [string, number][] = [
  ["Faster", 100],
  ["Normal", 500],
];
const GENERATE_RUNS = 20;
const GENERATE_TARGET_MS = 100;

const benchDir = path.dirname(fileURLToPath(import.meta.url));
const repoRoot = path.resolve(benchDir, "..");
const buildArg = process.argv[2] ?? process.env.QUORIVO_BUILD_DIR ?? "build";
process.env.QUORIVO_BUILD_DIR = path.isAbsolute(buildArg) ? path.relative(repoRoot, buildArg) : buildArg;
const { startApp, removeDataHome } = await import("../e2e/support/app");

async function pageScript(): Promise<string> {
  const result = await build({
    configFile: false,
    logLevel: "silent",
    root: benchDir,
    resolve: { alias: { "@": path.join(repoRoot, "frontend") } },
    define: { "process.env.NODE_ENV": JSON.stringify("production") },
    build: {
      write: false,
      minify: true,
      lib: { entry: path.join(benchDir, "practice-webview-page.ts"), formats: ["iife"], name: "quorivoPracticeBench" },
    },
  });
  const outputs = (Array.isArray(result) ? result : [result]) as { output: { type: string; code?: string }[] }[];
  const chunk = outputs[0]?.output.find((o) => o.type === "chunk");
  if (!chunk?.code) throw new Error("bundling the page half produced no script");
  return chunk.code;
}

type Browser = Awaited<ReturnType<typeof startApp>>["browser"];

function inPage<K extends keyof PracticePageBench>(
  browser: Browser,
  name: K,
  ...args: Parameters<PracticePageBench[K]>
): Promise<Awaited<ReturnType<PracticePageBench[K]>>> {
  return browser
    .executeAsync(
      (fn: string, a: unknown[], done: (r: unknown) => void) => {
        const b = (window as any).__quorivoPracticeBench;
        Promise.resolve()
          .then(() => b[fn](...a))
          .then(
            (value: unknown) => done({ value }),
            (e: unknown) => done({ error: e instanceof Error ? `${e.message}\n${e.stack ?? ""}` : String(e) }),
          );
      },
      name,
      args,
    )
    .then((r: any) => {
      if (r.error) throw new Error(`${name} failed in the page: ${r.error}`);
      return r.value;
    });
}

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
  const script = await pageScript();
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
