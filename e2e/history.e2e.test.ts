// The practice history kept safe in the real app: a page left in the middle of an open or a save never
// leaves the next page waiting, a store without its chunk count is kept and reported, a kill during a
// reset leaves the settings table whole, and a save or a setting that storage refuses is told.
import { createHash } from "node:crypto";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import type { RunningAuthService } from "../devservices/auth/service";
import type { FinishedSession } from "../frontend/db/records";
import {
  APP_ORIGIN,
  chooseOption,
  clickButton,
  hasText,
  isShown,
  openFromSidebar,
  textOf,
  waitForSignedInLayout,
} from "./support/actions";
import { appPids, eventually, removeDataHome, startApp, type Browser, type RunningApp } from "./support/app";
import { callHook, queryInPage, waitForHook } from "./support/automation";
import { PORT_WAIT_MS, startLocalAuth } from "./support/backend";
import { screenshotIfAsked } from "./support/screenshot";
import { seededAccount, signInWithCode } from "./support/signin";

const running: RunningApp[] = [];
const homes = new Set<string>();

async function start(dataHome?: string): Promise<RunningApp> {
  const app = await startApp(dataHome ? { dataHome } : {});
  running.push(app);
  homes.add(app.dataHome);
  await waitForHook(app.browser);
  return app;
}

async function stop(app: RunningApp): Promise<void> {
  running.splice(running.indexOf(app), 1);
  await app.stop();
}

afterAll(async () => {
  for (const app of running.splice(0)) await app.stop();
  for (const home of homes) removeDataHome(home);
});

const SETTING_KEYS = [
  "flash_level",
  "flash_questions",
  "flash_speed",
  "listening_level",
  "listening_questions",
  "listening_speed",
  "listening_subtraction",
  "listening_warning",
  "notifications_enabled",
  "onboarding_completed",
  "theme",
];

async function storedKeys(b: Browser): Promise<string[]> {
  return (await queryInPage<{ key: string }>(b, "SELECT key FROM user_settings ORDER BY key")).map((r) => r.key);
}

function session(n: number, answers: number): FinishedSession {
  return {
    settings: { mode: "Structured", level: "Foundation", practiceType: "Flash", numQuestions: 2, speed: "Normal" },
    results: Array.from({ length: answers }, (_, p) => ({
      question: [n, p, 12, 34, 56],
      userAnswer: n * 1000 + p,
      correctAnswer: n * 1000 + p,
      correct: true,
      round: 1,
    })),
    total: answers,
    startedAt: 1_780_000_000_000 + n,
    finishedAt: 1_780_000_060_000 + n,
    durationMs: 60_000,
    endedEarly: false,
  };
}

/** Every record of the page's IndexedDB store, read without the app's code: meta values and chunk digests. */
async function rawStore(b: Browser): Promise<{ meta: Record<string, unknown>; chunks: [number, string][] }> {
  const raw = (await b.executeAsync((done: (r: unknown) => void) => {
    const req = indexedDB.open("veska-desktop-db");
    req.onerror = () => done({ error: String(req.error) });
    req.onsuccess = () => {
      const idb = req.result;
      const tx = idb.transaction(["meta", "chunks"], "readonly");
      const metaKeys = tx.objectStore("meta").getAllKeys();
      const metaValues = tx.objectStore("meta").getAll();
      const keys = tx.objectStore("chunks").getAllKeys();
      const values = tx.objectStore("chunks").getAll();
      tx.oncomplete = () => {
        idb.close();
        const chunks = (values.result as Uint8Array[]).map((v) => {
          const bytes = new Uint8Array(v.buffer, v.byteOffset, v.byteLength);
          let text = "";
          for (let i = 0; i < bytes.length; i += 8192) text += String.fromCharCode(...bytes.subarray(i, i + 8192));
          return text;
        });
        done({ metaKeys: metaKeys.result, metaValues: metaValues.result, keys: keys.result, chunks });
      };
      tx.onerror = () => done({ error: String(tx.error) });
    };
  })) as { error?: string; metaKeys: string[]; metaValues: unknown[]; keys: number[]; chunks: string[] };
  if (raw.error) throw new Error(`reading IndexedDB failed: ${raw.error}`);
  return {
    meta: Object.fromEntries(raw.metaKeys.map((k, i) => [k, raw.metaValues[i]])),
    chunks: raw.keys.map((k, i) => [k, createHash("sha256").update(raw.chunks[i]!, "latin1").digest("hex")]),
  };
}

/**
 * From now on the page's next `count` IndexedDB writes end the way the browser ends a write it has no
 * room for: the transaction aborts with a QuotaExceededError as its error. Only a WebDriver session can
 * do this, and the abort is IndexedDB's own, so nothing of those writes is stored.
 */
