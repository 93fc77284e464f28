// Cold start and memory of the desktop host next to WebKitGTK's own MiniBrowser opening the same built page
// (dist/, served to MiniBrowser over loopback HTTP), with the webview's hardware acceleration on its default
// and off. Runs under its own Xvfb (tools/with-display.sh), every run on fresh data and cache folders.
//
// Cold start: from the bench's monotonic stamp just before spawning the browser to the first frame in which
// page content shows in the window, seen from outside by startup-paint-watch.c (X DAMAGE + pixels), so both
// browsers are timed the same way without touching either. (WebKit reports only first-contentful-paint to
// the page, and the host's first screen, a spinner, is not "contentful".)
// Memory of the browser and its WebKit child processes, at the first paint (both pages have done the same
// work by then) and a fixed time later (the host's page goes on starting authentication; MiniBrowser's,
// without the host's bridge, stops at its error screen): Rss summed, and resident pages counted once.
//
// Run: npx tsx bench/startup.bench.ts [build-dir] [--runs N] [--all]
//   --all adds the host with acceleration "always" and with WEBKIT_DISABLE_COMPOSITING_MODE=1.
import { execFileSync, spawn, type ChildProcess } from "node:child_process";
import { createHash } from "node:crypto";
import { EventEmitter, once } from "node:events";
import { closeSync, existsSync, mkdirSync, mkdtempSync, openSync, readFileSync, readSync, readdirSync, rmSync } from "node:fs";
import http from "node:http";
import type { AddressInfo } from "node:net";
import os from "node:os";
import path from "node:path";
import readline from "node:readline";
import { fileURLToPath } from "node:url";

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";
const SETTLE_MS = 2000; // memory is read this long after the first paint
const PAINT_TIMEOUT_MS = 30_000;
const INNER = "QUORIVO_STARTUP_BENCH_INNER";

// ---------- arguments ----------

const argv = process.argv.slice(2);
let buildDir = "build";
let runs = 7;
let all = false;
for (let i = 0; i < argv.length; i++) {
  const a = argv[i];
  if (a === "--runs") runs = Math.max(1, Number(argv[++i]) || runs);
  else if (a === "--all") all = true;
  else if (!a.startsWith("--")) buildDir = a;
}
const binary = path.resolve(repoRoot, buildDir, "quorivo-desktop");

// ---------- own display and D-Bus session ----------

if (process.env[INNER] !== "1") {
  // A dedicated Xvfb every time: a desktop's compositor would change both the paint timing and the pixels.
  const env: NodeJS.ProcessEnv = { ...process.env, [INNER]: "1" };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  delete env.QUORIVO_IN_SESSION;
  const child = spawn(
    path.join(repoRoot, "tools", "with-display.sh"),
    [process.execPath, ...process.execArgv, ...process.argv.slice(1)],
    { env, stdio: ["ignore", "pipe", "pipe"] },
  );
  // The session bus and the accessibility daemons it starts share our output; keep their chatter out.
  const noise = ["dbus-daemon[", "SpiRegistry daemon"];
  const forward = (to: NodeJS.WriteStream) => {
    let held = "";
    return (chunk: Buffer) => {
      const lines = (held + chunk.toString("utf8")).split("\n");
      held = lines.pop()!;
      let out = lines.filter((l) => !noise.some((n) => l.startsWith(n))).map((l) => l + "\n").join("");
      // A partial line is shown at once (progress), unless it may still become a noise line.
      if (!noise.some((n) => n.startsWith(held.slice(0, n.length)) && held.length > 0)) {
        out += held;
        held = "";
      }
      to.write(out);
    };
  };
  child.stdout!.on("data", forward(process.stdout));
  child.stderr!.on("data", forward(process.stderr));
  child.on("exit", (code, signal) => process.exit(signal ? 1 : (code ?? 1)));
} else {
  main().then(
    () => process.exit(0),
    (e: unknown) => {
      console.error(`startup bench failed: ${e instanceof Error ? e.message : String(e)}`);
      process.exit(1);
    },
  );
}

// ---------- helpers ----------

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));
const median = (xs: number[]) => {
  const s = xs.filter((x) => Number.isFinite(x)).sort((a, b) => a - b);
  if (s.length === 0) return NaN;
  const m = Math.floor(s.length / 2);
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};
const finite = (xs: number[]) => xs.filter((x) => Number.isFinite(x));

