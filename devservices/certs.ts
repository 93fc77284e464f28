// Runs certs.sh: the local test CA and the loopback server certificate, created when missing.
import { execFileSync } from "node:child_process";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
export const REPO_ROOT = path.resolve(here, "..");
export const DEFAULT_CERT_DIR = path.join(REPO_ROOT, "build", "dev-ca");

export function ensureCerts(dir: string = DEFAULT_CERT_DIR): string {
  execFileSync("sh", [path.join(here, "certs.sh"), dir], { stdio: ["ignore", "ignore", "inherit"] });
  return dir;
}
