// Dashboard, onboarding, progress page and session review in the real app, signed in against the local
// authentication service: the first visit's onboarding, which a restart does not bring back; sessions made
// through the database's own functions showing on the dashboard and the progress page; a review with its
// answers; a deletion that takes the row and the review with it.
// Set QUORIVO_SHOTS to a folder to keep screenshots for a person to look at.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { RunningAuthService } from "../devservices/auth/service";
import type { FinishedSession, SessionRecord } from "../frontend/db/records";
import {
  currentPath,
  hasText,
  onboardingShown,
  openPage,
  textOf,
  waitForPath,
  waitForSignedInLayout,
  waitForSignInPage,
} from "./support/actions";
import { eventually, removeDataHome, startApp, type Browser, type RunningApp } from "./support/app";
import { callHook, queryInPage, waitForHook } from "./support/automation";
import { PORT_WAIT_MS, startLocalAuth } from "./support/backend";
import { screenshotIfAsked } from "./support/screenshot";
import { seededAccount, signInWithCode } from "./support/signin";

const student = seededAccount("student");
const DAY = 86_400_000;

let service: RunningAuthService;
let app: RunningApp;
let b: Browser;

/** Password and e-mail code, ending on "/" with the layout shown; the onboarding is left as it is. */
async function signInStudent(): Promise<void> {
  await signInWithCode(b, service, student, { skipOnboarding: false });
  await waitForHook(b);
}

async function click(selector: string): Promise<void> {
  const el = await b.$(selector);
  await el.waitForClickable({ timeout: 20_000 });
  await el.click();
}

const button = (text: string) => `//button[normalize-space()="${text}"]`;

const screenshot = (name: string) => screenshotIfAsked(b, name);

/** The dashboard's tiles as label: value, once no value reads "..." any more. */
async function dashboardTiles(): Promise<Record<string, string>> {
  return eventually(async () => {
    const tiles = await b.execute(() =>
      Array.from(document.querySelectorAll<HTMLElement>('[data-testid="dashboard-stat"]'), (t) => [
        t.querySelectorAll("p")[0]?.textContent ?? "",
        t.querySelector("span")?.textContent ?? "",
      ]),
    );
    return tiles.length === 4 && tiles.every(([, v]) => v !== "...") ? Object.fromEntries(tiles) : null;
  }, "the dashboard's figures");
}

/** The progress page's headline tiles as label: value. */
function headline(): Promise<Record<string, string>> {
  return b.execute(() =>
    Object.fromEntries(
      Array.from(document.querySelectorAll<HTMLElement>('[data-testid="progress-stat"]'), (t) => [
        t.querySelector("p")?.textContent ?? "",
        t.querySelector("span")?.textContent ?? "",
      ]),
    ),
  );
}

function rowCount(): Promise<number> {
  return b.execute(() => document.querySelectorAll('[data-testid="session-row"]').length);
}

async function chooseRange(range: string, sessions: string): Promise<void> {
  await click(`//button[@role="tab" and normalize-space()="${range}"]`);
  await eventually(async () => (await headline()).Sessions === sessions, `${sessions} sessions under ${range}`);
}

function session(finishedAt: number, practiceType: "Listening" | "Flash", results: [number[], number][]): FinishedSession {
  return {
    settings: { mode: "Structured", level: "Foundation", practiceType, numQuestions: 2, speed: "Normal" },
    results: results.map(([question, userAnswer], i) => {
      const correctAnswer = question.reduce((a, c) => a + c, 0);
      return { question, userAnswer, correctAnswer, correct: userAnswer === correctAnswer, round: 1 + (i % 2) };
    }),
    total: results.length + 1,
    startedAt: finishedAt - 95_000,
    finishedAt,
    durationMs: 95_000,
    endedEarly: false,
  };
}

beforeAll(async () => {
  // Other files use the same port: wait while one of them holds it.
  service = await startLocalAuth({ log: () => {} });
  app = await startApp();
  b = app.browser;
}, PORT_WAIT_MS + 120_000);

afterAll(async () => {
  await app?.stop();
  if (app) removeDataHome(app.dataHome);
  await service?.close();
});