function buildWatcher(): string {
  const source = path.join(repoRoot, "bench", "startup-paint-watch.c");
  const digest = createHash("sha256").update(readFileSync(source)).digest("hex").slice(0, 12);
  const dir = path.join(os.tmpdir(), "quorivo-startup-bench");
  const out = path.join(dir, `paint-watch-${digest}`);
  if (existsSync(out)) return out;
  mkdirSync(dir, { recursive: true });
  const flags = execFileSync("pkg-config", ["--cflags", "--libs", "x11", "xdamage"], { encoding: "utf8" })
    .trim()
    .split(/\s+/)
    .filter(Boolean);
  execFileSync("cc", ["-O2", "-std=c11", "-o", out, source, ...flags], { stdio: "inherit" });
  return out;
}

const CONTENT_TYPES: Record<string, string> = {
  html: "text/html", css: "text/css", js: "text/javascript", mjs: "text/javascript", wasm: "application/wasm",
  png: "image/png", svg: "image/svg+xml", json: "application/json", jpg: "image/jpeg", jpeg: "image/jpeg",
  webp: "image/webp", ico: "image/x-icon", woff2: "font/woff2", woff: "font/woff", txt: "text/plain",
};

// dist/ read once into memory, so a later front-end build cannot change the page halfway through.
function loadDist(dir: string): Map<string, Buffer> {
  const files = new Map<string, Buffer>();
  const walk = (d: string) => {
    for (const entry of readdirSync(d, { withFileTypes: true })) {
      const full = path.join(d, entry.name);
      if (entry.isDirectory()) walk(full);
      else files.set("/" + path.relative(dir, full).split(path.sep).join("/"), readFileSync(full));
    }
  };
  walk(dir);
  return files;
}

// Serves like the host's scheme: the file, else <path>.html, <path>/index.html, else the start page.
function serve(files: Map<string, Buffer>): Promise<http.Server> {
  const server = http.createServer((req, res) => {
    let p = new URL(req.url ?? "/", "http://x").pathname;
    try {
      p = decodeURIComponent(p);
    } catch {
      // served as the start page below
    }
    if (p.length > 1 && p.endsWith("/")) p = p.slice(0, -1);
    const key = [p, `${p}.html`, `${p}/index.html`, "/index.html"].find((k) => files.has(k))!;
    const ext = key.slice(key.lastIndexOf(".") + 1).toLowerCase();
    res.writeHead(200, { "Content-Type": CONTENT_TYPES[ext] ?? "application/octet-stream" });
    res.end(files.get(key));
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

// The host embeds dist/ as it was at build time; the asset table the build generated names every file
// (front-end file names carry content hashes), so a differing list means a different page.
function embeddedMismatch(files: Map<string, Buffer>): string | undefined {
  const table = path.resolve(repoRoot, buildDir, "generated", "embedded_assets.cpp");
  if (!existsSync(table)) return `cannot check that the host embeds this dist/ (${table} not found)`;
  const embedded = new Set([...readFileSync(table, "utf8").matchAll(/^\/\/ "([^"]+)": \d+ bytes$/gm)].map((m) => m[1]));
  const onlyDist = [...files.keys()].filter((k) => !embedded.has(k));
  const onlyHost = [...embedded].filter((k) => !files.has(k));
  if (onlyDist.length === 0 && onlyHost.length === 0) return undefined;
  return `the host embeds a different front-end build than dist/ (only in dist/: ${onlyDist.join(", ") || "-"}; only in the host: ${onlyHost.join(", ") || "-"})`;
}

// ---------- processes and memory ----------

interface ProcMemory {
  pid: number;
  role: "ui" | "web" | "network" | "other";
  rssKb: number;
  anonKb: number;
}

function parentOf(pid: number): number | undefined {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    return Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]); // after the name: state, ppid
  } catch {
    return undefined;
  }
}

function descendants(root: number): number[] {
  const children = new Map<number, number[]>();
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    const ppid = parentOf(Number(name));
    if (ppid === undefined) continue;
    children.set(ppid, [...(children.get(ppid) ?? []), Number(name)]);
  }
  const out: number[] = [];
  const stack = [...(children.get(root) ?? [])];
  while (stack.length) {
    const pid = stack.pop()!;
    out.push(pid);
    stack.push(...(children.get(pid) ?? []));
  }
  return out;
}

