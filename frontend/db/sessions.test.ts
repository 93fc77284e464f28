import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { CustomPracticeSettings, StructuredPracticeSettings } from "@/practice/types";
import type { FinishedSession, PracticeResult } from "./records";
import type { Database as Connection, Statement } from "sql.js";
import { freshStorage, refuseNextWrite } from "./test-support";

type Sessions = typeof import("./sessions");
type Database = typeof import("./database");

let sessions: Sessions;
let database: Database;

beforeEach(async () => {
  freshStorage();
  sessions = await import("./sessions");
  database = await import("./database");
});

afterEach(() => {
  vi.restoreAllMocks();
});

const STRUCTURED: StructuredPracticeSettings = {
  mode: "Structured",
  level: "Foundation",
  practiceType: "Listening",
  numQuestions: 2,
  speed: "Slow",
};

// Keys deliberately out of the stored order.
const CUSTOM = {
  speed: "Fast",
  subtraction: true,
  formula: "Big Friends",
  rows: [7, 3],
  digits: 2,
  practiceType: "Flash",
  numQuestions: 5,
  mode: "Custom",
} as CustomPracticeSettings;

function results(answered: number, correct: number): PracticeResult[] {
  return Array.from({ length: answered }, (_, i) => {
    const question = [i + 1, -1, 4];
    const correctAnswer = question.reduce((a, b) => a + b, 0);
    return { question, userAnswer: i < correct ? correctAnswer : correctAnswer + 1, correctAnswer, correct: i < correct, round: 1 + (i % 3) };
  });
}

function finished(overrides: Partial<FinishedSession> = {}): FinishedSession {
  return {
    settings: STRUCTURED,
    results: results(3, 2),
    total: 10,
    startedAt: 1_767_225_600_000,
    finishedAt: 1_767_225_700_500,
    durationMs: 100_500,
    endedEarly: false,
    ...overrides,
  };
}

describe("saveSession", () => {
  it("stores the row and answers and yields them as read back", async () => {
    const saved = await sessions.saveSession(finished({ endedEarly: true }));
    expect(saved).toMatchObject({
      id: 1,
      startedAt: 1_767_225_600_000,
      finishedAt: 1_767_225_700_500,
      durationMs: 100_500,
      practiceType: "Listening",
      mode: "Structured",
      level: "Foundation",
      speed: "Slow",
      numQuestions: 2,
      total: 10,
      answered: 3,
      correct: 2,
      missed: 1,
      remaining: 7,
      accuracy: 67,
      endedEarly: true,
      settings: STRUCTURED,
    });
    expect(saved.answers).toEqual(
      results(3, 2).map((r, i) => ({ id: i + 1, sessionId: 1, questionIndex: i, ...r })),
    );
    const db = await database.getDatabase();
    const row = await db.getFirstAsync(
      "SELECT typeof(accuracy) as t, ended_early, settings_json, (SELECT question_json FROM practice_answers WHERE id = 1) as q FROM practice_sessions",
    );
    expect(row).toEqual({
      t: "real",
      ended_early: 1,
      settings_json: '{"mode":"Structured","level":"Foundation","practiceType":"Listening","numQuestions":2,"speed":"Slow"}',
      q: "[1,-1,4]",
    });
  });

  it.each([
    [8, 1, 13],
    [3, 2, 67],
    [3, 1, 33],
    [200, 57, 28],
    [0, 0, 0],
  ])("gives %i answered with %i correct an accuracy of %i", async (answered, correct, accuracy) => {
    const saved = await sessions.saveSession(finished({ results: results(answered, correct), total: 200 }));
    expect(saved.accuracy).toBe(accuracy);
    expect(saved.missed).toBe(answered - correct);
    expect(saved.remaining).toBe(200 - answered);
    expect(saved.answers).toHaveLength(answered);
  });

  it("stores a Custom session with a NULL level and its settings in the stored key order", async () => {
    const saved = await sessions.saveSession(finished({ settings: CUSTOM }));
    expect(saved.level).toBeNull();
    const db = await database.getDatabase();
    expect(await db.getFirstAsync("SELECT level, settings_json FROM practice_sessions")).toEqual({
      level: null,
      settings_json:
        '{"mode":"Custom","practiceType":"Flash","digits":2,"rows":[7,3],"formula":"Big Friends","subtraction":true,"numQuestions":5,"speed":"Fast"}',
    });
  });

  it.each([0, 1, 60])("persists once for a session of %i answers", async (answered) => {
    await database.getDatabase();
    const persist = vi.spyOn(database.LocalDatabase.prototype, "persist");
    await sessions.saveSession(finished({ results: results(answered, answered), total: 60 }));
    expect(persist).toHaveBeenCalledTimes(1);
  });

  it("fails with its own text when the saved session cannot be read back", async () => {
    const db = await database.getDatabase();
    await db.execAsync(
      "CREATE TRIGGER vanish AFTER INSERT ON practice_sessions BEGIN DELETE FROM practice_sessions WHERE id = NEW.id; END",
    );
    await expect(sessions.saveSession(finished({ results: [] }))).rejects.toThrow("Failed to retrieve saved session");
  });
});

