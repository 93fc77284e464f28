// The updates and administration pages in the real app against the local authentication service and
// the local backend: what students read, what administrators publish, refusals and failures.
// Both services sit on fixed ports; the helpers wait while another file holds them.
import { chmodSync, mkdirSync, readFileSync, writeFileSync, existsSync } from "node:fs";
import path from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { RunningAuthService } from "../devservices/auth/service";
import { SEED } from "../devservices/backend/seed";
import {
  currentPath,
  hasText,
  isShown,
  openPage,
  signOut,
  waitForPath,
  waitForSignInPage,
} from "./support/actions";
import { eventually, freshDataHome, removeDataHome, startApp, type Browser, type RunningApp } from "./support/app";
import { PORT_WAIT_MS, startLocalAuth, startLocalBackend, type LocalBackend } from "./support/backend";
import { seededAccount, signInWithCode } from "./support/signin";

const student = seededAccount("student");
const admin = seededAccount("admin");

const published = (kind: "posts") => SEED[kind].filter((p) => p.status === "Published");
const drafts = SEED.posts.filter((p) => p.status === "Draft");

let auth: RunningAuthService;
let backend: LocalBackend;
let app: RunningApp;
let b: Browser;
let backendDir: string;
let opened: string; // where the stand-in for the system's browser writes each address it is given

