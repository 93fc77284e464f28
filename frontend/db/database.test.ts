import { IDBObjectStore as FakeIDBObjectStore } from "fake-indexeddb";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  bytesEqual,
  freshStorage,
  legacyText,
  makeImage,
  MemoryStorage,
  putStoredImage,
  readStored,
  refuseNextWrite,
  storedImage,
} from "./test-support";

type DatabaseModule = typeof import("./database");

let storage: MemoryStorage;

// A new page over the same stores: fresh modules, nothing open.
async function page(): Promise<DatabaseModule> {
  vi.resetModules();
  return import("./database");
}

beforeEach(() => {
  storage = freshStorage().localStorage;
});

afterEach(() => {
  vi.restoreAllMocks();
});

async function names(db: { getAllAsync: DatabaseModule["LocalDatabase"]["prototype"]["getAllAsync"] }) {
  const rows = await db.getAllAsync<{ type: string; name: string }>(
    "SELECT type, name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY type, name",
  );
  return rows.map((r) => `${r.type}:${r.name}`);
}

async function settingsRows(db: DatabaseModule["LocalDatabase"]["prototype"]) {
  const rows = await db.getAllAsync<{ key: string; value: string }>("SELECT key, value FROM user_settings ORDER BY key");
  return Object.fromEntries(rows.map((r) => [r.key, r.value]));
}

async function version(db: DatabaseModule["LocalDatabase"]["prototype"]) {
  return (await db.getFirstAsync<{ user_version: number }>("PRAGMA user_version"))?.user_version;
}

const ALL_SCHEMA = [
  "index:idx_practice_answers_session_id",
  "index:idx_practice_sessions_finished_at",
  "index:idx_practice_sessions_type_finished_at",
  "table:practice_answers",
  "table:practice_sessions",
  "table:user_settings",
];

const NEW_SETTINGS = {
  flash_level: "Foundation",
  flash_questions: "5",
  flash_speed: "Normal",
  listening_level: "Prefoundation",
  listening_questions: "2",
  listening_speed: "Normal",
  listening_subtraction: "false",
  listening_warning: "true",
  notifications_enabled: "false",
  onboarding_completed: "false",
  theme: "system",
};

