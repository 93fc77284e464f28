// Signing in for suites that need a signed-in app, against the local authentication service
// (startLocalAuth in ./backend): the full sign-in with the e-mail code the service sent.
import { ACCOUNTS, type Account } from "../../devservices/auth/accounts";
import type { RunningAuthService } from "../../devservices/auth/service";
import { enterCode, signIn, skipOnboardingIfShown, waitForPath, waitForSignedInLayout } from "./actions";
import type { Browser } from "./app";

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
