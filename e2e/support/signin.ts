// Signing in for suites that need a signed-in app, against the local authentication service
// (startLocalAuth in ./backend): the full sign-in with the e-mail code the service sent.
import { ACCOUNTS, type Account } from "../../devservices/auth/accounts";
import type { RunningAuthService } from "../../devservices/auth/service";
import { enterCode, signIn, skipOnboardingIfShown, waitForPath, waitForSignedInLayout } from "./actions";
import { eventually, type Browser } from "./app";

export function seededAccount(username: string): Account {
  const found = ACCOUNTS.find((a) => a.username === username);
  if (!found) throw new Error(`no seeded account ${username}`);
  return found;
}

/**
 * Password, then the e-mail code the service sent for this attempt; ends on "/" with the layout shown and
 * the first visit's onboarding skipped, unless the suite looks at the onboarding itself.
 */
export async function signInWithCode(
  browser: Browser,
  service: RunningAuthService,
  account: Account,
  { skipOnboarding = true }: { skipOnboarding?: boolean } = {},
): Promise<void> {
  const before = service.lastCode(account.username)?.sequence ?? 0;
  await signIn(browser, account.username, account.password);
  const code = await eventually(() => {
    const sent = service.lastCode(account.username);
    return sent && sent.sequence > before ? sent.code : "";
  }, `a new e-mail code for ${account.username}`);
  await enterCode(browser, code);
  await waitForPath(browser, "/");
  await waitForSignedInLayout(browser);
  if (skipOnboarding) await skipOnboardingIfShown(browser);
}