// One process's memory from its smaps: Rss, and its share of the tree's footprint. Resident private
// anonymous memory (heaps, JS, buffers) belongs to this process alone and is added up as such; the
// physical frames of every other resident mapping (libraries, shared memory) go into frames, so that each is
// counted once over the tree. (Summed Rss counts the libraries the processes share several times, and Pss
// depends on whatever else on the machine maps the same libraries.) anonKb is NaN when the kernel hides
// frame numbers (they need CAP_SYS_ADMIN).
function processMemory(pid: number, isRoot: boolean, frames: Set<number>): ProcMemory | undefined {
  let smaps: string;
  let comm: string;
  let fd: number;
  try {
    smaps = readFileSync(`/proc/${pid}/smaps`, "utf8");
    comm = readFileSync(`/proc/${pid}/comm`, "utf8").trim();
    fd = openSync(`/proc/${pid}/pagemap`, "r");
  } catch {
    return undefined; // the process ended meanwhile
  }
  const role = isRoot ? "ui" : comm.startsWith("WebKitWebProces") ? "web" : comm.startsWith("WebKitNetwork") ? "network" : "other";
  const PAGE = 4096;
  const CHUNK = 65536; // entries per read
  const buffer = Buffer.alloc(CHUNK * 8);
  const words = new Uint32Array(buffer.buffer, buffer.byteOffset, CHUNK * 2); // little-endian host
  let rssKb = 0;
  let anonKb = 0;
  let start = 0;
  let end = 0;
  let privateAnon = false;
  let hidden = false;
  try {
    for (const line of smaps.split("\n")) {
      const header = /^([0-9a-f]+)-([0-9a-f]+) (\S+) \S+ \S+ \S+\s*(.*)$/.exec(line);
      if (header) {
        start = parseInt(header[1], 16) / PAGE;
        end = parseInt(header[2], 16) / PAGE;
        const name = header[4];
        privateAnon =
          header[3][3] === "p" && (name === "" || name === "[heap]" || name === "[stack]" || name.startsWith("[anon:"));
        continue;
      }
      const rss = /^Rss:\s+(\d+) kB/.exec(line);
      if (!rss || rss[1] === "0") continue;
      rssKb += Number(rss[1]);
      if (privateAnon) {
        anonKb += Number(rss[1]);
        continue;
      }
      for (let page = start; page < end; page += CHUNK) {
        const got = readSync(fd, buffer, 0, Math.min(CHUNK, end - page) * 8, page * 8) / 8;
        for (let i = 0; i < got; i++) {
          const hi = words[2 * i + 1];
          if (!(hi & 0x80000000)) continue; // not present
          const frame = words[2 * i] + (hi & 0x7fffff) * 2 ** 32;
          if (frame === 0) hidden = true;
          else frames.add(frame);
        }
      }
    }
  } finally {
    closeSync(fd);
  }
  return { pid, role, rssKb, anonKb: hidden ? NaN : anonKb };
}

const commOf = (pid: number) => {
  try {
    return readFileSync(`/proc/${pid}/comm`, "utf8").trim();
  } catch {
    return undefined;
  }
};
const zombie = (pid: number) => {
  try {
    return readFileSync(`/proc/${pid}/stat`, "utf8").includes(") Z ");
  } catch {
    return true;
  }
};

// Ends the browser, then waits for (or ends) the WebKit processes it had started.
async function stopTree(child: ChildProcess, helpers: { pid: number; comm: string }[]): Promise<void> {
  const exited = new Promise((r) => (child.exitCode !== null || child.signalCode !== null ? r(null) : child.once("exit", r)));
  child.kill("SIGTERM");
  await Promise.race([exited, sleep(3000)]);
  if (child.exitCode === null && child.signalCode === null) child.kill("SIGKILL");
  await exited;
  // The same pid and name: still ours, not a number the system has handed out again.
  const ours = (h: { pid: number; comm: string }) => commOf(h.pid) === h.comm && !zombie(h.pid);
  const deadline = Date.now() + 3000;
  while (helpers.some(ours) && Date.now() < deadline) await sleep(50);
  for (const h of helpers.filter(ours)) {
    try {
      process.kill(h.pid, "SIGKILL");
    } catch {
      // already gone
    }
  }
}