/** The system's handler for web links, for this app only: a desktop entry that records the address. */
function installLinkRecorder(dataHome: string): { configHome: string } {
  const apps = path.join(dataHome, "applications");
  mkdirSync(apps, { recursive: true });
  opened = path.join(dataHome, "opened-links.txt");
  const script = path.join(dataHome, "record-link.sh");
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`);
  chmodSync(script, 0o755);
  writeFileSync(
    path.join(apps, "quorivo-e2e-browser.desktop"),
    `[Desktop Entry]\nType=Application\nName=Link recorder\nExec=${script} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\nNoDisplay=true\n`,
  );
  const configHome = path.join(dataHome, "config");
  mkdirSync(configHome, { recursive: true });
  const defaults = "[Default Applications]\nx-scheme-handler/https=quorivo-e2e-browser.desktop\nx-scheme-handler/http=quorivo-e2e-browser.desktop\n";
  writeFileSync(path.join(configHome, "mimeapps.list"), defaults);
  writeFileSync(path.join(apps, "mimeapps.list"), defaults);
  return { configHome };
}

beforeAll(async () => {
  auth = await startLocalAuth({ log: () => undefined });
  backendDir = freshDataHome();
  backend = await startLocalBackend({ dataDir: backendDir });
  const dataHome = freshDataHome();
  const { configHome } = installLinkRecorder(dataHome);
  app = await startApp({ dataHome, env: { XDG_CONFIG_HOME: configHome } });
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

async function signOutToSignIn(): Promise<void> {
  await signOut(b);
  await waitForPath(b, "/sign-in");
  await waitForSignInPage(b);
}

const navEntry = (title: string) => `//aside//nav//button[normalize-space(.)="${title}"]`;
const tabTrigger = (title: string) => `//button[@role="tab"][normalize-space(.)="${title}"]`;

async function goTo(entry: "Updates" | "Admin"): Promise<void> {
  await (await b.$(navEntry(entry))).click();
  await waitForPath(b, entry === "Updates" ? "/updates" : "/admin");
}

/** The card titles shown on the updates page, top to bottom, without the "Connect" card. */
async function shownTitles(): Promise<string[]> {
  return b.execute(() =>
    Array.from(document.querySelectorAll("main h3"), (h) => (h as HTMLElement).innerText.trim()).filter((t) => t !== "Connect"),
  );
}

async function updatesLoaded(): Promise<void> {
  await eventually(() => hasText(b, "Connect"), "the updates page's lists");
}

async function chooseTab(name: string): Promise<void> {
  await (await b.$(tabTrigger(name))).click();
  await eventually(async () => (await (await b.$(tabTrigger(name))).getAttribute("aria-selected")) === "true", `the ${name} tab`);
}

async function typeInto(selector: string, value: string): Promise<void> {
  const el = await b.$(selector);
  await el.waitForDisplayed();
  await el.setValue(value);
}

async function press(text: string): Promise<void> {
  const el = await b.$(`button=${text}`);
  await el.waitForClickable({ timeout: 20_000 });
  await el.click();
}

const byTitle = (rows: { title: string }[]) => rows.map((r) => r.title);
const newestFirst = <T extends { createdAt: string }>(rows: T[]) => [...rows].sort((x, y) => y.createdAt.localeCompare(x.createdAt));

describe("the updates page and the administration page", () => {
  it("the student reads the seeded updates and published posts, newest first", async () => {
    await signInWithCode(b, auth, student);
    await goTo("Updates");
    await updatesLoaded();
    expect(await shownTitles()).toEqual(byTitle(newestFirst(SEED.notifications)));
    // Line breaks of a body stay as written.
    const closed = SEED.notifications.find((n) => n.title === "Centre closed on Friday")!;
    const bodyText = await b.execute(
      (t: string) => Array.from(document.querySelectorAll("main p"), (p) => (p as HTMLElement).innerText).find((x) => x.startsWith(t)) ?? "",
      closed.body.split("\n")[0],
    );
    expect(bodyText).toBe(closed.body);

    await chooseTab("Posts");
    expect(await shownTitles()).toEqual(byTitle(newestFirst(published("posts"))));
    for (const draft of drafts) expect(await hasText(b, draft.title)).toBe(false);
  });

  it("the YouTube link goes to the system's browser and the window stays on the application", async () => {
    await b.execute(() => ((window as unknown as { __stayed: boolean }).__stayed = true));
    await (await b.$("a*=YouTube")).click();
    const handed = await eventually(() => existsSync(opened) && readFileSync(opened, "utf8").trim(), "the link handed to the system");
    expect(handed).toBe("https://www.youtube.com/@veskacentre");
    expect(await b.execute(() => [location.origin, location.pathname, (window as unknown as { __stayed?: boolean }).__stayed === true])).toEqual([
      "quorivo://localhost",
      "/updates",
      true,
    ]);
    expect(await b.getWindowHandles()).toHaveLength(1);
    expect(await hasText(b, "Updates & Social")).toBe(true);
  });

  it("the student opening /admin sees Access Denied and the backend receives no call", async () => {
    backend.clearRequests();
    await openPage(b, "/admin");
    await eventually(() => hasText(b, "Access Denied"), "the refusal screen");
    expect(await hasText(b, "You need an admin role to access this area")).toBe(true);
    await press("Back to Settings");
    await waitForPath(b, "/settings");
    expect(backend.requests()).toEqual([]);
    await signOutToSignIn();
  });

  it("the administrator sends, creates, edits, deletes and publishes", async () => {
    await signInWithCode(b, auth, admin);
    await eventually(async () => (await isShown(b, navEntry("Admin"))), "the Admin entry");
    await goTo("Admin");

    // Notifications tab: a new update.
    await typeInto("input[placeholder='Important Update']", "Exam week");
    await typeInto("textarea[placeholder='Write your push notification...']", "Exams run all week.\nBring a pencil.");
    await press("Send Notification");
    await eventually(() => hasText(b, "Notification sent!"), "the success line");

    // Create Post tab: a draft, then a published post.
    await chooseTab("Create Post");
    await typeInto("input[placeholder='Enter post title']", "Secret plans");
    await typeInto("textarea[placeholder='Draft content...']", "Not for students yet.");
    await press("Save as Draft");
    await press("Save Draft");
    await eventually(async () => (await (await b.$("input[placeholder='Enter post title']")).getValue()) === "", "the emptied form");
    await typeInto("input[placeholder='Enter post title']", "Open day");
    await typeInto("textarea[placeholder='Draft content...']", "Everyone is welcome on Saturday.");
    await press("Publish Post");
    await eventually(async () => (await (await b.$("input[placeholder='Enter post title']")).getValue()) === "", "the emptied form");

    // Manage tab: every post and update; edit one post, delete another.
    await chooseTab("Manage");
    await eventually(() => hasText(b, "Open day"), "the new post in the Manage list");
    expect(await hasText(b, "Exam week")).toBe(true);
    expect(await hasText(b, "Secret plans")).toBe(true);
    await (await b.$('button[aria-label="Edit Welcome to the VESKA Centre"]')).click();
    await eventually(() => hasText(b, "Edit Post"), "the editor");
    await typeInto("input[placeholder='Title']", "Welcome, new students");
    await press("Save");
    await eventually(() => hasText(b, "Welcome, new students"), "the edited post");
    expect(await hasText(b, "Edit Post")).toBe(false);
    await (await b.$('button[aria-label="Delete Winter competition results"]')).click();
    await eventually(async () => !(await hasText(b, "Winter competition results")), "the deleted post to go");

    // Drafts tab: publish one of the seeded drafts.
    await chooseTab("Drafts");
    await eventually(() => hasText(b, drafts[0].title), "the drafts");
    expect(await hasText(b, "Secret plans")).toBe(true);
    const draftBox = await b.$(`//div[@data-draft][.//p[normalize-space(text())="${drafts[0].title}"]]`);
    await (await draftBox.$("button=Publish")).click();
    await eventually(async () => !(await hasText(b, drafts[0].title)), "the published draft to leave the drafts");
  });

  it("a 401 from the backend signs the administrator out to /sign-in", async () => {
    backend.failNext({ status: 401, body: { detail: "Token expired" }, path: "/admin/posts" });
    // Entering Manage loads its list; the refused call signs out before the tab could be looked at.
    await (await b.$(tabTrigger("Manage"))).click();
    await waitForPath(b, "/sign-in");
    await waitForSignInPage(b);
  });

  it("the student then sees the new update and posts, and not the draft or the deleted post", async () => {
    await signInWithCode(b, auth, student);
    await goTo("Updates");
    await updatesLoaded();
    expect((await shownTitles())[0]).toBe("Exam week");
    await chooseTab("Posts");
    const titles = await shownTitles();
    expect(titles.slice(0, 2)).toEqual([drafts[0].title, "Open day"]);
    expect(titles).toContain("Welcome, new students");
    expect(titles).not.toContain("Secret plans");
    expect(titles).not.toContain("Winter competition results");
  });

  it("with the backend stopped, both tabs show their empty cards and no error card", async () => {
    await backend.close();
    await openPage(b, "/updates");
    await eventually(() => hasText(b, "No updates yet"), "the empty updates card", 60_000);
    expect(await hasText(b, "Unable to load")).toBe(false);
    await chooseTab("Posts");
    expect(await hasText(b, "No posts yet")).toBe(true);
    expect(await currentPath(b)).toBe("/updates");
  });
});
