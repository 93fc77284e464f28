// Signing in and out in the real app against the local authentication service on 127.0.0.1:4431: the
// e-mail code step, error texts, help dialog, the guard, roles, keeping the sign-in across restarts
// (keyring or memory only), and start-up failures ending in the error screen.
// The service listens on the port the dev build's publishable key names, so a file that starts it
// waits while another holds the port; its tests run one after another and leave hang mode off when they end.
import { existsSync, readdirSync, readFileSync, statSync } from "node:fs";
import path from "node:path";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { errors } from "../devservices/auth/errors";
import type { RunningAuthService } from "../devservices/auth/service";
import {
  backToSignIn,
  backToSignedOutPage,
  closeHelp,
  currentPath,
  enterCode,
  errorLine,
  errorScreen,
  fieldValues,
  hasErrorLine,
  hasText,
  helpLinks,
  isShown,
  openHelp,
  openPage,
  sidebarItems,
  signIn,
  signOut,
  skipOnboardingIfShown,
  submitCredentials,
  textOf,
  waitForPath,
  waitForSignedInLayout,
  waitForSignInPage,
} from "./support/actions";
import { eventually, removeDataHome, repoRoot, startApp, type Browser, type RunningApp } from "./support/app";
import { PORT_WAIT_MS, startLocalAuth } from "./support/backend";
import { seededAccount } from "./support/signin";
import { queryInPage, waitForHook } from "./support/automation";
import { invokeFromPage } from "./support/commands";

const settings = JSON.parse(readFileSync(path.join(repoRoot, "config", "dev.json"), "utf8")) as {
  centreContact: { email: string; phone: string };
};

const student = seededAccount("student");
const admin = seededAccount("admin");

// No Secret Service reachable: the app must keep the sign-in in memory for this run only.
const NO_KEYRING = { DBUS_SESSION_BUS_ADDRESS: "unix:path=/nonexistent" };

let service: RunningAuthService;
// The service's console (the e-mail codes among it) stays out of the test output.
const serviceLines: string[] = [];
const apps: RunningApp[] = [];

beforeAll(async () => {
  service = await startLocalAuth({ log: (line) => serviceLines.push(line) });
}, PORT_WAIT_MS + 60_000);

afterAll(async () => {
  for (const app of apps) {
    await app.stop();
    removeDataHome(app.dataHome);
  }
  await service?.close();
});

async function launch(options: { dataHome?: string; env?: Record<string, string> } = {}): Promise<RunningApp> {
  const app = await startApp(options);
  apps.push(app);
  return app;
}

// Every e-mail code the service sent during this file, so the log check can look for all of them.
const codesSent = new Set<string>();

/** The code the service e-mailed for the attempt that has just reached the code step. */
function codeFor(username: string, after: number): string {
  const sent = service.lastCode(username);
  if (!sent || sent.sequence <= after) throw new Error(`no new code was sent to ${username}`);
  codesSent.add(sent.code);
  return sent.code;
}

const sequenceOf = (username: string) => service.lastCode(username)?.sequence ?? 0;

/** Password, then the e-mail code the service sent; ends on "/" with the layout shown and no onboarding over it. */
async function signInFully(browser: Browser, username: string, password: string): Promise<void> {
  const before = sequenceOf(username);
  await signIn(browser, username, password);
  await enterCode(browser, codeFor(username, before));
  await waitForPath(browser, "/");
  await waitForSignedInLayout(browser);
  await skipOnboardingIfShown(browser);
}

function wrongCode(code: string): string {
  return String((Number(code) + 1) % 1_000_000).padStart(6, "0");
}

/** Every file under a folder, as text, to look for secrets kept in clear. */
function filesUnder(dir: string): string {
  if (!existsSync(dir)) return "";
  let all = "";
  for (const name of readdirSync(dir)) {
    const p = path.join(dir, name);
    try {
      all += statSync(p).isDirectory() ? filesUnder(p) : readFileSync(p, "latin1");
    } catch (e) {
      // The webview's journal files come and go while it shuts down.
      if ((e as NodeJS.ErrnoException).code !== "ENOENT") throw e;
    }
  }
  return all;
}