async function refuseWrites(b: Browser, count: number): Promise<void> {
  await b.execute((n: number) => {
    const w = window as unknown as { __refusals: number; __refusing?: boolean };
    w.__refusals = n;
    if (w.__refusing) return;
    w.__refusing = true;
    const original = IDBDatabase.prototype.transaction;
    IDBDatabase.prototype.transaction = function (this: IDBDatabase, ...args: Parameters<IDBDatabase["transaction"]>) {
      const tx = original.apply(this, args);
      if (args[1] === "readwrite" && w.__refusals > 0) {
        w.__refusals -= 1;
        const quota = new DOMException("The quota has been exceeded.", "QuotaExceededError");
        Object.defineProperty(tx, "error", { get: () => quota });
        // Once the writer has queued its requests, as a commit refused for space ends it.
        queueMicrotask(() => tx.abort());
      }
      return tx;
    } as IDBDatabase["transaction"];
  }, count);
}

// A mark on the current document: gone once another document has replaced it.
async function markPage(b: Browser): Promise<void> {
  await b.execute(() => ((window as any).__oldPage = true));
}

async function waitForNextPage(b: Browser): Promise<void> {
  await eventually(async () => (await b.execute(() => (window as any).__oldPage !== true)) === true, "the next page");
  await waitForHook(b);
}

describe("the history in the app, signed out", () => {
  afterEach(async () => {
    for (const app of running.splice(0)) await app.stop();
  });

  it("a page left at its database's first upgrade leaves the next page able to load its settings", async () => {
    const app = await start();
    const b = app.browser;
    await markPage(b);
    // A store as on the first start: the page's own connection closed and the database deleted. Then a
    // first open whose upgrade is cut by a document navigation.
    const outcome = await b.executeAsync((origin: string, done: (r: unknown) => void) => {
      (window as any).__quorivoAutomation.getDatabase().then((db: any) => {
        db.store.close();
        const del = indexedDB.deleteDatabase("veska-desktop-db");
        del.onerror = () => done(`delete failed: ${String(del.error)}`);
        del.onsuccess = () => {
          const req = indexedDB.open("veska-desktop-db", 1);
          // The app's own set-up, and the navigation inside it.
          req.onupgradeneeded = () => {
            req.result.createObjectStore("chunks");
            req.result.createObjectStore("meta");
            done("upgrading");
            window.location.assign(`${origin}/sign-in`);
          };
          req.onerror = () => done(`open failed: ${String(req.error)}`);
        };
      });
    }, APP_ORIGIN);
    expect(outcome).toBe("upgrading");
    await waitForNextPage(b);
    expect(await storedKeys(b)).toEqual(SETTING_KEYS);
    expect(await isShown(b, "h1=Quorivo could not start")).toBe(false);
  });

  it("a page left in the middle of a save leaves the next page able to load its settings, and the save whole or absent", async () => {
    const app = await start();
    const b = app.browser;
    await callHook(b, "saveSession", session(1, 20));
    await markPage(b);
    // The next chunk write starts the navigation while its transaction is under way.
    await b.execute((origin: string, s: FinishedSession) => {
      const put = IDBObjectStore.prototype.put;
      IDBObjectStore.prototype.put = function (this: IDBObjectStore, ...args: Parameters<IDBObjectStore["put"]>) {
        IDBObjectStore.prototype.put = put;
        const req = put.apply(this, args);
        window.location.assign(`${origin}/sign-in`);
        return req;
      };
      void (window as any).__quorivoAutomation.saveSession(s);
    }, APP_ORIGIN, session(2, 60));
    await waitForNextPage(b);
    expect(await storedKeys(b)).toEqual(SETTING_KEYS);
    const stored = await queryInPage<{ id: number; n: number }>(
      b,
      "SELECT s.id, (SELECT COUNT(*) FROM practice_answers a WHERE a.session_id = s.id) as n FROM practice_sessions s ORDER BY s.id",
    );
    expect([[{ id: 1, n: 20 }], [{ id: 1, n: 20 }, { id: 2, n: 60 }]]).toContainEqual(stored);
  });

  it("a kill during a reset of the settings leaves the stored table whole", async () => {
    const first = await start();
    await first.browser.execute(() => {
      const hook = (window as any).__quorivoAutomation;
      (window as any).__resets = 0;
      void (async () => {
        for (let n = 0; ; n++) {
          await hook.saveSetting("flash_questions", String(10 + (n % 10)));
          await hook.resetSettings();
          (window as any).__resets += 1;
        }
      })();
    });
    await eventually(
      async () => ((await first.browser.execute(() => (window as any).__resets as number)) >= 5 ? true : undefined),
      "five resets",
    );
    const pids = appPids(first.dataHome);
    expect(pids).toHaveLength(1);
    first.expectEnd("SIGKILL");
    process.kill(pids[0]!, "SIGKILL");
    await stop(first);

    const second = await start(first.dataHome);
    expect(await storedKeys(second.browser)).toEqual(SETTING_KEYS);
  });
});

