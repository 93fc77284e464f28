// Every screen at the smallest window, and deletes that act once, in the real app: an administrator (who sees
// every route) signed in against the local authentication service and the local backend.
// Set QUORIVO_SHOTS to a folder to keep screenshots for a person to look at.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { RunningAuthService } from "../devservices/auth/service";
import { SEED } from "../devservices/backend/seed";
import type { FinishedSession, SessionRecord } from "../frontend/db/records";
import { hasText, openPage, textOf, waitForPath, waitForSignedInLayout, waitForSignInPage } from "./support/actions";
import { eventually, freshDataHome, removeDataHome, startApp, type Browser, type RunningApp } from "./support/app";
import { callHook, queryInPage, waitForHook } from "./support/automation";
import { PORT_WAIT_MS, startLocalAuth, startLocalBackend, type LocalBackend } from "./support/backend";
import { screenshotIfAsked } from "./support/screenshot";
import { seededAccount, signInWithCode } from "./support/signin";

const admin = seededAccount("admin");
const DAY = 86_400_000;

let auth: RunningAuthService;
let backend: LocalBackend;
let backendDir: string;
let app: RunningApp;
let b: Browser;

beforeAll(async () => {
  auth = await startLocalAuth({ log: () => undefined });
  backendDir = freshDataHome();
  backend = await startLocalBackend({ dataDir: backendDir });
  app = await startApp();
  b = app.browser;
  await waitForSignInPage(b, 60_000);
}, PORT_WAIT_MS + 120_000);

afterAll(async () => {
  await app?.stop();
  if (app) removeDataHome(app.dataHome);
  await backend?.stop().catch(() => undefined);
  if (backendDir) removeDataHome(backendDir);
  await auth?.close();
});

const screenshot = (name: string) => screenshotIfAsked(b, name);
const tab = (name: string) => `//button[@role="tab" and normalize-space()="${name}"]`;

async function click(selector: string): Promise<void> {
  const el = await b.$(selector);
  await el.waitForClickable({ timeout: 20_000 });
  await el.click();
}

async function chooseTab(name: string): Promise<void> {
  await click(tab(name));
  await eventually(async () => (await (await b.$(tab(name))).getAttribute("aria-selected")) === "true", `the ${name} tab`);
}

/** The window made as small as it goes: the host holds it at its minimum inner size. */
async function smallestWindow(): Promise<void> {
  await b.setWindowRect(null, null, 500, 400);
  await eventually(async () => {
    const [w, h] = await b.execute(() => [window.innerWidth, window.innerHeight]);
    return w === 900 && h === 600;
  }, "the window at 900 x 600");
}

/**
 * What does not fit: a content column (or the page) wider than its box, so that it would scroll sideways, and
 * every control that lies, even partly, left or right of the window.
 */
async function misfits(): Promise<string[]> {
  // Measured after the next frame, once whatever the last load changed has been laid out.
  return b.executeAsync((done: (found: string[]) => void) => {
    requestAnimationFrame(() =>
      requestAnimationFrame(() => {
        const found: string[] = [];
        const width = window.innerWidth;
        const wide = (what: string, el: Element | null) => {
          if (el && el.scrollWidth > el.clientWidth) found.push(`${what} is ${el.scrollWidth} px wide in ${el.clientWidth} px`);
        };
        wide("the page", document.documentElement);
        const viewport = document.querySelector("main [data-radix-scroll-area-viewport]");
        wide("the content column's scroll area", viewport);
        wide("the content column", viewport?.firstElementChild?.firstElementChild ?? null);
        for (const el of document.querySelectorAll<HTMLElement>("button, a[href], input, select, textarea, [role='tab']")) {
          const r = el.getBoundingClientRect();
          if (r.width === 0 && r.height === 0) continue;
          if (r.left < -0.5 || r.right > width + 0.5) {
            const name = el.getAttribute("aria-label") || el.innerText.trim() || el.tagName;
            found.push(`"${name}" spans ${Math.round(r.left)} to ${Math.round(r.right)} of ${width}`);
          }
        }
        done(found);
      }),
    );
  });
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

function session(finishedAt: number, practiceType: "Listening" | "Flash", answers: number): FinishedSession {
  return {
    settings: { mode: "Custom", practiceType, digits: 3, rows: [5], formula: "None", subtraction: false, numQuestions: answers, speed: "Fast" },
    results: Array.from({ length: answers }, (_, i) => ({
      question: [100 + i, 200, 300],
      userAnswer: 600 + i,
      correctAnswer: 600 + i,
      correct: i % 3 !== 0,
      round: 1,
    })),
    total: answers,
    startedAt: finishedAt - 60_000,
    finishedAt,
    durationMs: 60_000,
    endedEarly: answers % 2 === 0,
  };
}

/** The stored sessions' ids, newest first: the order of Recent Sessions. */
const storedSessionIds = async () =>
  (await queryInPage<{ id: number }>(b, "SELECT id FROM practice_sessions ORDER BY finished_at DESC")).map((r) => r.id);

/** Delete buttons of a list, and whether any of them is disabled (a delete or a load of the list still runs). */
async function deleteButtons(selector: string): Promise<{ count: number; anyDisabled: boolean }> {
  return b.execute((s: string) => {
    const all = Array.from(document.querySelectorAll<HTMLButtonElement>(s));
    return { count: all.length, anyDisabled: all.some((x) => x.disabled) };
  }, selector);
}

/** The centre of the first match in the window's coordinates, scrolled into view first. */
async function centreOf(selector: string): Promise<{ x: number; y: number }> {
  return b.execute((s: string) => {
    const el = document.querySelector<HTMLElement>(s)!;
    el.scrollIntoView({ block: "center" });
    const r = el.getBoundingClientRect();
    return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };
  }, selector);
}