// ---------- one run ----------

interface Config {
  label: string;
  browser: "host" | "MiniBrowser";
  accel: string;
  command: string;
  args: string[];
  env: Record<string, string>;
}

interface Memory {
  rssKb: number; // summed over the processes
  uniqueKb: number; // resident pages counted once; NaN where frame numbers are hidden
  roleRssKb: Record<string, number>;
  processes: number;
}

interface Sample {
  mapMs: number;
  paintMs: number;
  atPaint?: Memory;
  settled?: Memory;
  window: string;
  failure?: string;
}

function treeMemory(root: number): Memory {
  const frames = new Set<number>();
  const pids = [root, ...descendants(root)];
  const mems = pids
    .map((pid) => processMemory(pid, pid === root, frames))
    .filter((m): m is ProcMemory => m !== undefined);
  const roleRssKb: Record<string, number> = {};
  for (const m of mems) roleRssKb[m.role] = (roleRssKb[m.role] ?? 0) + m.rssKb;
  return {
    rssKb: mems.reduce((sum, m) => sum + m.rssKb, 0),
    uniqueKb: mems.reduce((sum, m) => sum + m.anonKb, 0) + frames.size * 4,
    roleRssKb,
    processes: mems.length,
  };
}

const CLEAN_ENV = ["QUORIVO_HARDWARE_ACCELERATION", "WEBKIT_DISABLE_COMPOSITING_MODE", "WEBKIT_FORCE_COMPOSITING_MODE",
  "QUORIVO_CONSOLE_TO_STDOUT", "WEBKIT_INSPECTOR_SERVER"];

async function runOnce(config: Config, watcher: string): Promise<Sample> {
  const home = mkdtempSync(path.join(os.tmpdir(), "quorivo-startup-"));
  const env: NodeJS.ProcessEnv = { ...process.env };
  for (const k of CLEAN_ENV) delete env[k];
  Object.assign(env, config.env, {
    XDG_DATA_HOME: path.join(home, "data"),
    XDG_CACHE_HOME: path.join(home, "cache"),
    XDG_CONFIG_HOME: path.join(home, "config"),
  });
  const sample: Sample = { mapMs: NaN, paintMs: NaN, window: "" };

  const watch = spawn(watcher, [String(PAINT_TIMEOUT_MS)], { stdio: ["ignore", "pipe", "inherit"] });
  const changed = new EventEmitter();
  const events: string[] = [];
  readline.createInterface({ input: watch.stdout! }).on("line", (l) => {
    events.push(l);
    changed.emit("change");
  });
  watch.once("exit", () => changed.emit("change"));
  // Resolves with the first defined answer of check, asked again whenever the watcher or the browser changes.
  const until = async <T>(check: () => T | undefined): Promise<T> => {
    for (;;) {
      const answer = check();
      if (answer !== undefined) return answer;
      await once(changed, "change");
    }
  };
  const watcherDone = () => watch.exitCode !== null || watch.signalCode !== null;
  if (!(await until(() => (events.includes("ready") ? true : watcherDone() ? false : undefined)))) {
    throw new Error("the paint watcher did not start");
  }

  let stderr = "";
  const t0 = process.hrtime.bigint();
  const child = spawn(config.command, config.args, { env, stdio: ["ignore", "ignore", "pipe"] });
  child.stderr!.on("data", (d: Buffer) => (stderr = (stderr + d.toString("utf8")).slice(-2000)));
  child.once("exit", () => changed.emit("change"));
  const childDone = () => child.exitCode !== null || child.signalCode !== null;

  const paint = await until(
    () => events.find((l) => l.startsWith("paint ")) ?? (watcherDone() || childDone() ? null : undefined),
  );
  const seenAt = Date.now();
  const map = events.find((l) => l.startsWith("map "));
  if (map) {
    const [, ns, w, h] = map.split(" ");
    sample.mapMs = Number(BigInt(ns) - t0) / 1e6;
    sample.window = `${w}x${h}`;
  }
  if (paint && child.pid && !childDone()) {
    sample.paintMs = Number(BigInt(paint.split(" ")[1]) - t0) / 1e6;
    sample.atPaint = treeMemory(child.pid);
    await sleep(SETTLE_MS - (Date.now() - seenAt));
    if (!childDone()) sample.settled = treeMemory(child.pid);
  }
  if (!sample.settled) {
    sample.failure = childDone() ? `exited with ${child.exitCode}: ${stderr.trim().slice(-300)}` : "no paint seen";
  }
  watch.kill();
  const helpers = (child.pid ? descendants(child.pid) : []).map((pid) => ({ pid, comm: commOf(pid) ?? "" }));
  await stopTree(child, helpers);
  rmSync(home, { recursive: true, force: true });
  return sample;
}