describe("ids, reading and deleting", () => {
  it("never reuses the id of a deleted session", async () => {
    const first = await sessions.saveSession(finished());
    const second = await sessions.saveSession(finished());
    expect(second.id).toBeGreaterThan(first.id);
    await sessions.deleteSession(second.id);
    expect(await sessions.getSession(second.id)).toBeNull();
    const third = await sessions.saveSession(finished());
    expect(third.id).toBeGreaterThan(second.id);
  });

  it("deletes a session's answers and writes once even for an unknown id", async () => {
    const saved = await sessions.saveSession(finished());
    const db = await database.getDatabase();
    const persist = vi.spyOn(database.LocalDatabase.prototype, "persist");
    await sessions.deleteSession(saved.id);
    expect(persist).toHaveBeenCalledTimes(1);
    await sessions.deleteSession(12345);
    expect(persist).toHaveBeenCalledTimes(2);
    expect(await db.getFirstAsync("SELECT COUNT(*) as n FROM practice_answers WHERE session_id = ?", [saved.id])).toEqual({
      n: 0,
    });
  });

  it.each([
    ["an unknown id", 99],
    ["an id that is not a number", Number.parseInt("abc", 10)],
  ])("yields null for %s", async (_, id) => {
    await sessions.saveSession(finished());
    expect(await sessions.getSession(id)).toBeNull();
  });

  it("reads a session whose answers are missing with an empty list and its stored counts", async () => {
    const saved = await sessions.saveSession(finished({ results: results(4, 3) }));
    const db = await database.getDatabase();
    await db.execAsync("DELETE FROM practice_answers");
    const read = await sessions.getSession(saved.id);
    expect(read).toMatchObject({ answered: 4, correct: 3, missed: 1, answers: [] });
  });

  it("reads answers in question order", async () => {
    const saved = await sessions.saveSession(finished({ results: results(3, 3) }));
    const db = await database.getDatabase();
    // Stored out of order: the reader sorts by position, not by row id.
    await db.execAsync("UPDATE practice_answers SET question_index = 2 - question_index");
    const read = await sessions.getSession(saved.id);
    expect(read?.answers.map((a) => a.questionIndex)).toEqual([0, 1, 2]);
    expect(read?.answers.map((a) => a.id)).toEqual([3, 2, 1]);
  });
});

// Each session with its answer count as stored, and the answers that belong to no session.
async function contents(db: InstanceType<Database["LocalDatabase"]>) {
  const sessionRows = await db.getAllAsync<{ id: number; answered: number; n: number }>(
    "SELECT s.id, s.answered, (SELECT COUNT(*) FROM practice_answers a WHERE a.session_id = s.id) as n FROM practice_sessions s ORDER BY s.id",
  );
  const orphans = await db.getFirstAsync<{ n: number }>(
    "SELECT COUNT(*) as n FROM practice_answers WHERE session_id NOT IN (SELECT id FROM practice_sessions)",
  );
  return { sessions: sessionRows, orphans: orphans?.n };
}

// What the stores hold, read by a new page.
async function reopened() {
  vi.restoreAllMocks();
  vi.resetModules();
  const again = await import("./database");
  return contents(await again.getDatabase());
}

