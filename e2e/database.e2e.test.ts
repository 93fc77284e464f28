// The local database in the real app: sessions kept in the webview's IndexedDB across restarts, a
// database left in local storage by an earlier version moved over on the first start, and saves that
// overlap or are cut off by a killed app.
import { readdirSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";
import initSqlJs, { type Database, type SqlJsStatic } from "sql.js";
import { afterEach, beforeAll, describe, expect, it } from "vitest";
import { CREATE_PRACTICE_TABLES } from "../frontend/db/database";
import type { FinishedSession } from "../frontend/db/records";
import type { SessionRecord } from "../frontend/db/records";
import { appPids, eventually, removeDataHome, startApp, type Browser, type RunningApp } from "./support/app";
import { callHook, queryInPage, readStoredImage, waitForHook } from "./support/automation";

const LEGACY_KEY = "veska-desktop-db";
const require = createRequire(import.meta.url);

let SQL: SqlJsStatic;
beforeAll(async () => {
  SQL = await initSqlJs({ locateFile: () => require.resolve("sql.js/dist/sql-wasm.wasm") });
});

const running: RunningApp[] = [];
const homes: string[] = [];
afterEach(async () => {
  for (const app of running.splice(0)) await app.stop();
  for (const home of homes.splice(0)) removeDataHome(home);
});

async function start(dataHome?: string): Promise<RunningApp> {
  const app = await startApp(dataHome ? { dataHome } : {});
  running.push(app);
  if (!homes.includes(app.dataHome)) homes.push(app.dataHome);
  await waitForHook(app.browser);
  return app;
}

async function stop(app: RunningApp): Promise<void> {
  running.splice(running.indexOf(app), 1);
  await app.stop();
}

// WebKit's IndexedDB folders under the data home (the layout is WebKit's own, so it is searched for).
function indexedDbDirs(dataHome: string): string[] {
  return (readdirSync(dataHome, { recursive: true, withFileTypes: true }) as import("node:fs").Dirent[])
    .filter((e) => e.isDirectory() && e.name.toLowerCase() === "indexeddb")
    .map((e) => path.join(e.parentPath, e.name));
}

function filesUnder(dir: string): string[] {
  return (readdirSync(dir, { recursive: true, withFileTypes: true }) as import("node:fs").Dirent[])
    .filter((e) => e.isFile())
    .map((e) => e.name);
}

const legacyValue = (browser: Browser) => browser.execute((k: string) => localStorage.getItem(k), LEGACY_KEY);

function rows<T>(db: Database, sql: string): T[] {
  const stmt = db.prepare(sql);
  const out: T[] = [];
  while (stmt.step()) out.push(stmt.getAsObject() as T);
  stmt.free();
  return out;
}

// The image the page's IndexedDB holds, read without the app's code and opened here with the engine.
async function storedDatabase(browser: Browser): Promise<Database> {
  const stored = await readStoredImage(browser);
  expect(stored, "an image in IndexedDB").not.toBeNull();
  expect(stored!.chunkCount).toBeGreaterThan(0);
  return new SQL.Database(stored!.bytes);
}

const structured: FinishedSession = {
  settings: { mode: "Structured", level: "Construction", practiceType: "Listening", numQuestions: 2, speed: "Fast" },
  results: [
    { question: [12, 34, -5], userAnswer: 41, correctAnswer: 41, correct: true, round: 1 },
    { question: [61, -20, 7], userAnswer: 48, correctAnswer: 48, correct: true, round: 1 },
    { question: [15, 22, 30, -9], userAnswer: 57, correctAnswer: 58, correct: false, round: 2 },
    { question: [40, 8], userAnswer: 48, correctAnswer: 48, correct: true, round: 2 },
  ],
  total: 10,
  startedAt: 1_780_000_000_000,
  finishedAt: 1_780_000_300_000,
  durationMs: 300_000,
  endedEarly: true,
};

const custom: FinishedSession = {
  settings: {
    mode: "Custom",
    practiceType: "Flash",
    digits: 2,
    rows: [5, 3],
    formula: "Big Friends",
    subtraction: true,
    numQuestions: 1,
    speed: "Slow",
  },
  results: [
    { question: [23, 45, -11, 30, 9], userAnswer: 96, correctAnswer: 96, correct: true, round: 1 },
    { question: [70, -35, 12], userAnswer: 40, correctAnswer: 47, correct: false, round: 1 },
  ],
  total: 2,
  startedAt: 1_780_000_400_000,
  finishedAt: 1_780_000_500_000,
  durationMs: 100_000,
  endedEarly: false,
};

const unanswered: FinishedSession = { ...custom, results: [], total: 5, endedEarly: true };

describe("local database in the app", () => {
  it("keeps saved sessions in IndexedDB under the data home and finds them after a restart", async () => {
    const first = await start();
    const saved: SessionRecord[] = [];
    for (const s of [structured, custom, unanswered]) saved.push(await callHook<SessionRecord>(first.browser, "saveSession", s));
    expect(saved.map((s) => s.id)).toEqual([1, 2, 3]);
    expect(saved.map((s) => [s.answered, s.correct, s.missed, s.remaining, s.accuracy, s.level])).toEqual([
      [4, 3, 1, 6, 75, "Construction"],
      [2, 1, 1, 0, 50, null],
      [0, 0, 0, 5, 0, null],
    ]);
    expect(saved[0]!.answers.map((a) => [a.questionIndex, a.round, a.question, a.userAnswer, a.correct])).toEqual(
      structured.results.map((r, i) => [i, r.round, r.question, r.userAnswer, r.correct]),
    );
    await callHook(first.browser, "deleteSession", 2);

    // Every persist leaves the whole image in the store: it opens on its own and holds the last write.
    const image = await storedDatabase(first.browser);
    expect(rows<{ id: number }>(image, "SELECT id FROM practice_sessions ORDER BY id").map((r) => r.id)).toEqual([1, 3]);
    expect(rows<{ session_id: number }>(image, "SELECT DISTINCT session_id FROM practice_answers")).toEqual([{ session_id: 1 }]);
    image.close();
    expect(await legacyValue(first.browser)).toBeNull();
    await stop(first);

    const dirs = indexedDbDirs(first.dataHome);
    expect(dirs.length, "an IndexedDB folder under the data home").toBeGreaterThan(0);
    expect(dirs.flatMap(filesUnder).length).toBeGreaterThan(0);

    const second = await start(first.dataHome);
    expect(await callHook(second.browser, "listSessionIds")).toEqual([1, 3]);
    expect(await callHook(second.browser, "getSession", 1)).toEqual(saved[0]);
    expect(await callHook(second.browser, "getSession", 3)).toEqual(saved[2]);
    expect(await callHook(second.browser, "getSession", 2)).toBeNull();
    // The id of the deleted session is not handed out again after the restart.
    expect((await callHook<SessionRecord>(second.browser, "saveSession", custom)).id).toBe(4);
  });

  it("keeps each of overlapping saves whole, and only whole sessions when the app is killed while saving", async () => {
    const first = await start();
    // A session whose answers all carry its own number, so an answer stored under another session shows.
    const numbered = (n: number, answers: number): FinishedSession => ({
      ...structured,
      results: Array.from({ length: answers }, (_, p) => ({
        question: [n, p],
        userAnswer: n * 1000 + p,
        correctAnswer: n * 1000 + p,
        correct: true,
        round: 1,
      })),
      total: answers,
      startedAt: 1_780_000_000_000 + n,
    });

    const together = await first.browser.executeAsync(
      (runs: FinishedSession[], done: (r: unknown) => void) => {
        const hook = (window as any).__quorivoAutomation;
        Promise.all(runs.map((r) => hook.saveSession(r))).then(done, (e: unknown) => done(String(e)));
      },
      [numbered(1, 30), numbered(2, 3), numbered(3, 12)],
    );
    expect(Array.isArray(together), String(together)).toBe(true);
    const owners = (together as SessionRecord[]).map((s) => [s.id, s.answers.length, new Set(s.answers.map((a) => a.question[0]))]);
    expect(owners).toEqual([
      [1, 30, new Set([1])],
      [2, 3, new Set([2])],
      [3, 12, new Set([3])],
    ]);

    // Saves one after another, each started while the one before is still being stored, until the app dies.
    await first.browser.execute((base: FinishedSession) => {
      const hook = (window as any).__quorivoAutomation;
      (window as any).__saved = 0;
      void (async () => {
        let previous: Promise<unknown> = Promise.resolve();
        for (let n = 10; ; n++) {
          const results = Array.from({ length: 40 }, (_, p) => ({
            question: [n, p],
            userAnswer: n * 1000 + p,
            correctAnswer: n * 1000 + p,
            correct: true,
            round: 1,
          }));
          const pending = hook
            .saveSession({ ...base, results, total: 40, startedAt: base.startedAt + n })
            .then(() => ((window as any).__saved += 1));
          await new Promise((r) => setTimeout(r, 3));
          await previous;
          previous = pending;
        }
      })();
    }, numbered(0, 0));
    await eventually(
      async () => ((await first.browser.execute(() => (window as any).__saved as number)) >= 5 ? true : undefined),
      "five saves",
    );
    const pids = appPids(first.dataHome);
    expect(pids).toHaveLength(1);
    first.expectEnd("SIGKILL");
    process.kill(pids[0]!, "SIGKILL");
    await stop(first);

    const second = await start(first.dataHome);
    const stored = await queryInPage<{ id: number; started_at: number; answered: number; n: number; stray: number }>(
      second.browser,
      `SELECT s.id, s.started_at, s.answered,
         (SELECT COUNT(*) FROM practice_answers a WHERE a.session_id = s.id) as n,
         (SELECT COUNT(*) FROM practice_answers a WHERE a.session_id = s.id AND a.user_answer / 1000 != s.started_at - 1780000000000) as stray
       FROM practice_sessions s ORDER BY s.id`,
    );
    expect(stored.length).toBeGreaterThanOrEqual(3 + 5);
    for (const s of stored) expect(s, `session ${s.id}`).toMatchObject({ n: s.answered, stray: 0 });
    const orphans = "SELECT COUNT(*) as n FROM practice_answers WHERE session_id NOT IN (SELECT id FROM practice_sessions)";
    expect(await queryInPage(second.browser, orphans)).toEqual([{ n: 0 }]);
  });

  it("moves a database from local storage into IndexedDB and drops the local-storage copy", async () => {
    // What an earlier version left behind: schema version 2, a changed setting, one kept session and
    // one deleted one (so ids continue from 3).
    const legacy = new SQL.Database();
    legacy.exec(CREATE_PRACTICE_TABLES);
    legacy.exec("CREATE TABLE user_settings (key TEXT PRIMARY KEY, value TEXT NOT NULL)");
    const seeded: [string, string][] = [
      ["theme", "dark"],
      ["flash_level", "Foundation"],
      ["flash_speed", "Normal"],
      ["flash_questions", "7"],
      ["listening_level", "Prefoundation"],
      ["listening_speed", "Normal"],
      ["listening_subtraction", "false"],
      ["listening_warning", "true"],
    ];
    for (const kv of seeded) legacy.run("INSERT INTO user_settings (key, value) VALUES (?, ?)", kv);
    for (const id of [1, 2]) {
      legacy.run(
        "INSERT INTO practice_sessions VALUES (?, 1700000000000, 1700000600000, 600000, 'Flash', 'Structured', 'Foundation', 'Normal', 2, 20, 3, 2, 1, 17, 67.0, 1, ?)",
        [id, '{"mode":"Structured","level":"Foundation","practiceType":"Flash","numQuestions":2,"speed":"Normal"}'],
      );
      for (const [i, q, user, right] of [
        [0, "[3,4]", 7, 1],
        [1, "[5,-2,6]", 9, 1],
        [2, "[8,1]", 8, 0],
      ] as const) {
        legacy.run(
          "INSERT INTO practice_answers (session_id, question_index, round, question_json, user_answer, correct_answer, correct) VALUES (?, ?, 1, ?, ?, ?, ?)",
          [id, i, q, user, (JSON.parse(q) as number[]).reduce((a, b) => a + b, 0), right],
        );
      }
    }
    legacy.run("PRAGMA foreign_keys = ON");
    legacy.run("DELETE FROM practice_sessions WHERE id = 2");
    legacy.run("PRAGMA user_version = 2");
    const value = JSON.stringify(Array.from(legacy.export()));
    legacy.close();
    expect(value.startsWith("[83,81,76,105,116,101,32,102,111,114,109,97,116,32,51,0,")).toBe(true);

    // Local storage can only be written from the app's own page, which opens its database at start;
    // so write the value, stop, and remove the IndexedDB folders, as on a machine that never had them.
    const first = await start();
    expect(await callHook(first.browser, "listSessionIds")).toEqual([]);
    await first.browser.execute((k: string, v: string) => localStorage.setItem(k, v), LEGACY_KEY, value);
    expect(await legacyValue(first.browser)).toBe(value);
    await stop(first);
    const dirs = indexedDbDirs(first.dataHome);
    expect(dirs.length).toBeGreaterThan(0);
    for (const dir of dirs) rmSync(dir, { recursive: true, force: true });

    const second = await start(first.dataHome);
    expect(await callHook(second.browser, "listSessionIds")).toEqual([1]);
    const kept = await callHook<SessionRecord>(second.browser, "getSession", 1);
    expect(kept).toMatchObject({ practiceType: "Flash", level: "Foundation", total: 20, answered: 3, correct: 2, accuracy: 67, endedEarly: true });
    expect(kept.answers.map((a) => [a.question, a.userAnswer, a.correctAnswer, a.correct])).toEqual([
      [[3, 4], 7, 7, true],
      [[5, -2, 6], 9, 9, true],
      [[8, 1], 8, 9, false],
    ]);
    // Migrated from version 2: the three newer settings added, the user's own values untouched.
    expect(await queryInPage(second.browser, "PRAGMA user_version")).toEqual([{ user_version: 5 }]);
    const settings = Object.fromEntries(
      (await queryInPage<{ key: string; value: string }>(second.browser, "SELECT key, value FROM user_settings")).map((r) => [r.key, r.value]),
    );
    expect(settings).toEqual({
      ...Object.fromEntries(seeded),
      listening_questions: "2",
      notifications_enabled: "false",
      onboarding_completed: "false",
    });
    // The open persisted to IndexedDB, so the local-storage copy is gone and the store holds the data.
    expect(await legacyValue(second.browser)).toBeNull();
    const image = await storedDatabase(second.browser);
    expect(rows(image, "SELECT id, correct FROM practice_sessions")).toEqual([{ id: 1, correct: 2 }]);
    expect(rows(image, "SELECT value FROM user_settings WHERE key = 'flash_questions'")).toEqual([{ value: "7" }]);
    image.close();
    expect((await callHook<SessionRecord>(second.browser, "saveSession", structured)).id).toBe(3);
    await stop(second);

    const third = await start(first.dataHome);
    expect(await callHook(third.browser, "listSessionIds")).toEqual([1, 3]);
    expect(await legacyValue(third.browser)).toBeNull();
    expect(await queryInPage(third.browser, "SELECT value FROM user_settings WHERE key = 'theme'")).toEqual([{ value: "dark" }]);
  });
});
