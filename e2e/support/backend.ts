// The local backend (devservices/backend) for end-to-end tests, on the dev profile's backend port, with
// its own database in a fresh folder. The port is fixed, so a file that finds it taken (another file
// still running its backend or its own loopback server) waits for it: give the hook that starts it a
// timeout of PORT_WAIT_MS or more.
//
//   const backend = await startLocalBackend();          // seeded
//   backend.failNext({ status: 500, body: { detail: "Boom" }, path: "/posts" });
//   backend.setStall(true); ... backend.setStall(false); // held requests then go on
//   backend.requests();                                   // method and path of every call received
//   await backend.close(); ... backend = await backend.restart();  // down for a while, same data
//   await backend.stop();                                 // ends it and removes its data folder
import { mkdtempSync, rmSync } from "node:fs";
import type { Server } from "node:net";
import os from "node:os";
import path from "node:path";
import { startAuthService, type AuthServiceOptions, type RunningAuthService } from "../../devservices/auth/service";
import { listen, startBackend, type RunningBackend } from "../../devservices/backend/service";
import type { SeedContent } from "../../devservices/backend/store";
import { DEFAULT_CERT_DIR, ensureCerts } from "../../devservices/certs";

export const BACKEND_PORT = 4433; // config/dev.json: backendUrl https://localhost:4433
export const AUTH_PORT = 4431;
export const PORT_WAIT_MS = 10 * 60_000;

export interface LocalBackend extends RunningBackend {
  dataDir: string;
  // The service's console lines (one per request), for failure messages.
  lines(): string[];
  // Ends the service; its data folder is removed unless the caller gave it.
  stop(): Promise<void>;
  // Ends the service and starts it again on the same data (the returned handle replaces this one).
  restart(): Promise<LocalBackend>;
}

export interface LocalBackendOptions {
  // Reuse a folder to restart on the same data; a new one otherwise.
  dataDir?: string;
  // Content of a new database (false: empty); the seed of `make run` by default.
  seed?: SeedContent | false;
}

export async function startLocalBackend(options: LocalBackendOptions = {}): Promise<LocalBackend> {
  return start(options.dataDir ?? mkdtempSync(path.join(os.tmpdir(), "quorivo-backend-")), options.dataDir === undefined, options.seed);
}

async function start(dataDir: string, ownsDir: boolean, seed: SeedContent | false | undefined): Promise<LocalBackend> {
  ensureCerts(DEFAULT_CERT_DIR);
  const lines: string[] = [];
  const running = await startBackend({
    port: BACKEND_PORT,
    certDir: DEFAULT_CERT_DIR,
    dataFile: path.join(dataDir, "backend.sqlite"),
    seed,
    log: (line) => lines.push(line),
    portWaitMs: PORT_WAIT_MS,
  });
  return Object.assign(running, {
    dataDir,
    lines: () => [...lines],
    async stop() {
      await running.close();
      if (ownsDir) rmSync(dataDir, { recursive: true, force: true });
    },
    async restart() {
      await running.close();
      return start(dataDir, ownsDir, seed);
    },
  });
}

// The local authentication service on its fixed port, waiting while another file holds the port.
export async function startLocalAuth(options: Omit<AuthServiceOptions, "port" | "certDir"> = {}): Promise<RunningAuthService> {
  ensureCerts(DEFAULT_CERT_DIR);
  const deadline = Date.now() + PORT_WAIT_MS;
  for (;;) {
    try {
      return await startAuthService({ ...options, port: AUTH_PORT, certDir: DEFAULT_CERT_DIR });
    } catch (err) {
      if ((err as NodeJS.ErrnoException).code !== "EADDRINUSE" || Date.now() >= deadline) throw err;
      await new Promise((r) => setTimeout(r, 200));
    }
  }
}

// Listens on a fixed loopback port, waiting while another file holds it (for a test's own stand-in).
export async function listenWhenFree(server: Server, port: number, host = "127.0.0.1"): Promise<void> {
  await listen(server, port, PORT_WAIT_MS, host);
}
