// The app's end and its one copy per data folder, driven through the real binary: it ends with exit
// code 0 whatever is in flight when its window closes, and a second launch on the same data folder
// hands over to the first.
import { execFileSync, spawn } from "node:child_process";
import { readFileSync } from "node:fs";
import https from "node:https";
import path from "node:path";
import net, { type Socket } from "node:net";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startAuthService, type RunningAuthService } from "../devservices/auth/service";
import { DEFAULT_CERT_DIR } from "../devservices/certs";
import { eventually, freshDataHome, removeDataHome, repoRoot, runAppDirect, startApp, type RunningApp } from "./support/app";
import { AUTH_PORT, listenWhenFree, PORT_WAIT_MS, startLocalBackend, type LocalBackend } from "./support/backend";
import { invokeFromPage } from "./support/commands";

const devCa = path.join(repoRoot, "build", "dev-ca");
const STARTED = async (app: RunningApp) => (await app.browser.getTitle()) === "Quorivo VESKA";

// Closes the window as a user does and answers how the app ended.
async function closeAndEnd(app: RunningApp): Promise<number | undefined> {
  await app.browser.closeWindow().catch(() => undefined);
  await eventually(() => app.exitCode() !== undefined, "the app to end", 60_000);
  const code = app.exitCode();
  await app.stop();
  removeDataHome(app.dataHome);
  return code;
}

// Posts a command from the page without waiting for its answer (it may never come before the close).
async function postFromPage(app: RunningApp, cmd: string, args: Record<string, unknown>): Promise<void> {
  await app.browser.execute(
    (c: string, a: Record<string, unknown>) => {
      (window as any).webkit.messageHandlers.quorivo.postMessage(JSON.stringify({ cmd: c, args: a })).catch(() => undefined);
    },
    cmd,
    args,
  );
}

// The promise, or a failure once the bound passes (a guard against a hang, not a timing expectation).
async function within<T>(promise: Promise<T>, ms: number, what: string): Promise<T> {
  let timer: NodeJS.Timeout | undefined;
  const guard = new Promise<never>((_, reject) => (timer = setTimeout(() => reject(new Error(`timed out waiting for ${what}`)), ms)));
  try {
    return await Promise.race([promise, guard]);
  } finally {
    clearTimeout(timer);
  }
}

// Runs `runs` cases, `parallel` at a time, and answers each one's end.
async function repeat(runs: number, parallel: number, one: (n: number) => Promise<number | undefined>) {
  const ends: (number | undefined)[] = [];
  for (let start = 0; start < runs; start += parallel) {
    const batch = Array.from({ length: Math.min(parallel, runs - start) }, (_, i) => one(start + i));
    ends.push(...(await Promise.all(batch)));
  }
  return ends;
}

describe("the app's end", () => {
  describe("with the authentication service up", () => {
    // The service behind a relay on its fixed port, so the test sees the moment the app connects:
    // the app's first TLS connection is then being set up.
    let service: RunningAuthService;
    let relay: net.Server;
    const sockets = new Set<net.Socket>();
    let onConnection: (() => void) | undefined;
    beforeAll(async () => {
      service = await startAuthService({ port: 0, certDir: DEFAULT_CERT_DIR, log: () => undefined });
      relay = net.createServer((client) => {
        onConnection?.();
        const upstream = net.connect(service.port, "127.0.0.1");
        for (const s of [client, upstream]) {
          sockets.add(s);
          s.on("close", () => sockets.delete(s));
          s.on("error", () => (s === client ? upstream : client).destroy());
        }
        client.pipe(upstream).pipe(client);
      });
      await listenWhenFree(relay, AUTH_PORT);
    }, PORT_WAIT_MS + 60_000);
    afterAll(async () => {
      for (const s of sockets) s.destroy();
      await new Promise((r) => (relay ? relay.close(r) : r(null)));
      await service?.close();
    });

    it("ends with exit code 0 when its window closes right after start, every time", async () => {
      // One at a time, so each close follows that app's own first connection to the service.
      const ends = await repeat(20, 1, async () => {
        const connected = new Promise<void>((resolve) => (onConnection = resolve));
        const app = await startApp();
        await within(connected, 60_000, "the app to connect to the service");
        onConnection = undefined;
        return closeAndEnd(app);
      });
      expect(ends).toEqual(Array(20).fill(0));
    }, 600_000);
  });

  describe("with a proxy request waiting on a stalled backend", () => {
    let backend: LocalBackend;
    beforeAll(async () => {
      backend = await startLocalBackend();
      backend.setStall(true);
    }, PORT_WAIT_MS + 60_000);
    afterAll(async () => {
      backend?.setStall(false);
      await backend?.stop();
    });

    it("ends with exit code 0 when its window closes, every time", async () => {
      const ends = await repeat(5, 5, async (n) => {
        const app = await startApp();
        await eventually(() => STARTED(app), "the start page");
        const probe = `/posts?limit=1&offset=${1000 + n}`;
        await postFromPage(app, "proxy_request", { request: { url: `https://localhost:4433${probe}`, method: "GET", headers: {} } });
        await eventually(() => backend.requests().some((r) => r.path === probe), "the request to reach the backend");
        return closeAndEnd(app);
      });
      expect(ends).toEqual(Array(5).fill(0));
    }, 300_000);
  });

  describe("with an HTTP-plugin fetch in the middle of its body", () => {
    // Inside the plugin's URL scope: sends the headers and part of a body, then nothing more.
    let server: https.Server;
    const partSent = new Set<string>();
    const sockets = new Set<Socket>();
    beforeAll(async () => {
      server = https.createServer(
        { cert: readFileSync(path.join(devCa, "server.pem")), key: readFileSync(path.join(devCa, "server-key.pem")) },
        (req, res) => {
          res.writeHead(200, { "Content-Type": "application/octet-stream", "Content-Length": String(1 << 20) });
          res.write(Buffer.alloc(4096, 0x61), () => partSent.add(req.url ?? ""));
        },
      );
      server.on("secureConnection", (s: Socket) => {
        sockets.add(s);
        s.on("close", () => sockets.delete(s));
      });
      await listenWhenFree(server, AUTH_PORT);
    }, PORT_WAIT_MS + 60_000);
    afterAll(async () => {
      for (const s of sockets) s.destroy();
      await new Promise((r) => (server ? server.close(r) : r(null)));
    });

    it("ends with exit code 0 when its window closes, every time", async () => {
      const ends = await repeat(5, 5, async (n) => {
        const app = await startApp();
        await eventually(() => STARTED(app), "the start page");
        const target = `/stalled-body-${n}`;
        const fetched = await invokeFromPage(app.browser, "plugin:http|fetch", {
          clientConfig: { method: "GET", url: `https://127.0.0.1:${AUTH_PORT}${target}`, headers: [], data: null },
        });
        expect(fetched.ok).toBe(true);
        await postFromPage(app, "plugin:http|fetch_send", { rid: (fetched as { value: number }).value });
        await eventually(() => partSent.has(target), "part of the body to be sent");
        return closeAndEnd(app);
      });
      expect(ends).toEqual(Array(5).fill(0));
    }, 300_000);
  });
});

