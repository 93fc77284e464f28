// Starts the real app under WebKitWebDriver and hands tests a WebDriver session plus its output.
import { spawn, type ChildProcess } from "node:child_process";
import { mkdtempSync, readFileSync, readdirSync, existsSync, rmSync } from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { remote } from "webdriverio";

export const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..");
export const appBinary = path.join(repoRoot, process.env.QUORIVO_BUILD_DIR ?? "build", "quorivo-desktop");
const wrapper = path.join(repoRoot, "e2e", "support", "app-wrapper.sh");

export type Browser = WebdriverIO.Browser;

// How an app may end besides exit code 0: another exit code, or the signal a test sends it.
export type ExpectedEnd = number | NodeJS.Signals;

export interface AppOptions {
  // A folder standing in for $XDG_DATA_HOME; reuse one to restart the app on the same data.
  dataHome?: string;
  env?: Record<string, string | undefined>;
  // Ends this app may have besides exit code 0; any other end fails the test that started it.
  expectEnd?: ExpectedEnd[];
}

export interface RunningApp {
  browser: Browser;
  dataHome: string;
  output(): string;
  logFile(): string;
  // Ends the WebDriver session (the app closes its window and ends), then the driver.
  stop(): Promise<void>;
  // The app's exit code once it has ended (128 + the signal's number when a signal ended it).
  exitCode(): number | undefined;
  // Declares an end the test brings about itself (a kill), so it does not fail the test.
  expectEnd(end: ExpectedEnd): void;
  // The app's process id, once its wrapper has started it.
  pid(): number | undefined;
}

// Every app a test file starts is held to the end it may have: exit code 0 unless the test declared
// another. checkAppEnds() (called by the suite's hooks in e2e/support/setup.ts after each test and
// after each file) fails on any app that has ended otherwise.
interface Launch {
  name: string;
  expected: Set<number>;
  code: () => number | undefined;
  checked: boolean;
  // Started by a test (or its beforeEach) rather than by a file's beforeAll.
  byTest: boolean;
}

const launches: Launch[] = [];
let inTest = false;

// Set by the suite's hooks while a test (with its beforeEach and afterEach hooks) runs.
export function setInTest(value: boolean): void {
  inTest = value;
}

function endCode(end: ExpectedEnd): number {
  return typeof end === "number" ? end : 128 + os.constants.signals[end];
}

function describeEnd(code: number): string {
  if (code <= 128) return `exit code ${code}`;
  const name = Object.entries(os.constants.signals).find(([, n]) => n === code - 128)?.[0];
  return `signal ${name ?? code - 128}`;
}

function track(name: string, expectEnd: ExpectedEnd[] | undefined, code: () => number | undefined): Launch {
  const expected = new Set([0, ...(expectEnd ?? []).map(endCode)]);
  const launch: Launch = { name, expected, code, checked: false, byTest: inTest };
  launches.push(launch);
  return launch;
}

// The failures of apps that have ended since the last call; apps still running wait for a later
// one. After a test, only the apps tests started are looked at; a file's own apps at its end.
export function checkAppEnds(scope: "test" | "file"): string[] {
  const failures: string[] = [];
  for (const launch of launches) {
    if (launch.checked || (scope === "test" && !launch.byTest)) continue;
    const code = launch.code();
    if (code === undefined) continue;
    launch.checked = true;
    if (!launch.expected.has(code)) failures.push(`${launch.name} ended with ${describeEnd(code)}`);
  }
  return failures;
}

// For an app that did not end on its own: it counts as ended by SIGKILL.
const NOT_ENDED = 128 + os.constants.signals.SIGKILL;

export function freshDataHome(): string {
  return mkdtempSync(path.join(os.tmpdir(), "quorivo-e2e-"));
}

export async function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.listen(0, "127.0.0.1", () => {
      const address = server.address();
      server.close(() => (typeof address === "object" && address ? resolve(address.port) : reject(new Error("no port"))));
    });
  });
}

async function waitForPort(port: number, child: ChildProcess, timeoutMs = 20_000): Promise<void> {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    if (child.exitCode !== null) throw new Error(`WebKitWebDriver exited with ${child.exitCode}`);
    const ok = await new Promise<boolean>((resolve) => {
      const s = net.connect(port, "127.0.0.1", () => {
        s.end();
        resolve(true);
      });
      s.on("error", () => resolve(false));
    });
    if (ok) return;
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error("WebKitWebDriver did not start listening");
}

export function logFilePath(dataHome: string): string {
  return path.join(dataHome, "com.quorivo.veska-desktop", "logs", "Quorivo VESKA.log");
}