/** Two real clicks at one spot, about 150 ms apart, the pointer not moving between them. */
async function doubleClickAt({ x, y }: { x: number; y: number }): Promise<void> {
  await b
    .action("pointer", { parameters: { pointerType: "mouse" } })
    .move({ x, y, origin: "viewport" })
    .down()
    .up()
    .pause(150)
    .down()
    .up()
    .perform();
}

async function clickAt({ x, y }: { x: number; y: number }): Promise<void> {
  await b.action("pointer", { parameters: { pointerType: "mouse" } }).move({ x, y, origin: "viewport" }).down().up().perform();
}

/**
 * The pointer goes away, rests longer than the desktop's double-click time (GTK's is 400 ms), comes back and
 * clicks: a fresh press, which the browser does not count as the second click of a double-click.
 */
async function clickAfterMovingAway(away: { x: number; y: number }, spot: { x: number; y: number }): Promise<void> {
  await b
    .action("pointer", { parameters: { pointerType: "mouse" } })
    .move({ x: away.x, y: away.y, origin: "viewport" })
    .pause(600)
    .move({ x: spot.x, y: spot.y, origin: "viewport" })
    .down()
    .up()
    .perform();
}

describe("the smallest window", () => {
  it("the sign-in page fits 900 x 600", async () => {
    await smallestWindow();
    expect(await misfits()).toEqual([]);
  });

  it("every route fits 900 x 600 with the sidebar expanded, Progress empty and with sessions", async () => {
    await signInWithCode(b, auth, admin);
    await waitForHook(b);
    expect(await b.execute(() => document.querySelector("aside")!.getBoundingClientRect().width)).toBe(240);

    const visit = async (path: string, ready: () => Promise<boolean>, what: string) => {
      await openPage(b, path);
      await waitForSignedInLayout(b);
      await eventually(ready, what);
      expect({ path, what, misfits: await misfits() }).toEqual({ path, what, misfits: [] });
    };
    const progressWith = (sessions: string) => async () => (await headline()).Sessions === sessions;

    await visit("/progress", () => hasText(b, "Start a session"), "Progress, empty");
    await screenshot("min-window-progress-empty");

    // A month of sessions: a bar and a label in every column of the chart, and a full Recent Sessions list.
    const now = Date.now();
    let last: SessionRecord | undefined;
    for (let day = 0; day < 14; day++) last = await callHook<SessionRecord>(b, "saveSession", session(now - day * 2 * DAY - 60_000, day % 2 ? "Flash" : "Listening", 3 + day));
    await visit("/progress", progressWith("14"), "Progress, with sessions");
    await screenshot("min-window-progress");
    await b.execute(() => document.querySelector('[data-testid="session-row"]')?.scrollIntoView({ block: "center" }));
    await screenshot("min-window-progress-recent");
    await chooseTab("All");
    expect(await misfits()).toEqual([]);
    await chooseTab("7D");
    expect(await misfits()).toEqual([]);

    await visit("/", async () => (await textOf(b, "main h1")).startsWith("Welcome back"), "the dashboard");
    await visit("/listening", () => hasText(b, "Listening Practice"), "Listening");
    await visit("/flash", () => hasText(b, "Flash Practice"), "Flash");
    await visit(`/progress/session/${last!.id}`, () => hasText(b, "Practice Exited Early"), "a session's review");
    await visit("/updates", () => hasText(b, SEED.notifications[0]!.title), "Updates");
    await visit("/structure", () => hasText(b, "Structure"), "Structure");
    await visit("/settings", () => hasText(b, "Settings"), "Settings");
    await visit("/contact", () => hasText(b, "Contact"), "Contact");
    await visit("/terms", () => hasText(b, "Terms of Service"), "Terms");
    await visit("/privacy", () => hasText(b, "Privacy Policy"), "Privacy");
    await visit("/admin", () => hasText(b, "Broadcast Notification"), "Admin, Notifications");
    await screenshot("min-window-admin");
    for (const [name, ready] of [
      ["Create Post", "Compose New Post"],
      ["Manage", SEED.posts[0]!.title],
      ["Drafts", SEED.posts.find((p) => p.status === "Draft")!.title],
    ] as const) {
      await chooseTab(name);
      await eventually(() => hasText(b, ready), `the ${name} tab`);
      expect({ name, misfits: await misfits() }).toEqual({ name, misfits: [] });
    }
    await chooseTab("Manage");
    await screenshot("min-window-admin-manage");
  });
});