// Counts X focus-in events on the window of one process: an event, where polling the focus would
// race with other apps that start alongside and take it.
async function watchFocusIn(pid: number): Promise<{ count: () => number; stop: () => void }> {
  const window = execFileSync("xdotool", ["search", "--onlyvisible", "--pid", String(pid)]).toString().trim().split("\n")[0]!;
  const watcher = spawn("xdotool", ["behave", window, "focus", "exec", "echo", "focus-in"], { stdio: ["ignore", "pipe", "ignore"] });
  let out = "";
  watcher.stdout.on("data", (d: Buffer) => (out += d.toString()));
  const count = () => out.split("focus-in").length - 1;
  // Ready once it reports a focus change of our own making.
  await eventually(() => {
    execFileSync("xdotool", ["windowfocus", "--sync", rootWindow()]);
    execFileSync("xdotool", ["windowfocus", "--sync", window]);
    return count() > 0;
  }, "the focus watcher");
  return { count, stop: () => watcher.kill() };
}

function rootWindow(): string {
  return /Window id: (0x[0-9a-f]+)/.exec(execFileSync("xwininfo", ["-root"]).toString())![1]!;
}

describe("one app per data folder", () => {
  let first: RunningApp | undefined;
  afterAll(async () => {
    await first?.stop();
    if (first) removeDataHome(first.dataHome);
  });

  it("hands a second launch on the same data folder over to the first, which comes to the front", async () => {
    first = await startApp();
    const app = first;
    await eventually(() => STARTED(app), "the start page");
    const focusIn = await watchFocusIn(app.pid()!);
    try {
      // Focus goes elsewhere first (the root window), so coming to the front is a change X reports.
      // (The page cannot tell: under automation it always counts as focused.)
      execFileSync("xdotool", ["windowfocus", "--sync", rootWindow()]);
      const before = focusIn.count();
      const second = await runAppDirect({ XDG_DATA_HOME: app.dataHome });
      expect(second.code).toBe(0);
      expect(second.stdout).toMatch(/already running with this data folder/);
      await eventually(() => focusIn.count() > before, "the first window to take the focus");
    } finally {
      focusIn.stop();
    }
    // The second launch opened nothing: the first still answers, and only it ever started.
    expect(await invokeFromPage(app.browser, "plugin:window|title")).toEqual({ ok: true, value: "Quorivo VESKA" });
    expect(app.logFile().match(/Quorivo startup complete/g)).toHaveLength(1);
    expect(app.exitCode()).toBeUndefined();
  });

  it("keeps a launch that cannot reach the first one (no session bus) out of the folder", async () => {
    const app = first!;
    const refused = await runAppDirect(
      { XDG_DATA_HOME: app.dataHome, DBUS_SESSION_BUS_ADDRESS: "unix:path=/nonexistent" },
      { expectEnd: [101] },
    );
    expect(refused.code).toBe(101);
    expect(refused.stderr.trim()).toBe(
      `error while running Quorivo VESKA: another copy of Quorivo VESKA is running with the data folder ${path.join(app.dataHome, "com.quorivo.veska-desktop")}; close it first`,
    );
    expect(app.logFile().match(/Quorivo startup complete/g)).toHaveLength(1);
    expect(await invokeFromPage(app.browser, "plugin:window|title")).toEqual({ ok: true, value: "Quorivo VESKA" });
  });

  it("starts apps on different data folders side by side", async () => {
    const other = await startApp({ dataHome: freshDataHome() });
    try {
      await eventually(() => STARTED(other), "the other app's start page");
      expect(first!.exitCode()).toBeUndefined();
    } finally {
      expect(await closeAndEnd(other)).toBe(0);
    }
  });
});
