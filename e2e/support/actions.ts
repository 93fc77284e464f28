// What a user does in the app, in the user's words: open a page, sign in, enter the e-mail code, sign out.
// Selectors lean on what the user sees: labels' inputs, button texts, roles.
import { eventually, type Browser } from "./app";
import { queryInPage, waitForHook } from "./automation";

export const APP_ORIGIN = "quorivo://localhost";

const USERNAME = "#identifier";
const PASSWORD = "#password";
const CODE = "#code";

export async function currentPath(browser: Browser): Promise<string> {
  return new URL(await browser.getUrl()).pathname;
}

export async function waitForPath(browser: Browser, path: string, timeoutMs = 20_000): Promise<void> {
  await eventually(async () => (await currentPath(browser)) === path, `the address ${path}`, timeoutMs);
}

async function shown(browser: Browser, selector: string): Promise<boolean> {
  const el = await browser.$(selector);
  return (await el.isExisting()) && (await el.isDisplayed());
}

async function click(browser: Browser, selector: string): Promise<void> {
  const el = await browser.$(selector);
  await el.waitForClickable({ timeout: 20_000 });
  await el.click();
}

/** Loads an address of the app as a new page, as a link from outside the app would. */
export async function openPage(browser: Browser, path: string): Promise<void> {
  await browser.url(`${APP_ORIGIN}${path}`);
}

export async function waitForSignInPage(browser: Browser, timeoutMs = 20_000): Promise<void> {
  await eventually(() => shown(browser, USERNAME), "the sign-in card", timeoutMs);
}

export async function waitForCodeStep(browser: Browser): Promise<void> {
  await eventually(() => shown(browser, CODE), "the e-mail code card");
}

export async function waitForSignedInLayout(browser: Browser, timeoutMs = 20_000): Promise<void> {
  await eventually(() => shown(browser, "aside nav"), "the signed-in layout", timeoutMs);
}

export async function fieldValues(browser: Browser): Promise<{ username: string; password: string }> {
  return {
    username: await (await browser.$(USERNAME)).getValue(),
    password: await (await browser.$(PASSWORD)).getValue(),
  };
}

/** Types the credentials and presses "Sign in"; leaves the outcome (code step or error line) to the caller. */
export async function submitCredentials(browser: Browser, username: string, password: string): Promise<void> {
  await waitForSignInPage(browser);
  await (await browser.$(USERNAME)).setValue(username);
  await (await browser.$(PASSWORD)).setValue(password);
  await click(browser, "button=Sign in");
}

/** Username and password, then waits for the e-mail code step. */
export async function signIn(browser: Browser, username: string, password: string): Promise<void> {
  await submitCredentials(browser, username, password);
  await waitForCodeStep(browser);
}

export async function enterCode(browser: Browser, code: string): Promise<void> {
  await (await browser.$(CODE)).setValue(code);
  await click(browser, "button=Verify");
}

export async function backToSignIn(browser: Browser): Promise<void> {
  await click(browser, "button=Back to sign in");
  await waitForSignInPage(browser);
}

/** The one error line under the fields, once it shows. */
export async function errorLine(browser: Browser): Promise<string> {
  return eventually(() => textOf(browser, '[role="alert"]'), "the error line");
}

export async function hasErrorLine(browser: Browser): Promise<boolean> {
  return (await browser.$('[role="alert"]')).isExisting();
}

export async function openHelp(browser: Browser): Promise<void> {
  await click(browser, "button=Need help?");
  await eventually(() => shown(browser, '[role="dialog"]'), "the help dialog");
}

/** The dialog's links: the text the user reads on each (label and value, one a line) and where it leads. */
export async function helpLinks(browser: Browser): Promise<{ text: string; href: string }[]> {
  return browser.execute(() =>
    Array.from(document.querySelectorAll<HTMLAnchorElement>('[role="dialog"] a'), (a) => ({
      text: a.innerText.trim(),
      href: a.getAttribute("href") ?? "",
    })),
  );
}

/** The text of the first element matching a CSS selector as the user reads it (the page's own rendering). */
export async function textOf(browser: Browser, selector: string): Promise<string> {
  return browser.execute((s: string) => (document.querySelector(s) as HTMLElement | null)?.innerText.trim() ?? "", selector);
}

export async function closeHelp(browser: Browser): Promise<void> {
  await click(browser, '[role="dialog"] button[aria-label="Close"]');
  await eventually(async () => !(await browser.$('[role="dialog"]').isExisting()), "the help dialog to close");
}

/** The titles of the sidebar's navigation, top to bottom. */
export async function sidebarItems(browser: Browser): Promise<string[]> {
  await waitForSignedInLayout(browser);
  return browser.execute(() => Array.from(document.querySelectorAll<HTMLElement>("aside nav button"), (b) => b.innerText.trim()));
}

/** Signed out and on a freshly loaded sign-in page, whatever the page showed before. */
export async function backToSignedOutPage(browser: Browser): Promise<void> {
  await openPage(browser, "/sign-in");
  await eventually(async () => (await shown(browser, USERNAME)) || (await shown(browser, "aside nav")), "a page to show");
  if (await shown(browser, "aside nav")) {
    await skipOnboardingIfShown(browser);
    await signOut(browser);
    await waitForPath(browser, "/sign-in");
  }
  await waitForSignInPage(browser);
}

/** The user menu in the sidebar's footer, then "Sign Out". */
export async function signOut(browser: Browser): Promise<void> {
  await click(browser, "aside button[aria-expanded]");
  await click(browser, "button=Sign Out");
}

export async function errorScreen(browser: Browser, timeoutMs = 20_000): Promise<{ heading: string; detail: string }> {
  await eventually(() => shown(browser, "h1=Quorivo could not start"), "the error screen", timeoutMs);
  return { heading: await textOf(browser, "h1"), detail: await textOf(browser, "pre") };
}

/** Whether an element whose own text is exactly this is on screen. */
export async function hasText(browser: Browser, text: string): Promise<boolean> {
  if (text.includes('"')) throw new Error("hasText: no double quotes");
  return shown(browser, `//*[normalize-space(text())="${text}"]`);
}

export async function isShown(browser: Browser, selector: string): Promise<boolean> {
  return shown(browser, selector);
}

const ONBOARDING = '//div[@role="dialog" and .//button[normalize-space()="Skip" or normalize-space()="Get Started"]]';

export async function onboardingShown(browser: Browser): Promise<boolean> {
  return shown(browser, ONBOARDING);
}

/**
 * Until onboarding has been completed once on this device, the dashboard covers the layout with its dialog:
 * press "Skip" when it shows. Nothing to do off the dashboard or once the stored setting says completed.
 */
export async function skipOnboardingIfShown(browser: Browser): Promise<void> {
  if ((await currentPath(browser)) !== "/") return;
  await waitForHook(browser);
  const [row] = await queryInPage<{ value: string }>(
    browser,
    "SELECT value FROM user_settings WHERE key = 'onboarding_completed'",
  );
  if (row?.value === "true") return;
  await eventually(() => onboardingShown(browser), "the onboarding dialog");
  await click(browser, `${ONBOARDING}//button[normalize-space()="Skip"]`);
  await eventually(async () => !(await browser.$(ONBOARDING).isExisting()), "the onboarding dialog to close");
}