// Makes the k-th call into the engine connection fail (preparing, each step of a prepared statement,
// scripts, the image taken by a persist); yields the number of calls seen so far.
function failCall(conn: Connection, k: number): () => number {
  let calls = 0;
  const count = () => {
    if (++calls === k) throw new Error(`injected failure at call ${k}`);
  };
  for (const name of ["prepare", "exec", "run", "export"] as const) {
    const original = conn[name] as (...args: unknown[]) => unknown;
    vi.spyOn(conn, name).mockImplementation(((...args: unknown[]) => {
      count();
      const result = original.apply(conn, args);
      if (name === "prepare") {
        const stmt = result as Statement;
        const step = stmt.step.bind(stmt);
        stmt.step = () => {
          count();
          return step();
        };
      }
      return result;
    }) as never);
  }
  return () => calls;
}

// A failing call into the engine, or the storage write refused.
function inject(conn: Connection, failure: number | "write"): void {
  if (failure === "write") refuseNextWrite("storage full");
  else failCall(conn, failure);
}

describe("overlapping saves", () => {
  it("keep their own answers when started together", async () => {
    const runs = [results(5, 1), results(2, 2), results(7, 4)].map((r, i) =>
      finished({ results: r.map((x) => ({ ...x, round: 10 * (i + 1) })), total: 10 }),
    );
    const saved = await Promise.all(runs.map((r) => sessions.saveSession(r)));
    expect(new Set(saved.map((s) => s.id)).size).toBe(3);
    saved.forEach((s, i) => {
      const stored = s.answers.map(({ question, userAnswer, correctAnswer, correct, round }) => ({
        question,
        userAnswer,
        correctAnswer,
        correct,
        round,
      }));
      expect(stored).toEqual(runs[i]!.results);
      expect(s.answers.every((a) => a.sessionId === s.id)).toBe(true);
    });
    for (const s of saved) expect(await sessions.getSession(s.id)).toEqual(s);
  });

  it("keep their own answers when one starts while the other is being stored", async () => {
    await database.getDatabase();
    const first = finished({ results: results(6, 6) });
    const second = finished({ results: results(3, 0), endedEarly: true });
    const persist = database.LocalDatabase.prototype.persist;
    let secondSave: ReturnType<Sessions["saveSession"]> | undefined;
    type Local = InstanceType<Database["LocalDatabase"]>;
    vi.spyOn(database.LocalDatabase.prototype, "persist").mockImplementation(function (this: Local) {
      // A replayed run ends while the first save's image is being written.
      secondSave ??= sessions.saveSession(second);
      return persist.call(this);
    });
    const a = await sessions.saveSession(first);
    const b = await secondSave!;
    expect(a.answers.map((x) => x.userAnswer)).toEqual(first.results.map((r) => r.userAnswer));
    expect(b.answers.map((x) => x.userAnswer)).toEqual(second.results.map((r) => r.userAnswer));
    expect(b.id).toBe(a.id + 1);
    expect(await reopened()).toEqual({
      sessions: [
        { id: a.id, answered: 6, n: 6 },
        { id: b.id, answered: 3, n: 3 },
      ],
      orphans: 0,
    });
  });
});

// These open a new database for every failure they inject.
const SLOW = 60_000;