const storeFile = (app: RunningApp) => path.join(app.dataHome, "com.quorivo.veska-desktop", "clerk-store");

describe("signed out", () => {
  let app: RunningApp;
  let b: Browser;

  beforeAll(async () => {
    app = await launch();
    b = app.browser;
    await waitForSignInPage(b);
    // The tests reload this page at once; let the new database finish its set-up first. Under load, a
    // reload that cut the set-up short left the page's store unanswered for the rest of the run.
    await waitForHook(b);
    await queryInPage(b, "SELECT 1");
  });

  afterEach(async () => {
    // Each test starts signed out on a freshly loaded sign-in page, also after a failure.
    await backToSignedOutPage(b);
  });

  it("sends a guarded or unknown address to /sign-in without leaving a history entry for it", async () => {
    for (const address of ["/progress", "/admin", "/nowhere"]) {
      const before = await b.execute(() => history.length);
      await openPage(b, address);
      await waitForSignInPage(b);
      expect(await currentPath(b), address).toBe("/sign-in");
      // Loading the address adds one entry, and the redirects replace it rather than add their own.
      expect(await b.execute(() => history.length), address).toBe(before + 1);
      expect(await b.execute(() => (history.state as { idx?: number } | null)?.idx), address).toBe(0);
    }
  });

  it.each([
    ["an unknown user", "nobody-here", "whatever-1", "No account found. Contact your VESKA centre."],
    ["a wrong password", "student", "abacus-student-2", "Incorrect password. Try again."],
    ["a username of blanks", "   ", "abacus-student-1", "Please enter your username and password."],
  ])("%s shows its text and stays on the credentials step", async (_what, username, password, text) => {
    await submitCredentials(b, username, password);
    expect(await errorLine(b)).toBe(text);
    expect(await isShown(b, "#code")).toBe(false);
    expect(await currentPath(b)).toBe("/sign-in");
  });

  it("the help dialog names the centre with an e-mail link and a +1 dial link of the phone's digits", async () => {
    await openHelp(b);
    expect(await textOf(b, '[role="dialog"]')).toContain(
      "Quorivo VESKA login details are provided by the centre. Contact us to learn more about classes and enrolment.",
    );
    const { email, phone } = settings.centreContact;
    expect(await helpLinks(b)).toEqual([
      { text: `Email\n${email}`, href: `mailto:${email}` },
      { text: `Phone\n${phone}`, href: `tel:+1${phone.replace(/\D/g, "")}` },
    ]);
    expect((await helpLinks(b))[1]!.href).toMatch(/^tel:\+1\d{10}$/);
    await closeHelp(b);
    expect(await isShown(b, "button=Need help?")).toBe(true);
  });

  it("a wrong code shows its text; Back to sign in keeps username and password and clears the error", async () => {
    const before = sequenceOf(student.username);
    await signIn(b, student.username, student.password);
    expect(await hasText(b, "Check your email")).toBe(true);
    expect(await hasText(b, "A verification code was sent to your admin email.")).toBe(true);
    expect(await isShown(b, "button=Need help?")).toBe(false);

    await enterCode(b, wrongCode(codeFor(student.username, before)));
    // No row of its own: the service's long message, as the service words it.
    expect(await errorLine(b)).toBe(errors.codeIncorrect().longMessage);
    expect(await isShown(b, "#code")).toBe(true);
    expect(await currentPath(b)).toBe("/sign-in");

    await backToSignIn(b);
    expect(await fieldValues(b)).toEqual({ username: student.username, password: student.password });
    expect(await hasErrorLine(b)).toBe(false);
  });

  it("the student signs in with password and e-mail code, lands on /, sees no Admin, and signs out to /sign-in", async () => {
    await signInFully(b, student.username, student.password);
    expect(await currentPath(b)).toBe("/");
    expect(await sidebarItems(b)).toEqual(["Dashboard", "Listening", "Flash", "Progress", "Updates", "Settings"]);
    await eventually(async () => (await textOf(b, "aside")).includes(student.firstName), "the user's name in the menu");

    await signOut(b);
    await waitForPath(b, "/sign-in");
    await waitForSignInPage(b);
    expect(await fieldValues(b)).toEqual({ username: "", password: "" });
    // Signed out for real: a guarded address goes back to the sign-in page.
    await openPage(b, "/progress");
    await waitForSignInPage(b);
    expect(await currentPath(b)).toBe("/sign-in");
  });

  it("the administrator signs in after a sign-out on the same page and sees Admin between Updates and Settings", async () => {
    await signInFully(b, student.username, student.password);
    await signOut(b);
    await waitForSignInPage(b);

    await signInFully(b, admin.username, admin.password);
    await eventually(async () => (await sidebarItems(b)).includes("Admin"), "the Admin entry");
    expect(await sidebarItems(b)).toEqual(["Dashboard", "Listening", "Flash", "Progress", "Updates", "Admin", "Settings"]);
    await (await b.$("button=Admin")).click();
    await waitForPath(b, "/admin");
    await signOut(b);
    await waitForPath(b, "/sign-in");
  });

  it("the native log holds the start-up lines and no password, code or token", async () => {
    await signInFully(b, student.username, student.password);
    const header = await invokeFromPage(b, "plugin:clerk|get_client_authorization_header");
    const token = (header as { ok: true; value: { authorization: string | null } }).value.authorization;
    expect(token).toBeTruthy();
    await signOut(b);
    await waitForSignInPage(b);

    const log = app.logFile();
    expect(log).toContain("[App] Bootstrap started");
    expect(log).toContain("[Clerk] Initialization succeeded");
    expect(codesSent.size).toBeGreaterThan(0);
    const secrets = [student.password, admin.password, "abacus-student-2", ...codesSent, token!];
    for (const text of [log, app.output()]) {
      for (const secret of secrets) expect(text.includes(secret), `a secret in the log: ${secret.slice(0, 4)}...`).toBe(false);
      // No session token of any kind (a signed JWT starts with a base64url JSON header).
      expect(text).not.toMatch(/eyJ[\w-]{8,}\.[\w-]{8,}\./);
    }
  });
});