export async function startApp(options: AppOptions = {}): Promise<RunningApp> {
  const dataHome = options.dataHome ?? freshDataHome();
  // Outside the data home: a test that removes a shared data home while a later app on it still runs
  // must not take that app's record of its end with it.
  const exitFile = path.join(mkdtempSync(path.join(os.tmpdir(), "quorivo-e2e-end-")), "end");
  const port = await freePort();
  let output = "";
  const env: NodeJS.ProcessEnv = {
    ...process.env,
    XDG_DATA_HOME: dataHome,
    QUORIVO_APP_BINARY: appBinary,
    QUORIVO_EXIT_FILE: exitFile,
    ...options.env,
  };
  for (const [k, v] of Object.entries(env)) if (v === undefined) delete env[k];
  const driver = spawn("WebKitWebDriver", [`--port=${port}`], { env, stdio: ["ignore", "pipe", "pipe"] });
  driver.stdout!.on("data", (d: Buffer) => (output += d.toString("utf8")));
  driver.stderr!.on("data", (d: Buffer) => (output += d.toString("utf8")));
  try {
    await waitForPort(port, driver);
  } catch (e) {
    driver.kill();
    throw new Error(`${(e as Error).message}\n${output}`);
  }
  let browser: Browser;
  try {
    browser = await remote({
      hostname: "127.0.0.1",
      port,
      path: "/",
      logLevel: "error",
      connectionRetryCount: 1,
      capabilities: {
        "webkitgtk:browserOptions": { binary: wrapper, args: ["--automation"] },
        "wdio:enforceWebDriverClassic": true,
      } as WebdriverIO.Capabilities,
    });
  } catch (e) {
    driver.kill();
    throw new Error(`WebDriver session failed: ${(e as Error).message}\n${output}`);
  }
  let stopped = false;
  let forced: number | undefined;
  let recorded: number | undefined;
  const exitCode = () => {
    if (recorded === undefined && existsSync(exitFile)) recorded = Number(readFileSync(exitFile, "utf8").trim());
    return forced ?? recorded;
  };
  const launch = track(`the app on ${dataHome}`, options.expectEnd, exitCode);
  const pid = () => (existsSync(`${exitFile}.pid`) ? Number(readFileSync(`${exitFile}.pid`, "utf8").trim()) : undefined);
  const ended = async (timeoutMs: number) => {
    const deadline = Date.now() + timeoutMs;
    while (exitCode() === undefined && Date.now() < deadline) await new Promise((r) => setTimeout(r, 50));
    return exitCode() !== undefined;
  };
  return {
    browser,
    dataHome,
    output: () => output,
    logFile: () => (existsSync(logFilePath(dataHome)) ? readFileSync(logFilePath(dataHome), "utf8") : ""),
    exitCode,
    expectEnd: (end) => launch.expected.add(endCode(end)),
    pid,
    async stop() {
      if (stopped) return;
      stopped = true;
      try {
        await browser.deleteSession();
      } catch {
        // The app may already have ended (a test closed its window).
      }
      // The session's end closes the window and the app ends on its own; the driver stays until it
      // has (the app's output still has a reader). Bounded: an app that hangs is killed and counts
      // as a failure.
      if (!(await ended(30_000))) {
        const hung = pid();
        if (hung) {
          try {
            process.kill(hung, "SIGKILL");
          } catch {
            // Ended meanwhile.
          }
        }
        if (!(await ended(5_000))) forced = NOT_ENDED;
      }
      driver.kill();
      await new Promise((r) => (driver.exitCode !== null ? r(null) : driver.once("exit", r)));
      if (exitCode() !== undefined) rmSync(path.dirname(exitFile), { recursive: true, force: true });
    },
  };
}

export function removeDataHome(dir: string): void {
  // WebKit's helper processes can still be writing there for a moment after the app has ended, several
  // seconds on a busy machine: the retries back off linearly, about 20 s in all.
  rmSync(dir, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
}

// Runs the app binary directly (no WebDriver), for start-up failures and exit codes. An end other
// than exit code 0 or one of `expectEnd` fails the test (a run past the time-out is killed).
export function runAppDirect(
  env: Record<string, string | undefined>,
  options: { timeoutMs?: number; expectEnd?: ExpectedEnd[] } = {},
): Promise<{ code: number | null; stdout: string; stderr: string }> {
  const timeoutMs = options.timeoutMs ?? 30_000;
  let end: number | undefined;
  track(`the app run directly on ${env.XDG_DATA_HOME ?? "the default data folder"}`, options.expectEnd, () => end);
  return new Promise((resolve) => {
    const fullEnv: NodeJS.ProcessEnv = { ...process.env, ...env };
    for (const [k, v] of Object.entries(fullEnv)) if (v === undefined) delete fullEnv[k];
    const child = spawn(appBinary, [], { env: fullEnv, stdio: ["ignore", "pipe", "pipe"] });
    let stdout = "";
    let stderr = "";
    child.stdout.on("data", (d: Buffer) => (stdout += d.toString()));
    child.stderr.on("data", (d: Buffer) => (stderr += d.toString()));
    const timer = setTimeout(() => child.kill("SIGKILL"), timeoutMs);
    child.on("exit", (code, signal) => {
      clearTimeout(timer);
      end = signal ? 128 + os.constants.signals[signal] : (code ?? NOT_ENDED);
      resolve({ code, stdout, stderr });
    });
  });
}

// Polls until the predicate holds (a bounded wait, never a fixed sleep).
export async function eventually<T>(fn: () => T | Promise<T>, what: string, timeoutMs = 20_000): Promise<T> {
  const deadline = Date.now() + timeoutMs;
  let last: unknown;
  while (Date.now() < deadline) {
    try {
      const v = await fn();
      if (v) return v;
    } catch (e) {
      last = e;
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`timed out waiting for ${what}${last ? `: ${String(last)}` : ""}`);
}

// The app processes this test process started for a data home: its descendants running the app binary.
export function appPids(dataHome: string): number[] {
  const parentOf = new Map<number, number>();
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      parentOf.set(Number(name), Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]));
    } catch {
      // Ended meanwhile.
    }
  }
  const descends = (pid: number): boolean => {
    for (let p = parentOf.get(pid); p !== undefined && p > 1; p = parentOf.get(p)) if (p === process.pid) return true;
    return false;
  };
  return [...parentOf.keys()].filter((pid) => {
    if (!descends(pid)) return false;
    try {
      const env = readFileSync(`/proc/${pid}/environ`, "utf8").split("\0");
      return (
        readFileSync(`/proc/${pid}/comm`, "utf8").trim() === "quorivo-desktop" && env.includes(`XDG_DATA_HOME=${dataHome}`)
      );
    } catch {
      return false;
    }
  });
}