// ---------- report ----------

const cell = (xs: number[], unit: (x: number) => string, width: number) => {
  const f = finite(xs);
  const text = f.length === 0 ? "n/a" : `${unit(median(f))} (${unit(Math.min(...f))}-${unit(Math.max(...f))})`;
  return text.padStart(width);
};
const ms = (x: number) => `${Math.round(x)}`;
const mib = (kb: number) => `${Math.round(kb / 1024)}`;
const signed = (x: number, unit: (x: number) => string) => (x >= 0 ? "+" : "") + unit(x);
const fmtRatio = (a: number[], b: number[]) => {
  const r = median(a) / median(b);
  return (Number.isFinite(r) ? `${r.toFixed(2)}x${r <= 1.1 ? " " : "!"}` : "n/a").padStart(9);
};

async function main(): Promise<void> {
  const dist = path.join(repoRoot, "dist");
  if (!existsSync(binary)) throw new Error(`${binary} not found: build the host first (cmake --build ${buildDir})`);
  if (!existsSync(MINIBROWSER)) throw new Error(`${MINIBROWSER} not found (Debian package libwebkit2gtk-4.1-0)`);
  if (!existsSync(path.join(dist, "index.html"))) throw new Error("dist/index.html not found: run `npx vite build`");

  const watcher = buildWatcher();
  const files = loadDist(dist);
  const bundle = /assets\/(index-[\w-]+\.js)/.exec(files.get("/index.html")!.toString("utf8"))?.[1] ?? "?";
  const server = await serve(files);
  const url = `http://127.0.0.1:${(server.address() as AddressInfo).port}/`;

  const host = (accel: string, env: Record<string, string>): Config =>
    ({ label: `host, ${accel}`, browser: "host", accel, command: binary, args: [], env });
  const mini = (accel: string, env: Record<string, string>): Config =>
    ({ label: `MiniBrowser, ${accel}`, browser: "MiniBrowser", accel, command: MINIBROWSER, args: [url], env });
  const configs: Config[] = [
    host("accel default", {}),
    mini("accel default", {}),
    host("accel off", { QUORIVO_HARDWARE_ACCELERATION: "never" }),
    mini("accel off", { WEBKIT_DISABLE_COMPOSITING_MODE: "1" }),
  ];
  if (all) {
    configs.push(host("accel always", { QUORIVO_HARDWARE_ACCELERATION: "always" }));
    configs.push(host("compositing off (env)", { WEBKIT_DISABLE_COMPOSITING_MODE: "1" }));
  }

  const mismatch = embeddedMismatch(files);
  console.log(`Start-up: ${path.relative(repoRoot, binary)} vs MiniBrowser on dist/ (${bundle}) at ${url}`);
  console.log(`Xvfb (tools/with-display.sh), ${runs} runs per row, rows interleaved, fresh data and cache folders per run;`);
  console.log(`memory at the first paint and ${SETTLE_MS} ms later. Accel off: host QUORIVO_HARDWARE_ACCELERATION=never,`);
  console.log(`MiniBrowser WEBKIT_DISABLE_COMPOSITING_MODE=1 (it has no option for the policy).`);
  if (mismatch) console.log(`WARNING: ${mismatch}; rebuild the host (cmake --build ${buildDir}) for a fair comparison.`);

  // One discarded run of each browser so both start with the same warm file cache.
  process.stdout.write("warming up");
  for (const c of [configs[0], configs[1]]) {
    await runOnce(c, watcher);
    process.stdout.write(".");
  }
  process.stdout.write("\n");

  const results = new Map<Config, Sample[]>(configs.map((c) => [c, []]));
  const started = Date.now();
  for (let round = 0; round < runs; round++) {
    // Rotate the order each round so a busy spell on the machine does not always hit the same row.
    const order = configs.map((_, i) => configs[(i + round) % configs.length]);
    for (const c of order) {
      const s = await runOnce(c, watcher);
      results.get(c)!.push(s);
      if (s.failure) console.log(`\n  ${c.label}: run ${round + 1} failed: ${s.failure}`);
    }
    process.stdout.write(`\rround ${round + 1}/${runs} (${Math.round((Date.now() - started) / 1000)} s)`);
  }
  process.stdout.write("\n\n");
  server.close();

  const rows = configs.map((c) => {
    const s = results.get(c)!;
    const mem = (pick: (x: Sample) => Memory | undefined, get: (m: Memory) => number) =>
      s.map((x) => (pick(x) ? get(pick(x)!) : NaN));
    return {
      c,
      window: s.find((x) => x.window)?.window ?? "?",
      map: s.map((x) => x.mapMs),
      paint: s.map((x) => x.paintMs),
      paintRss: mem((x) => x.atPaint, (m) => m.rssKb),
      paintUnique: mem((x) => x.atPaint, (m) => m.uniqueKb),
      rss: mem((x) => x.settled, (m) => m.rssKb),
      unique: mem((x) => x.settled, (m) => m.uniqueKb),
      role: (r: string) => mem((x) => x.settled, (m) => m.roleRssKb[r] ?? 0),
      procs: median(mem((x) => x.settled, (m) => m.processes)),
    };
  });
  const W = 28;

  console.log(`Time from spawn, ms: median (min-max)`);
  console.log(`${"".padEnd(W)}${"window".padStart(9)}${"window mapped".padStart(18)}${"first paint".padStart(20)}`);
  for (const r of rows) {
    console.log(`${r.c.label.padEnd(W)}${r.window.padStart(9)}${cell(r.map, ms, 18)}${cell(r.paint, ms, 20)}`);
  }

  console.log(`\nMemory, MiB: median (min-max); Rss summed over the processes, unique = resident pages counted once`);
  console.log(
    `${"".padEnd(W)}${"at first paint:  Rss".padStart(20)}${"unique".padStart(16)}` +
      `${`${SETTLE_MS / 1000} s later:  Rss`.padStart(20)}${"unique".padStart(16)}   Rss UI/web/network (procs)`,
  );
  for (const r of rows) {
    const roles = ["ui", "web", "network"].map((k) => mib(median(r.role(k)))).join("/");
    console.log(
      `${r.c.label.padEnd(W)}${cell(r.paintRss, mib, 20)}${cell(r.paintUnique, mib, 16)}` +
        `${cell(r.rss, mib, 20)}${cell(r.unique, mib, 16)}   ${roles} (${Number.isFinite(r.procs) ? r.procs : "?"})`,
    );
  }

  const find = (browser: string, accel: string) => rows.find((r) => r.c.browser === browser && r.c.accel === accel)!;
  console.log(`\nHost / MiniBrowser, ratio of medians (target: within 1.10x; ! marks over)`);
  console.log(
    `${"".padEnd(16)}${"first paint".padStart(12)}${"Rss@paint".padStart(11)}${"unique@paint".padStart(14)}` +
      `${"Rss".padStart(9)}${"unique".padStart(9)}`,
  );
  for (const accel of ["accel default", "accel off"]) {
    const h = find("host", accel);
    const m = find("MiniBrowser", accel);
    console.log(
      `  ${accel.padEnd(14)}${fmtRatio(h.paint, m.paint).padStart(12)}${fmtRatio(h.paintRss, m.paintRss).padStart(11)}` +
        `${fmtRatio(h.paintUnique, m.paintUnique).padStart(14)}${fmtRatio(h.rss, m.rss)}${fmtRatio(h.unique, m.unique)}`,
    );
  }
  console.log(`\nAcceleration off minus default, same browser (medians)`);
  for (const browser of ["host", "MiniBrowser"]) {
    const on = find(browser, "accel default");
    const off = find(browser, "accel off");
    const d = (a: number[], b: number[]) => median(b) - median(a);
    console.log(
      `  ${browser.padEnd(12)} first paint ${signed(d(on.paint, off.paint), ms)} ms   ` +
        `Rss ${signed(d(on.rss, off.rss), mib)} MiB   unique ${signed(d(on.unique, off.unique), mib)} MiB`,
    );
  }
  console.log(`\n${runs} rounds in ${Math.round((Date.now() - started) / 1000)} s`);
}
