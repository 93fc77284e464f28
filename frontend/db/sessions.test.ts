import { beforeEach, describe, expect, it, vi } from "vitest";
import type { CustomPracticeSettings, StructuredPracticeSettings } from "@/practice/types";
import type { FinishedSession, PracticeResult } from "./records";
import { freshStorage } from "./test-support";

type Sessions = typeof import("./sessions");
type Database = typeof import("./database");

let sessions: Sessions;
let database: Database;

beforeEach(async () => {
  freshStorage();
  sessions = await import("./sessions");
  database = await import("./database");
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

  it("persists once for the session and once per answer", async () => {
    await database.getDatabase();
    const persist = vi.spyOn(database.LocalDatabase.prototype, "persist");
    await sessions.saveSession(finished({ results: results(60, 60), total: 60 }));
    expect(persist).toHaveBeenCalledTimes(61);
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

  it("deletes a session's answers and writes twice even for an unknown id", async () => {
    const saved = await sessions.saveSession(finished());
    const db = await database.getDatabase();
    const persist = vi.spyOn(database.LocalDatabase.prototype, "persist");
    await sessions.deleteSession(saved.id);
    await sessions.deleteSession(12345);
    expect(persist).toHaveBeenCalledTimes(4);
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

describe("levelColumn", () => {
  it("is the level only in Structured mode", () => {
    expect(sessions.levelColumn(STRUCTURED)).toBe("Foundation");
    expect(sessions.levelColumn(CUSTOM)).toBeNull();
  });
});
