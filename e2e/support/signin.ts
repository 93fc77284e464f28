// Signing in for suites that need a signed-in app: the local authentication service on its fixed port
// (the dev build's publishable key names it) and the full sign-in with the e-mail code it sent.
import { ACCOUNTS, type Account } from "../../devservices/auth/accounts";
import { startAuthService, type RunningAuthService } from "../../devservices/auth/service";
import { DEFAULT_CERT_DIR, ensureCerts } from "../../devservices/certs";
import { enterCode, signIn, skipOnboardingIfShown, waitForPath, waitForSignedInLayout } from "./actions";
import type { Browser } from "./app";

/** Long enough for another suite's whole run on the service; give it to the beforeAll that acquires it. */
export const AUTH_SERVICE_WAIT_MS = 15 * 60_000;

/**
 * Starts the service on its fixed port. Suites run side by side and only one can hold the port, so
 * while another suite holds it this waits for it to be released.
 */
export async function acquireAuthService(
  options: { log?: (line: string) => void; timeoutMs?: number } = {},
): Promise<RunningAuthService> {
  ensureCerts(DEFAULT_CERT_DIR);
  const deadline = Date.now() + (options.timeoutMs ?? AUTH_SERVICE_WAIT_MS);
  for (;;) {
    try {
      return await startAuthService({ port: 4431, certDir: DEFAULT_CERT_DIR, log: options.log ?? (() => undefined) });
    } catch (e) {
      if ((e as NodeJS.ErrnoException).code !== "EADDRINUSE" || Date.now() > deadline) throw e;
      await new Promise((r) => setTimeout(r, 250));
    }
  }
}

export function seededAccount(username: string): Account {
  const found = ACCOUNTS.find((a) => a.username === username);
  if (!found) throw new Error(`no seeded account ${username}`);
  return found;
}

/**
 * Password, then the e-mail code the service sent for this attempt; ends on "/" with the layout shown and
 * the first visit's onboarding skipped.
 */
export async function signInWithCode(browser: Browser, service: RunningAuthService, account: Account): Promise<void> {
  const before = service.lastCode(account.username)?.sequence ?? 0;
  await signIn(browser, account.username, account.password);
  const sent = service.lastCode(account.username);
  if (!sent || sent.sequence <= before) throw new Error(`no new code was sent to ${account.username}`);
  await enterCode(browser, sent.code);
  await waitForPath(browser, "/");
  await waitForSignedInLayout(browser);
  await skipOnboardingIfShown(browser);
}