describe("opening", () => {
  it("sets up a new database with four persists and keeps it in IndexedDB", async () => {
    const m = await page();
    const persist = vi.spyOn(m.LocalDatabase.prototype, "persist");
    const db = await m.getDatabase();
    expect(persist).toHaveBeenCalledTimes(4);
    expect(await names(db)).toEqual(ALL_SCHEMA);
    expect(await settingsRows(db)).toEqual(NEW_SETTINGS);
    expect(await version(db)).toBe(5);
    const sessions = await db.getFirstAsync<{ sql: string }>(
      "SELECT sql FROM sqlite_master WHERE name = 'practice_sessions'",
    );
    expect(sessions?.sql).toBe(
      "CREATE TABLE practice_sessions (id INTEGER PRIMARY KEY AUTOINCREMENT, started_at INTEGER NOT NULL, finished_at INTEGER NOT NULL, duration_ms INTEGER NOT NULL, practice_type TEXT NOT NULL, mode TEXT NOT NULL, level TEXT, speed TEXT NOT NULL, num_questions INTEGER NOT NULL, total INTEGER NOT NULL, answered INTEGER NOT NULL, correct INTEGER NOT NULL, missed INTEGER NOT NULL, remaining INTEGER NOT NULL, accuracy REAL NOT NULL, ended_early INTEGER NOT NULL, settings_json TEXT NOT NULL)",
    );

    const stored = await storedImage();
    expect(stored).not.toBeNull();
    expect(new TextDecoder().decode(stored!.subarray(0, 15))).toBe("SQLite format 3");

    await db.execAsync("UPDATE user_settings SET value = '9' WHERE key = 'flash_questions'");
    const again = await (await page()).getDatabase();
    expect((await settingsRows(again)).flash_questions).toBe("9");
    expect(storage.length).toBe(0);
  });

  it.each([
    ["an empty array", "[]"],
    ["an empty value", ""],
    ["text that is not JSON", "[83,81,76,"],
    ["JSON that is not an array", '{"0":83}'],
  ])("treats %s in local storage as a new database and drops it after the first persist", async (_, value) => {
    storage.setItem("veska-desktop-db", value);
    const db = await (await page()).getDatabase();
    expect(await names(db)).toEqual(ALL_SCHEMA);
    expect(await settingsRows(db)).toEqual(NEW_SETTINGS);
    expect(storage.getItem("veska-desktop-db")).toBeNull();
  });

  const PRACTICE_TABLES =
    "CREATE TABLE practice_sessions (id INTEGER PRIMARY KEY AUTOINCREMENT, finished_at INTEGER);" +
    "CREATE TABLE practice_answers (id INTEGER PRIMARY KEY AUTOINCREMENT, session_id INTEGER);";
  const SETTINGS_V2 =
    "CREATE TABLE user_settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);" +
    "INSERT INTO user_settings VALUES ('flash_questions', '12'), ('listening_questions', '7'), ('theme', 'dark');";

  it("at version 1 creates and seeds the settings only", async () => {
    storage.setItem("veska-desktop-db", legacyText(await makeImage("PRAGMA user_version = 1;")));
    const db = await (await page()).getDatabase();
    expect(await names(db)).toEqual(["table:user_settings"]);
    expect(await settingsRows(db)).toEqual(NEW_SETTINGS);
    expect(await version(db)).toBe(5);
  });

  it.each([2, 3, 4])("at version %i adds the three later settings and keeps existing rows", async (v) => {
    storage.setItem(
      "veska-desktop-db",
      legacyText(await makeImage(`${PRACTICE_TABLES}${SETTINGS_V2}PRAGMA user_version = ${v};`)),
    );
    const db = await (await page()).getDatabase();
    expect(await names(db)).toEqual(["table:practice_answers", "table:practice_sessions", "table:user_settings"]);
    expect(await settingsRows(db)).toEqual({
      flash_questions: "12",
      listening_questions: "7",
      theme: "dark",
      notifications_enabled: "false",
      onboarding_completed: "false",
    });
    expect(await version(db)).toBe(5);
  });

  it.each([
    [5, 5],
    [7, 7],
  ])("at version %i changes nothing and persists twice", async (v, expected) => {
    await putStoredImage(await makeImage(`${SETTINGS_V2}PRAGMA user_version = ${v};`));
    const m = await page();
    const persist = vi.spyOn(m.LocalDatabase.prototype, "persist");
    const db = await m.getDatabase();
    expect(persist).toHaveBeenCalledTimes(2);
    expect(await names(db)).toEqual(["table:user_settings"]);
    expect(await settingsRows(db)).toEqual({ flash_questions: "12", listening_questions: "7", theme: "dark" });
    expect(await version(db)).toBe(expected);
  });

  it("fails on bytes that are no database, keeps them, and keeps no failed open", async () => {
    const junk = legacyText(new TextEncoder().encode("not a database, only text ".repeat(40)));
    storage.setItem("veska-desktop-db", junk);
    const m = await page();
    await expect(m.getDatabase()).rejects.toThrow("file is not a database");
    await expect(m.getDatabase()).rejects.toThrow("file is not a database");
    expect(storage.getItem("veska-desktop-db")).toBe(junk);
    expect((await readStored()).count).toBeUndefined();

    // Nothing was remembered: once the value is readable, the next call opens.
    storage.setItem("veska-desktop-db", legacyText(await makeImage(`${SETTINGS_V2}PRAGMA user_version = 5;`)));
    const db = await m.getDatabase();
    expect((await settingsRows(db)).theme).toBe("dark");
  });

  it("fails on an IndexedDB image that is no database and leaves it stored", async () => {
    const junk = new TextEncoder().encode("x".repeat(70_000));
    await putStoredImage(junk);
    await expect((await page()).getDatabase()).rejects.toThrow("file is not a database");
    expect(bytesEqual(await storedImage(), junk)).toBe(true);
  });

  it("fails the open when reading the stored chunks fails, without an unhandled rejection", async () => {
    await putStoredImage(await makeImage("CREATE TABLE t (x);"));
    const unhandled: unknown[] = [];
    const record = (reason: unknown) => unhandled.push(reason);
    process.on("unhandledRejection", record);
    try {
      let aborted!: () => void;
      const abortSeen = new Promise<void>((resolve) => (aborted = resolve));
      vi.spyOn(FakeIDBObjectStore.prototype, "getAll").mockImplementation(function (this: IDBObjectStore) {
        this.transaction.addEventListener("abort", () => aborted());
        this.transaction.abort();
        throw new DOMException("read failed", "UnknownError");
      });
      await expect((await page()).getDatabase()).rejects.toThrow("read failed");
      await abortSeen;
      // Node reports unhandled rejections once the microtasks of that turn have run.
      await new Promise((resolve) => setImmediate(resolve));
    } finally {
      process.off("unhandledRejection", record);
    }
    expect(unhandled).toEqual([]);
  });

  it("shares one open among concurrent callers", async () => {
    const m = await page();
    const persist = vi.spyOn(m.LocalDatabase.prototype, "persist");
    const [a, b, c] = await Promise.all([m.getDatabase(), m.getDatabase(), m.getDatabase()]);
    expect(a).toBe(b);
    expect(b).toBe(c);
    expect(await m.getDatabase()).toBe(a);
    expect(persist).toHaveBeenCalledTimes(4);
  });
});

