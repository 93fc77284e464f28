// Command line of the local authentication service:
//   npx tsx devservices/auth/server.ts [--port 4431] [--cert-dir build/dev-ca] [--hang]
// QUORIVO_AUTH_HANG=1 starts it in hang mode too (connections accepted, never answered).
import path from "node:path";
import { parseArgs } from "node:util";
import { ACCOUNTS } from "./accounts";
import { DEFAULT_CERT_DIR, ensureCerts } from "../certs";
import { DEFAULT_PORT, startAuthService } from "./service";

const { values } = parseArgs({
  options: {
    port: { type: "string" },
    "cert-dir": { type: "string" },
    hang: { type: "boolean", default: false },
  },
});

const port = values.port === undefined ? DEFAULT_PORT : Number(values.port);
if (!Number.isInteger(port) || port < 0 || port > 65535) {
  console.error(`invalid --port: ${values.port}`);
  process.exit(2);
}
const certDir = values["cert-dir"] ? path.resolve(values["cert-dir"]) : DEFAULT_CERT_DIR;
const hang = values.hang || process.env.QUORIVO_AUTH_HANG === "1";

ensureCerts(certDir);
const service = await startAuthService({ port, certDir, hang });

console.log(`[auth] Local authentication service on ${service.origin} (publishable key ${service.publishableKey})`);
console.log(`[auth] Trusts: ${path.join(certDir, "ca.pem")}${hang ? " - hang mode: requests are never answered" : ""}`);
console.log("[auth] Seeded logins (local fixtures):");
for (const a of ACCOUNTS) {
  const factor = a.secondFactors.includes("email_code") ? "e-mail code printed here" : "authenticator app only (cannot finish)";
  const role = a.memberships.map((m) => `${m.role} of ${m.organization.name}`).join(", ") || "no organisation";
  console.log(`[auth]   ${a.username.padEnd(12)} ${a.password.padEnd(18)} ${role}; ${factor}`);
}
console.log("[auth] ready");

const stop = () => {
  void service.close().then(() => process.exit(0));
};
process.on("SIGINT", stop);
process.on("SIGTERM", stop);