describe("across restarts", () => {
  it("keeps the user signed in when a keyring is available, with the token nowhere in clear", async () => {
    const first = await launch();
    await waitForSignInPage(first.browser);
    await signInFully(first.browser, student.username, student.password);
    const header = await invokeFromPage(first.browser, "plugin:clerk|get_client_authorization_header");
    const token = (header as { ok: true; value: { authorization: string } }).value.authorization;
    // The store's marker says the keyring holds a copy: written once the keyring has taken it.
    await eventually(() => existsSync(storeFile(first)) && readFileSync(storeFile(first), "utf8").includes("keyring"), "the keyring marker");
    await first.stop();
    expect(filesUnder(first.dataHome)).not.toContain(token);

    const second = await launch({ dataHome: first.dataHome });
    await waitForSignedInLayout(second.browser);
    expect(await currentPath(second.browser)).toBe("/");
    expect(await isShown(second.browser, "#identifier")).toBe(false);
    await eventually(async () => (await textOf(second.browser, "aside")).includes(student.firstName), "the user's name");
    // After signing out, the next start asks again.
    await signOut(second.browser);
    await waitForSignInPage(second.browser);
    await second.stop();

    const third = await launch({ dataHome: first.dataHome });
    await waitForSignInPage(third.browser);
    expect(await currentPath(third.browser)).toBe("/sign-in");
  });

  it("signs in without a keyring, keeps the sign-in in memory only, and asks again after a restart", async () => {
    const first = await launch({ env: NO_KEYRING });
    await waitForSignInPage(first.browser);
    await signInFully(first.browser, student.username, student.password);
    const header = await invokeFromPage(first.browser, "plugin:clerk|get_client_authorization_header");
    const token = (header as { ok: true; value: { authorization: string } }).value.authorization;
    expect(token).toBeTruthy();
    const warning = await eventually(
      () => first.logFile().split("\n").find((l) => l.includes("System keyring unavailable")),
      "the keyring warning",
    );
    expect(warning).toContain("must be repeated next time");
    await first.stop();
    expect(filesUnder(first.dataHome)).not.toContain(token);
    expect(first.logFile()).not.toContain(token);

    const second = await launch({ dataHome: first.dataHome, env: NO_KEYRING });
    await waitForSignInPage(second.browser);
    expect(await currentPath(second.browser)).toBe("/sign-in");
  });

  it("asks for sign-in again when the keyring that held the sign-in cannot be reached", async () => {
    const first = await launch();
    await waitForSignInPage(first.browser);
    await signInFully(first.browser, student.username, student.password);
    await eventually(() => existsSync(storeFile(first)) && readFileSync(storeFile(first), "utf8").includes("keyring"), "the keyring marker");
    await first.stop();

    const second = await launch({ dataHome: first.dataHome, env: NO_KEYRING });
    await waitForSignInPage(second.browser);
    expect(await currentPath(second.browser)).toBe("/sign-in");
  });
});