describe("legacy local storage", () => {
  it("migrates the stored database and removes the value only after the first successful persist", async () => {
    const image = await makeImage(
      "CREATE TABLE user_settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);" +
        "INSERT INTO user_settings VALUES ('flash_questions', '15');" +
        "PRAGMA user_version = 5;",
    );
    storage.setItem("veska-desktop-db", legacyText(image));

    // The first open's first persist is refused: the open fails and the legacy value stays.
    refuseNextWrite("refused");
    const m = await page();
    await expect(m.getDatabase()).rejects.toThrow("not enough disk space");
    expect(storage.getItem("veska-desktop-db")).toBe(legacyText(image));
    vi.restoreAllMocks();

    const db = await m.getDatabase();
    expect((await settingsRows(db)).flash_questions).toBe("15");
    expect(storage.getItem("veska-desktop-db")).toBeNull();

    // IndexedDB now holds it; a later legacy value is not read any more.
    storage.setItem("veska-desktop-db", "[]");
    const again = await (await page()).getDatabase();
    expect((await settingsRows(again)).flash_questions).toBe("15");
  });
});

describe("statements", () => {
  let db: InstanceType<DatabaseModule["LocalDatabase"]>;
  beforeEach(async () => {
    db = await (await page()).getDatabase();
    await db.execAsync("CREATE TABLE t (id INTEGER PRIMARY KEY AUTOINCREMENT, n INTEGER, r REAL, s TEXT)");
  });

  it("runs only the first statement with parameters and the whole text without", async () => {
    await db.execAsync("INSERT INTO t (n) VALUES (?); INSERT INTO t (n) VALUES (99)", [1]);
    await db.execAsync("INSERT INTO t (n) VALUES (2); INSERT INTO t (n) VALUES (3)", []);
    await db.execAsync("INSERT INTO t (n) VALUES (4); INSERT INTO t (n) VALUES (5)");
    const rows = await db.getAllAsync<{ n: number }>("SELECT n FROM t ORDER BY id");
    expect(rows.map((r) => r.n)).toEqual([1, 2, 3, 4, 5]);
  });

  it("binds NaN as NULL and reads values back by type", async () => {
    const at = 1_767_225_600_123;
    await db.execAsync("INSERT INTO t (n, r, s) VALUES (?, ?, ?)", [at, 13, "x"]);
    await db.execAsync("INSERT INTO t (n, r, s) VALUES (?, ?, ?)", [Number.NaN, null, "y"]);
    const rows = await db.getAllAsync(
      "SELECT n, typeof(n) as tn, r, typeof(r) as tr, s FROM t ORDER BY id",
    );
    expect(rows).toEqual([
      { n: at, tn: "integer", r: 13, tr: "real", s: "x" },
      { n: null, tn: "null", r: null, tr: "null", s: "y" },
    ]);
    expect(await db.getFirstAsync("SELECT * FROM t WHERE s = ?", ["none"])).toBeNull();
    expect(await db.getAllAsync("SELECT * FROM t WHERE s = ?", ["none"])).toEqual([]);
    expect(await db.getFirstAsync("SELECT s FROM t WHERE id = ?", [Number.NaN])).toBeNull();
  });

  it("keeps the last inserted row id and foreign keys across persists", async () => {
    await db.execAsync("INSERT INTO t (n) VALUES (?)", [1]);
    await db.execAsync("INSERT INTO t (n) VALUES (?)", [2]);
    expect(await db.getFirstAsync("SELECT last_insert_rowid() as id")).toEqual({ id: 2 });
    await db.execAsync("UPDATE t SET n = n + 1");
    expect(await db.getFirstAsync("SELECT last_insert_rowid() as id")).toEqual({ id: 2 });
    expect(await db.getFirstAsync("PRAGMA foreign_keys")).toEqual({ foreign_keys: 1 });
    await expect(
      db.execAsync(
        "INSERT INTO practice_answers (session_id, question_index, round, question_json, user_answer, correct_answer, correct) VALUES (?, 0, 1, '[1]', 1, 1, 1)",
        [999],
      ),
    ).rejects.toThrow(/FOREIGN KEY constraint failed/);
  });

  it("deletes a session's answers with the session", async () => {
    await db.execAsync(
      "INSERT INTO practice_sessions (started_at, finished_at, duration_ms, practice_type, mode, level, speed, num_questions, total, answered, correct, missed, remaining, accuracy, ended_early, settings_json) VALUES (?, 1, 1, 'Flash', 'Custom', NULL, 'Normal', 1, 1, 1, 1, 0, 0, 100, 0, '{}')",
      [0],
    );
    for (const i of [0, 1]) {
      await db.execAsync(
        "INSERT INTO practice_answers (session_id, question_index, round, question_json, user_answer, correct_answer, correct) VALUES (1, ?, 1, '[1]', 1, 1, 1)",
        [i],
      );
    }
    await db.execAsync("DELETE FROM practice_sessions WHERE id = ?", [1]);
    expect(await db.getFirstAsync("SELECT COUNT(*) as n FROM practice_answers")).toEqual({ n: 0 });
  });

  it("fails a statement without persisting it", async () => {
    const persist = vi.spyOn(db, "persist");
    await expect(db.execAsync("INSERT INTO missing (n) VALUES (?)", [1])).rejects.toThrow("no such table: missing");
    expect(persist).not.toHaveBeenCalled();
  });

  it("completes persists in the order they were asked for", async () => {
    const finished: number[] = [];
    await Promise.all(
      [1, 2, 3, 4, 5].map((i) =>
        db.execAsync("INSERT INTO t (n, s) VALUES (?, ?)", [i, "x".repeat(i * 30_000)]).then(() => finished.push(i)),
      ),
    );
    expect(finished).toEqual([1, 2, 3, 4, 5]);
    expect(bytesEqual(await storedImage(), db.db.export())).toBe(true);
    const reopened = await (await page()).getDatabase();
    const rows = await reopened.getAllAsync<{ n: number }>("SELECT n FROM t ORDER BY id");
    expect(rows.map((r) => r.n)).toEqual([1, 2, 3, 4, 5]);
  });
});