describe("focus", () => {
  it("every control reached with Tab shows a focus indicator: its ring or the default outline", async () => {
    for (const path of ["/settings", "/progress"]) {
      await openPage(b, path);
      await waitForSignedInLayout(b);
      const seen: string[] = [];
      for (let i = 0; i < 30; i++) {
        await b.keys("Tab");
        const read = () =>
          b.execute(() => {
            const el = document.activeElement as HTMLElement;
            const style = getComputedStyle(el);
            return {
              name: `${el.tagName} ${el.getAttribute("aria-label") ?? el.innerText.trim().slice(0, 30)}`,
              outline: style.outlineStyle !== "none" && style.outlineWidth !== "0px",
              ring: style.boxShadow !== "none",
            };
          });
        // A ring may fade in over a short transition: wait for it, within a bound, rather than read it at once.
        let look = await read();
        const deadline = Date.now() + 2_000;
        while (!(look.outline || look.ring) && !look.name.startsWith("BODY") && Date.now() < deadline) look = await read();
        if (look.name.startsWith("BODY")) continue;
        seen.push(look.name);
        expect({ path, ...look, shown: look.outline || look.ring }).toMatchObject({ path, name: look.name, shown: true });
      }
      expect(seen.length).toBeGreaterThan(5);
    }
  });
});

describe("one press deletes one thing", () => {
  const progressDelete = '[data-testid="session-row"] button[aria-label="Delete session"]';

  async function progressSettled(rows: number): Promise<void> {
    await eventually(async () => {
      const state = await deleteButtons(progressDelete);
      return state.count === rows && !state.anyDisabled;
    }, `${rows} rows with their delete buttons ready`);
  }

  it("on Progress, a double-click on a session's delete deletes that session only", async () => {
    await openPage(b, "/progress");
    await waitForSignedInLayout(b);
    await eventually(async () => (await headline()).Sessions !== "0", "the figures");
    await chooseTab("All");
    await progressSettled(10);
    const before = await storedSessionIds();

    await doubleClickAt(await centreOf(progressDelete));
    await progressSettled(10);
    expect(await storedSessionIds()).toEqual(before.slice(1));
  });

  it("on Progress, a row that moved up under a still pointer takes no press until the pointer moves", async () => {
    await progressSettled(10);
    const before = await storedSessionIds();
    const spot = await centreOf(progressDelete);
    // Away from where the last test's double-click left the pointer, and back.
    await clickAfterMovingAway({ x: spot.x - 60, y: spot.y - 60 }, spot);
    await eventually(async () => (await storedSessionIds()).length === before.length - 1, "the first delete");
    await progressSettled(10);
    // The next row now lies under the pointer; pressing again without moving does nothing.
    await clickAt(spot);
    await progressSettled(10);
    expect(await storedSessionIds()).toHaveLength(before.length - 1);

    await clickAfterMovingAway({ x: spot.x - 60, y: spot.y }, spot);
    await eventually(async () => (await storedSessionIds()).length === before.length - 2, "the second delete");
    expect(await storedSessionIds()).toEqual(before.slice(2));
  });

  it("on the administration page, a double-click deletes one row of Manage and one draft of Drafts", async () => {
    await openPage(b, "/admin");
    await waitForPath(b, "/admin");
    await waitForSignedInLayout(b);
    await chooseTab("Manage");
    const manageDelete = 'main [data-row] button[aria-label^="Delete "]';
    await eventually(async () => (await deleteButtons(manageDelete)).count > 2, "the Manage list");
    const rowsBefore = (await deleteButtons(manageDelete)).count;
    backend.clearRequests();
    await doubleClickAt(await centreOf(manageDelete));
    await eventually(async () => {
      const state = await deleteButtons(manageDelete);
      return state.count === rowsBefore - 1 && !state.anyDisabled && !(await hasText(b, "Loading..."));
    }, "the Manage list without one row");
    expect(backend.requests().filter((r) => r.method === "DELETE")).toHaveLength(1);

    await chooseTab("Drafts");
    const draftDelete = "main [data-draft] button:last-child";
    const drafts = SEED.posts.filter((p) => p.status === "Draft").length;
    await eventually(async () => (await deleteButtons(draftDelete)).count === drafts, "the drafts");
    backend.clearRequests();
    await doubleClickAt(await centreOf(draftDelete));
    await eventually(async () => {
      const state = await deleteButtons(draftDelete);
      return state.count === drafts - 1 && !state.anyDisabled && !(await hasText(b, "Loading drafts..."));
    }, "the drafts without one");
    expect(backend.requests().filter((r) => r.method === "DELETE")).toHaveLength(1);
  });
});
