// Command line of the local backend:
//   npx tsx devservices/backend/server.ts [--port 4433] [--cert-dir build/dev-ca]
//     [--data build/dev-backend/backend.sqlite] [--auth-issuer https://127.0.0.1:4431] [--reset]
// A new database file is seeded; an existing one is used as it is (--reset starts it afresh).
import { rmSync } from "node:fs";
import path from "node:path";
import { parseArgs } from "node:util";
import { DEFAULT_CERT_DIR, ensureCerts, REPO_ROOT } from "../certs";
import { DEFAULT_AUTH_ISSUER, DEFAULT_PORT, startBackend } from "./service";

export const DEFAULT_DATA_FILE = path.join(REPO_ROOT, "build", "dev-backend", "backend.sqlite");

const { values } = parseArgs({
  options: {
    port: { type: "string" },
    "cert-dir": { type: "string" },
    data: { type: "string" },
    "auth-issuer": { type: "string" },
    reset: { type: "boolean", default: false },
  },
});

const port = values.port === undefined ? DEFAULT_PORT : Number(values.port);
if (!Number.isInteger(port) || port < 0 || port > 65535) {
  console.error(`invalid --port: ${values.port}`);
  process.exit(2);
}
const certDir = values["cert-dir"] ? path.resolve(values["cert-dir"]) : DEFAULT_CERT_DIR;
const dataFile = values.data ? path.resolve(values.data) : DEFAULT_DATA_FILE;
const authIssuer = values["auth-issuer"] ?? DEFAULT_AUTH_ISSUER;
if (values.reset) rmSync(dataFile, { force: true });

ensureCerts(certDir);
const backend = await startBackend({ port, certDir, dataFile, authIssuer });

console.log(`[backend] Local backend on ${backend.origin}`);
console.log(`[backend] Data: ${backend.dataFile}${backend.createdDatabase ? " (new, seeded)" : " (kept from earlier runs; --reset starts afresh)"}`);
console.log(`[backend] Administration calls need a token of ${authIssuer} with the role org:admin`);
console.log("[backend] ready");

const stop = () => {
  void backend.close().then(() => process.exit(0));
};
process.on("SIGINT", stop);
process.on("SIGTERM", stop);