// Images larger than one chunk, with a table whose pages lie beyond the first chunk.
describe("chunked image", () => {
  let db: InstanceType<DatabaseModule["LocalDatabase"]>;
  beforeEach(async () => {
    db = await (await page()).getDatabase();
    await db.execAsync("CREATE TABLE filler (s TEXT)");
    await db.execAsync("INSERT INTO filler (s) VALUES (?)", ["f".repeat(200_000)]);
    await db.execAsync("CREATE TABLE tail (id INTEGER PRIMARY KEY, s TEXT)");
    await db.execAsync("INSERT INTO tail (s) VALUES (?)", ["orig"]);
  });

  async function reopenedTail() {
    const reopened = await (await page()).getDatabase();
    return (await reopened.getAllAsync<{ s: string }>("SELECT s FROM tail ORDER BY id")).map((r) => r.s);
  }

  it("writes a refused persist's changes with the next persist that succeeds", async () => {
    refuseNextWrite("quota");
    await expect(db.execAsync("INSERT INTO tail (s) VALUES (?)", ["kept"])).rejects.toThrow("not enough disk space");
    // This change lies in another chunk; the refused one must still be written with it.
    await db.execAsync("UPDATE user_settings SET value = 'dark' WHERE key = 'theme'");
    expect(await reopenedTail()).toEqual(["orig", "kept"]);
  });

  it("stores nothing of a write that fails part way through its chunks", async () => {
    const before = await storedImage();
    const put = FakeIDBObjectStore.prototype.put;
    let chunkPuts = 0;
    vi.spyOn(FakeIDBObjectStore.prototype, "put").mockImplementation(function (this: IDBObjectStore, ...args) {
      if (typeof args[1] === "number" && ++chunkPuts === 2) throw new DOMException("disk full", "QuotaExceededError");
      return put.apply(this, args);
    });
    await expect(
      db.execAsync("UPDATE tail SET s = 'new'; UPDATE user_settings SET value = 'dark' WHERE key = 'theme'"),
    ).rejects.toThrow("not enough disk space");
    vi.restoreAllMocks();
    expect(chunkPuts).toBe(2);
    expect(bytesEqual(await storedImage(), before)).toBe(true);
    // Both changes reach storage with the next persist that succeeds.
    await db.execAsync("INSERT INTO tail (s) VALUES ('next')");
    expect(await reopenedTail()).toEqual(["new", "next"]);
  });

  it("compares each persist with the one before it, also when they overlap", async () => {
    await Promise.all([
      db.execAsync("UPDATE tail SET s = ? WHERE id = 1", ["BBBB"]),
      db.execAsync("UPDATE tail SET s = ? WHERE id = 1", ["orig"]),
    ]);
    expect(bytesEqual(await storedImage(), db.db.export())).toBe(true);
    expect(await reopenedTail()).toEqual(["orig"]);
  });

  it("writes only changed chunks, reassembles at open, and drops chunks when the image shrinks", async () => {
    await db.execAsync("CREATE TABLE big (id INTEGER PRIMARY KEY, s TEXT)");
    for (let i = 0; i < 8; i++) await db.execAsync("INSERT INTO big (s) VALUES (?)", [`${i}`.repeat(100_000)]);
    const large = await readStored();
    expect(large.count).toBeGreaterThan(10);

    const put = vi.spyOn(FakeIDBObjectStore.prototype, "put");
    await db.execAsync("UPDATE user_settings SET value = 'dark' WHERE key = 'theme'");
    const chunkPuts = put.mock.calls.filter(([, key]) => typeof key === "number");
    expect(chunkPuts.length).toBeGreaterThan(0);
    expect(chunkPuts.length).toBeLessThanOrEqual(3);
    put.mockRestore();

    const big = await (await page()).getDatabase();
    const rows = await big.getAllAsync<{ s: string }>("SELECT s FROM big ORDER BY id");
    expect(rows.map((r) => r.s)).toEqual(Array.from({ length: 8 }, (_, i) => `${i}`.repeat(100_000)));

    await big.execAsync("DELETE FROM big WHERE id > 1");
    await big.execAsync("VACUUM");
    const small = await readStored();
    expect(small.count).toBeLessThan(large.count as number);
    expect([...small.chunks.keys()]).toEqual(Array.from({ length: small.count as number }, (_, i) => i));
    expect(bytesEqual(await storedImage(), big.db.export())).toBe(true);

    const shrunk = await (await page()).getDatabase();
    expect(await shrunk.getAllAsync("SELECT id FROM big")).toEqual([{ id: 1 }]);
    expect((await settingsRows(shrunk)).theme).toBe("dark");
  });
});