// The screens need the authentication client loaded, so these run with the local authentication service.
describe("the history on screen", () => {
  let service: RunningAuthService;
  let app: RunningApp;

  beforeAll(async () => {
    service = await startLocalAuth({ log: () => undefined });
  }, PORT_WAIT_MS + 60_000);

  afterAll(async () => {
    await service?.close();
  });

  it("keeps every chunk of a store without its count record at the next start, and says it is damaged", async () => {
    const first = await start();
    for (let n = 1; n <= 15; n++) await callHook(first.browser, "saveSession", session(n, 200));
    const intact = await rawStore(first.browser);
    expect(intact.chunks.length).toBeGreaterThan(2);
    expect(await first.browser.executeAsync((done: (r: unknown) => void) => {
      const req = indexedDB.open("veska-desktop-db");
      req.onsuccess = () => {
        const tx = req.result.transaction("meta", "readwrite");
        tx.objectStore("meta").delete("chunkCount");
        tx.oncomplete = () => done("deleted");
        tx.onabort = () => done(String(tx.error));
      };
    })).toBe("deleted");
    await stop(first);

    const second = await start(first.dataHome);
    const b = second.browser;
    await eventually(() => isShown(b, "h1=Your practice history could not be opened"), "the damaged-history screen");
    expect(await textOf(b, "pre")).toMatch(/chunk count is missing while \d+ chunks are stored/);
    expect(await hasText(b, "Reload app")).toBe(true);
    await screenshotIfAsked(b, "damaged-store");
    // Nothing was written: the same chunks, still without a count; also after "Reload app".
    expect(await rawStore(b)).toEqual({ meta: {}, chunks: intact.chunks });
    await clickButton(b, "Reload app");
    await eventually(() => isShown(b, "h1=Your practice history could not be opened"), "the screen after the reload");
    expect(await rawStore(b)).toEqual({ meta: {}, chunks: intact.chunks });
    expect(await isShown(b, "aside nav")).toBe(false);
  });

  it("shows on the result screen that the session was not saved, and Practice Again and Back to Menu still work", async () => {
    app = await start();
    const b = app.browser;
    await eventually(async () => (await isShown(b, "#identifier")) || (await isShown(b, "aside nav")), "a first page");
    if (await isShown(b, "#identifier")) await signInWithCode(b, service, seededAccount("student"));
    await waitForSignedInLayout(b);
    await waitForHook(b);

    await openFromSidebar(b, "Flash", "/flash");
    await clickButton(b, "Start Flash Practice");
    await refuseWrites(b, 1);
    await clickButton(b, "End Early");
    await eventually(() => hasText(b, "This session was not saved"), "the unsaved notice");
    expect(await hasText(b, "Cause: not enough disk space")).toBe(true);
    await screenshotIfAsked(b, "unsaved-session");
    expect(await queryInPage(b, "SELECT COUNT(*) as n FROM practice_sessions")).toEqual([{ n: 0 }]);

    // The next run is saved, and its result screen says nothing of the one before.
    await clickButton(b, "Practice Again");
    await clickButton(b, "End Early");
    await eventually(async () => (await queryInPage<{ n: number }>(b, "SELECT COUNT(*) as n FROM practice_sessions"))[0]?.n === 1, "the second run saved");
    expect(await hasText(b, "This session was not saved")).toBe(false);
    await clickButton(b, "Back to Menu");
    await eventually(() => hasText(b, "Flash Practice"), "the setup form");
  });

  it("says under a setting that its change was not saved, and keeps the stored value", async () => {
    const b = app.browser;
    await openFromSidebar(b, "Settings", "/settings");
    await eventually(async () => (await isShown(b, "select")), "the settings page");
    const before = (await queryInPage<{ value: string }>(b, "SELECT value FROM user_settings WHERE key = 'flash_questions'"))[0]?.value;
    await refuseWrites(b, 1);
    await chooseOption(b, "Flash Defaults", "Default Questions", before === "15" ? "10" : "15");
    await eventually(() => isShown(b, '[role="alert"]'), "the notice under the setting");
    expect(await textOf(b, '[role="alert"]')).toBe("This change was not saved: not enough disk space. The stored value is kept.");
    await b.execute(() => document.querySelector('[role="alert"]')?.scrollIntoView({ block: "center" }));
    await screenshotIfAsked(b, "setting-error");
    expect(
      (await queryInPage<{ value: string }>(b, "SELECT value FROM user_settings WHERE key = 'flash_questions'"))[0]?.value,
    ).toBe(before);
  });
});