describe("progress and review", () => {
  it("a first visit shows the onboarding over the layout; Get Started records it and a restart does not show it again", async () => {
    await waitForSignInPage(b);
    await signInStudent();
    await eventually(() => onboardingShown(b), "the onboarding dialog");
    expect(await hasText(b, "Welcome to Quorivo VESKA!")).toBe(true);
    await screenshot("dashboard-onboarding");
    for (let i = 0; i < 3; i++) await click(`//div[@role="dialog"]${button("Next")}`);
    expect(await hasText(b, "You're ready to start practicing! You can revisit this onboarding anytime in Settings.")).toBe(true);
    await click(`//div[@role="dialog"]${button("Get Started")}`);
    await eventually(async () => !(await onboardingShown(b)), "the dialog to close");
    const stored = await queryInPage<{ value: string }>(b, "SELECT value FROM user_settings WHERE key = 'onboarding_completed'");
    expect(stored).toEqual([{ value: "true" }]);

    const dataHome = app.dataHome;
    await app.stop();
    app = await startApp({ dataHome });
    b = app.browser;
    // The keyring may keep the sign-in; without one the student signs in again.
    await eventually(async () => (await hasText(b, "Ready to train your brain today?")) || (await b.$("#identifier").isExisting()), "a page");
    if (await b.$("#identifier").isExisting()) await signInStudent();
    await waitForHook(b);
    expect(await dashboardTiles()).toEqual({ Streak: "0 days", Listening: "--", Flash: "--", Sessions: "0" });
    expect(await onboardingShown(b)).toBe(false);
    await screenshot("dashboard-empty");

    await click('//aside//nav//button[normalize-space()="Progress"]');
    await eventually(() => hasText(b, "Start a session"), "the empty state");
    await screenshot("progress-empty");
  });

  it("sessions made before the visit show on the dashboard, on the progress page by range, and in their review; a deleted one is gone", async () => {
    const now = Date.now();
    const make = (s: FinishedSession) => callHook<SessionRecord>(b, "saveSession", s);
    const today = await make(session(now - 60_000, "Listening", [[[7, -2, 15], 20], [[7, -2, 15], 21], [[12, 30], 42]]));
    await make(session(now - 3 * DAY, "Flash", [[[5, 5], 10]]));
    await make(session(now - 10 * DAY, "Listening", [[[3, 4], 7]]));
    await make(session(now - 40 * DAY, "Flash", [[[1, 1], 3]]));

    await openPage(b, "/");
    await waitForSignedInLayout(b);
    expect(await dashboardTiles()).toEqual({ Streak: "1 day", Listening: "75%", Flash: "100%", Sessions: "3" });
    await screenshot("dashboard");

    await click(button("View all"));
    await waitForPath(b, "/progress");
    await eventually(async () => (await headline()).Sessions === "3", "the 30-day figures");
    expect(await headline()).toEqual({ Streak: "1d", Accuracy: "80%", Answered: "5", Sessions: "3" });
    await chooseRange("7D", "2");
    await chooseRange("All", "4");
    expect(await rowCount()).toBe(4);
    await screenshot("progress");
    await b.execute(() => document.querySelector('[data-testid="session-row"]')?.scrollIntoView());
    await screenshot("progress-recent");

    await click(`(//*[@data-testid="session-row"])[1]/button[1]`);
    await waitForPath(b, `/progress/session/${today.id}`);
    await eventually(() => hasText(b, "Practice Complete"), "the review");
    expect(await textOf(b, "main")).toContain("2 of 3 answered correctly");
    const boxes = await b.execute(() =>
      Array.from(document.querySelectorAll<HTMLElement>('[data-testid="review-answer"]'), (el) => el.innerText.replace(/\s+/g, " ").trim()),
    );
    expect(boxes).toEqual([
      "Question 1 Correct 7, -2, 15 Your answer 20 Answer 20",
      "Question 2 Missed 7, -2, 15 Your answer 21 Answer 20",
      "Question 3 Correct 12, 30 Your answer 42 Answer 42",
    ]);
    await screenshot("review");

    await b.back();
    await waitForPath(b, "/progress");
    await eventually(async () => (await rowCount()) === 3, "the rows of 30 days");
    await click(`(//*[@data-testid="session-row"])[1]//button[@aria-label="Delete session"]`);
    await eventually(async () => (await headline()).Sessions === "2", "the figures without the deleted session");
    expect(await rowCount()).toBe(2);
    expect(await currentPath(b)).toBe("/progress");

    await openPage(b, `/progress/session/${today.id}`);
    await eventually(() => hasText(b, "Session not found"), "the review of the deleted session");
    expect(await textOf(b, "main")).toContain("This practice session is no longer available.");
  });
});