describe("whole units", () => {
  // A stored session, and answers that belong to none, that every failure must leave untouched.
  async function baseline() {
    const db = await database.getDatabase();
    await sessions.saveSession(finished({ results: results(2, 1) }));
    db.db.run("PRAGMA foreign_keys = OFF");
    db.db.run(
      "INSERT INTO practice_answers (session_id, question_index, round, question_json, user_answer, correct_answer, correct) VALUES (99, 0, 1, '[1]', 1, 1, 1)",
    );
    await db.execAsync("PRAGMA foreign_keys = ON");
    return db;
  }

  // Every call into the engine from the start of the operation to its end, then the storage write.
  async function failures(operation: (db: InstanceType<Database["LocalDatabase"]>) => Promise<unknown>) {
    const db = await baseline();
    const count = failCall(db.db, 0);
    await operation(db);
    const calls = count();
    vi.restoreAllMocks();
    freshStorage();
    return [...Array.from({ length: calls }, (_, i) => i + 1), "write" as const];
  }

  async function checkAllOrNone(
    operation: (db: InstanceType<Database["LocalDatabase"]>) => Promise<unknown>,
    none: Awaited<ReturnType<typeof contents>>,
    all: Awaited<ReturnType<typeof contents>>,
  ) {
    const outcomes = new Set<string>();
    for (const failure of await failures(operation)) {
      freshStorage();
      sessions = await import("./sessions");
      database = await import("./database");
      const db = await baseline();
      inject(db.db, failure);
      const failed = await operation(db).then(
        () => false,
        () => true,
      );
      vi.restoreAllMocks();
      const inMemory = await contents(db);
      expect([none, all], `memory after a failure at ${failure}`).toContainEqual(inMemory);
      expect(await reopened(), `storage after a failure at ${failure}`).toEqual(inMemory);
      // A failed operation that left its unit whole has stored it all; otherwise nothing of it stays.
      const whole = JSON.stringify(inMemory) === JSON.stringify(all);
      outcomes.add(`${failed ? "failed" : "done"}:${whole ? "all" : "none"}`);
      // The connection is left usable: no transaction open, foreign keys enforced.
      const foreignKeys = await db.getFirstAsync("PRAGMA foreign_keys");
      expect(foreignKeys, `foreign keys after a failure at ${failure}`).toEqual({ foreign_keys: 1 });
      await expect(sessions.saveSession(finished({ results: results(1, 1) }))).resolves.toMatchObject({ answered: 1 });
    }
    expect(outcomes.has("failed:none")).toBe(true);
  }

  it("a save that fails at any step, or whose image is not stored, leaves all of the session or none", async () => {
    const none = { sessions: [{ id: 1, answered: 2, n: 2 }], orphans: 1 };
    const all = { sessions: [...none.sessions, { id: 2, answered: 3, n: 3 }], orphans: 1 };
    await checkAllOrNone(() => sessions.saveSession(finished()), none, all);
  }, SLOW);

  it("a deletion that fails at any step, or whose image is not stored, removes all of the session or none", async () => {
    const none = { sessions: [{ id: 1, answered: 2, n: 2 }], orphans: 1 };
    const all = { sessions: [], orphans: 1 };
    await checkAllOrNone(() => sessions.deleteSession(1), none, all);
  }, SLOW);

  it("a deletion of answers without a session whose image is not stored puts them back", async () => {
    const db = await baseline();
    refuseNextWrite("storage full");
    await expect(sessions.deleteSession(99)).rejects.toThrow("not enough disk space");
    const expected = { sessions: [{ id: 1, answered: 2, n: 2 }], orphans: 1 };
    expect(await contents(db)).toEqual(expected);
    expect(await reopened()).toEqual(expected);
  });

  it.each([
    ["a save", (s: Sessions) => s.saveSession(finished({ results: results(40, 3) }))],
    ["a deletion", (s: Sessions) => s.deleteSession(1)],
  ])("a page that dies while %s is being stored reopens with all of it or none", async (_, operation) => {
    await baseline();
    const persist = vi.spyOn(database.LocalDatabase.prototype, "persist");
    await operation(sessions);
    const persists = persist.mock.calls.length;
    const after = await reopened();

    // The window closes during the n-th image write of the operation: the ones before it completed.
    for (let n = 1; n <= persists; n++) {
      freshStorage();
      sessions = await import("./sessions");
      database = await import("./database");
      await baseline();
      const before = await reopened();
      sessions = await import("./sessions");
      database = await import("./database");
      await database.getDatabase();
      const original = database.LocalDatabase.prototype.persist;
      let seen = 0;
      const spy = vi.spyOn(database.LocalDatabase.prototype, "persist").mockImplementation(function (this: never) {
        return ++seen < n ? original.call(this) : new Promise<void>(() => {});
      });
      void operation(sessions);
      await vi.waitFor(() => expect(spy).toHaveBeenCalledTimes(n), { timeout: 10_000 });
      expect([before, after], `storage after dying in write ${n}`).toContainEqual(await reopened());
    }
  }, SLOW);
});

describe("levelColumn", () => {
  it("is the level only in Structured mode", () => {
    expect(sessions.levelColumn(STRUCTURED)).toBe("Foundation");
    expect(sessions.levelColumn(CUSTOM)).toBeNull();
  });
});