describe("start-up failures", () => {
  // Nothing in a real environment makes the host's `initialize` fail while the app keeps starting, so
  // the host takes this fault from the environment when (and only when) it runs under automation.
  it("a failing initialize on the host ends in the error screen with its text", async () => {
    const text = "Failed to load the sign-in client state";
    const app = await launch({ env: { QUORIVO_E2E_AUTH_INITIALIZE_FAILURE: text } });
    const screen = await errorScreen(app.browser);
    expect(screen).toEqual({ heading: "Quorivo could not start", detail: text });
    const log = await eventually(() => (app.logFile().includes("[App] Render failed") ? app.logFile() : ""), "the failure lines");
    expect(log).toContain(`[Clerk] Initialization failed\nError: ${text}`);
    expect(log.indexOf("[Clerk] Initialization failed")).toBeLessThan(log.indexOf("[App] Render failed"));
  });

  it("a service that accepts connections but never answers ends in the error screen after 30 seconds", async () => {
    service.setHang(true);
    try {
      const app = await launch();
      const b = app.browser;
      // The start-up spinner stands until the time-out.
      await eventually(() => isShown(b, '[role="status"][aria-label="Loading"]'), "the start-up spinner");
      expect(await isShown(b, "#identifier")).toBe(false);
      const screen = await errorScreen(b, 60_000);
      expect(screen).toEqual({ heading: "Quorivo could not start", detail: "Clerk initialization timed out after 30 seconds" });

      const log = await eventually(() => (app.logFile().includes("[App] Render failed") ? app.logFile() : ""), "the failure lines");
      const started = log.indexOf("[App] Bootstrap started");
      const failed = log.indexOf("[Clerk] Initialization failed\nError: Clerk initialization timed out after 30 seconds");
      const report = log.indexOf("[App] Render failed\nError: Clerk initialization timed out after 30 seconds");
      expect(started).toBeGreaterThanOrEqual(0);
      expect(failed).toBeGreaterThan(started);
      expect(report).toBeGreaterThan(failed);
      expect(log).not.toContain("[Clerk] Initialization succeeded");

      // Once the service answers again, "Reload app" starts the app afresh.
      service.setHang(false);
      await (await b.$("button=Reload app")).click();
      await waitForSignInPage(b);
      await eventually(() => app.logFile().includes("[Clerk] Initialization succeeded"), "the success line after the reload");
    } finally {
      service.setHang(false);
    }
  });
});
