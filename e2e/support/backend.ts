// The local backend (devservices/backend) for end-to-end tests, on the dev profile's backend port, with
// its own database in a fresh folder. The port is fixed, so a file that finds it taken (another file
// still running its backend or its own loopback server) waits for it: give the hook that starts it a
// timeout of PORT_WAIT_MS or more.
//
//   const backend = await startLocalBackend();          // seeded
//   backend.failNext({ status: 500, body: { detail: "Boom" }, path: "/posts" });
//   backend.setStall(true); ... backend.setStall(false); // held requests then go on
//   backend.requests();                                   // method and path of every call received
//   await backend.stop();
import { mkdtempSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { startAuthService, type AuthServiceOptions, type RunningAuthService } from "../../devservices/auth/service";
import { startBackend, type RunningBackend } from "../../devservices/backend/service";
import type { SeedContent } from "../../devservices/backend/store";
import { DEFAULT_CERT_DIR, ensureCerts } from "../../devservices/certs";

export const BACKEND_PORT = 4433; // config/dev.json: backendUrl https://localhost:4433
export const AUTH_PORT = 4431;
export const PORT_WAIT_MS = 5 * 60_000;

export interface LocalBackend extends RunningBackend {
  dataDir: string;
  // The service's console lines (one per request), for failure messages.
  lines(): string[];
  // Ends the service; its data folder is removed unless the caller gave it.
  stop(): Promise<void>;
}

export interface LocalBackendOptions {
  // Reuse a folder to restart on the same data; a new one otherwise.
  dataDir?: string;
  // Content of a new database (false: empty); the seed of `make run` by default.
  seed?: SeedContent | false;
}

export async function startLocalBackend(options: LocalBackendOptions = {}): Promise<LocalBackend> {
  ensureCerts(DEFAULT_CERT_DIR);
  const dataDir = options.dataDir ?? mkdtempSync(path.join(os.tmpdir(), "quorivo-backend-"));
  const lines: string[] = [];
  const running = await startBackend({
    port: BACKEND_PORT,
    certDir: DEFAULT_CERT_DIR,
    dataFile: path.join(dataDir, "backend.sqlite"),
    seed: options.seed,
    log: (line) => lines.push(line),
    portWaitMs: PORT_WAIT_MS,
  });
  return Object.assign(running, {
    dataDir,
    lines: () => [...lines],
    async stop() {
      await running.close();
      if (!options.dataDir) rmSync(dataDir, { recursive: true, force: true });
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
