// The page's one SQLite database: statement operations, the stored image, opening and migrations.
import type { Database, Statement } from "sql.js";
import { loadSqlEngine, type SqlEngine } from "./engine";
import { DamagedStoreError } from "./errors";
import { ImageStore } from "./imageStore";

export { DATABASE_STORAGE_KEY } from "./imageStore";

export const SCHEMA_VERSION = 5;

/** A statement parameter; NaN is bound as NULL. */
export type SqlParam = string | number | null;
export type SqlValue = string | number | null | Uint8Array;
export type SqlRow = Record<string, SqlValue>;

function bindAll(stmt: Statement, params: readonly SqlParam[]): void {
  stmt.bind(params.map((p) => (typeof p === "number" && Number.isNaN(p) ? null : p)));
}

/** Statements of one transaction: they run at once, inside the transaction, and persist nothing. */
export interface Transaction {
  /** The first statement with the parameters, or the whole text as a script without any. */
  run(sql: string, params?: readonly SqlParam[]): void;
  /** One statement, prepared once and run with each list of parameters in turn. */
  runEach(sql: string, rows: Iterable<readonly SqlParam[]>): void;
  first<T = SqlRow>(sql: string, params?: readonly SqlParam[]): T | null;
  all<T = SqlRow>(sql: string, params?: readonly SqlParam[]): T[];
}

export class LocalDatabase {
  /** The open engine connection, kept for the life of the page. */
  readonly db: Database;
  private readonly store: ImageStore;
  // Operations run one at a time, each to the end of its persist: another caller's statements never land
  // inside a transaction, between an insert and the read of its id, or in a unit that is being undone.
  private queue: Promise<unknown> = Promise.resolve();
  private readonly tx: Transaction;
  // Connection state that export() or a revert reset and that is still to be put back.
  private owed: { foreignKeys: boolean; lastId: number } | null = null;

  constructor(db: Database, store: ImageStore) {
    this.db = db;
    this.store = store;
    this.tx = {
      run: (sql, params) => this.runNow(sql, params),
      runEach: (sql, rows) => this.runEachNow(sql, rows),
      first: (sql, params) => this.firstNow(sql, params),
      all: (sql, params) => this.allNow(sql, params),
    };
  }

  /** Runs the first statement with the parameters, or the whole text as a script without any; then persists. */
  execAsync(sql: string, params?: readonly SqlParam[]): Promise<void> {
    return this.exclusive(async () => {
      this.runNow(sql, params);
      await this.persist();
    });
  }

  getFirstAsync<T = SqlRow>(sql: string, params?: readonly SqlParam[]): Promise<T | null> {
    return this.exclusive(async () => this.firstNow<T>(sql, params));
  }

  getAllAsync<T = SqlRow>(sql: string, params?: readonly SqlParam[]): Promise<T[]> {
    return this.exclusive(async () => this.allNow<T>(sql, params));
  }

  /**
   * Runs `work` as one SQL transaction and persists once. A failing statement rolls the whole unit back.
   * When the image cannot be stored, storage keeps the state before the unit, and `revert` (given the
   * transaction and what `work` yielded) undoes the committed unit in the open database too, so a failed
   * operation is gone from both. `work` is synchronous, so nothing can run between its statements.
   */
  transactionAsync<T>(work: (tx: Transaction) => T, revert?: (tx: Transaction, result: T) => void): Promise<T> {
    return this.exclusive(async () => {
      const result = this.inTransaction(work);
      try {
        await this.persist();
      } catch (err) {
        if (revert) this.revertNow(revert, result);
        throw err;
      }
      return result;
    });
  }

  /** Stores a complete image of the database; the connection is left as it was. */
  persist(): Promise<void> {
    let image: Uint8Array;
    try {
      image = this.takeImage();
    } catch (err) {
      return Promise.reject(err);
    }
    return this.store.write(image);
  }

  private exclusive<T>(op: () => Promise<T>): Promise<T> {
    const result = this.queue.then(() => {
      this.settle();
      return op();
    });
    this.queue = result.catch(() => undefined);
    return result;
  }

  // What the revert puts back was the stored state before the unit, answers without a session included,
  // so foreign keys are not checked while it runs.
  private revertNow<T>(revert: (tx: Transaction, result: T) => void, result: T): void {
    const foreignKeys = this.db.exec("PRAGMA foreign_keys")[0]?.values[0]?.[0] === 1;
    try {
      this.db.run("PRAGMA foreign_keys = OFF");
      this.inTransaction((tx) => revert(tx, result));
    } catch {
      // The unit stays in the open database and is stored with the next persist that succeeds.
    } finally {
      this.owed = { foreignKeys, lastId: 0 };
      this.settleQuietly();
    }
  }

  private inTransaction<T>(work: (tx: Transaction) => T): T {
    this.db.run("BEGIN");
    try {
      const result = work(this.tx);
      if (result instanceof Promise) throw new Error("A transaction's work must be synchronous");
      this.db.run("COMMIT");
      return result;
    } catch (err) {
      try {
        this.db.run("ROLLBACK");
      } catch {
        // Some failures end the transaction themselves; nothing is left to roll back.
      }
      throw err;
    }
  }

  private runNow(sql: string, params?: readonly SqlParam[]): void {
    if (params && params.length > 0) {
      const stmt = this.db.prepare(sql);
      try {
        bindAll(stmt, params);
        stmt.step();
      } finally {
        stmt.free();
      }
    } else {
      this.db.exec(sql);
    }
  }

  private runEachNow(sql: string, rows: Iterable<readonly SqlParam[]>): void {
    const stmt = this.db.prepare(sql);
    try {
      for (const params of rows) {
        bindAll(stmt, params);
        stmt.step();
        stmt.reset();
      }
    } finally {
      stmt.free();
    }
  }

  private firstNow<T>(sql: string, params?: readonly SqlParam[]): T | null {
    const stmt = this.db.prepare(sql);
    try {
      if (params && params.length > 0) bindAll(stmt, params);
      return stmt.step() ? (stmt.getAsObject() as T) : null;
    } finally {
      stmt.free();
    }
  }

  private allNow<T>(sql: string, params?: readonly SqlParam[]): T[] {
    const stmt = this.db.prepare(sql);
    try {
      if (params && params.length > 0) bindAll(stmt, params);
      const rows: T[] = [];
      while (stmt.step()) rows.push(stmt.getAsObject() as T);
      return rows;
    } finally {
      stmt.free();
    }
  }

  // export() closes and reopens the connection, which turns foreign keys off and forgets the last
  // inserted row id; both are put back before any other statement can run.
  private takeImage(): Uint8Array {
    const foreignKeys = this.db.exec("PRAGMA foreign_keys")[0]?.values[0]?.[0] === 1;
    const lastId = Number(this.db.exec("SELECT last_insert_rowid()")[0]?.values[0]?.[0] ?? 0);
    const image = this.db.export();
    this.owed = { foreignKeys, lastId };
    this.settleQuietly();
    return image;
  }

  // The image is taken either way; what could not be put back now is put back before the next operation.
  private settleQuietly(): void {
    try {
      this.settle();
    } catch {
      // Owed still.
    }
  }

  private settle(): void {
    const owed = this.owed;
    if (!owed) return;
    if (owed.foreignKeys) this.db.run("PRAGMA foreign_keys = ON");
    if (owed.lastId !== 0) {
      // An INSERT with an explicit rowid into a scratch table sets the connection's last inserted row id.
      this.db.run("CREATE TEMP TABLE IF NOT EXISTS last_rowid_restore (x)");
      this.db.run("INSERT OR REPLACE INTO temp.last_rowid_restore (rowid) VALUES (?)", [owed.lastId]);
      this.db.run("DROP TABLE temp.last_rowid_restore");
    }
    this.owed = null;
  }
}

const PRACTICE_SESSIONS_COLUMNS = [
  "id INTEGER PRIMARY KEY AUTOINCREMENT",
  "started_at INTEGER NOT NULL",
  "finished_at INTEGER NOT NULL",
  "duration_ms INTEGER NOT NULL",
  "practice_type TEXT NOT NULL",
  "mode TEXT NOT NULL",
  "level TEXT",
  "speed TEXT NOT NULL",
  "num_questions INTEGER NOT NULL",
  "total INTEGER NOT NULL",
  "answered INTEGER NOT NULL",
  "correct INTEGER NOT NULL",
  "missed INTEGER NOT NULL",
  "remaining INTEGER NOT NULL",
  "accuracy REAL NOT NULL",
  "ended_early INTEGER NOT NULL",
  "settings_json TEXT NOT NULL",
];

const PRACTICE_ANSWERS_COLUMNS = [
  "id INTEGER PRIMARY KEY AUTOINCREMENT",
  "session_id INTEGER NOT NULL REFERENCES practice_sessions(id) ON DELETE CASCADE",
  "question_index INTEGER NOT NULL",
  "round INTEGER NOT NULL",
  "question_json TEXT NOT NULL",
  "user_answer INTEGER NOT NULL",
  "correct_answer INTEGER NOT NULL",
  "correct INTEGER NOT NULL",
];

export const CREATE_PRACTICE_TABLES = [
  `CREATE TABLE IF NOT EXISTS practice_sessions (${PRACTICE_SESSIONS_COLUMNS.join(", ")});`,
  `CREATE TABLE IF NOT EXISTS practice_answers (${PRACTICE_ANSWERS_COLUMNS.join(", ")});`,
  "CREATE INDEX IF NOT EXISTS idx_practice_sessions_finished_at ON practice_sessions(finished_at);",
  "CREATE INDEX IF NOT EXISTS idx_practice_sessions_type_finished_at ON practice_sessions(practice_type, finished_at);",
  "CREATE INDEX IF NOT EXISTS idx_practice_answers_session_id ON practice_answers(session_id);",
].join("\n");

function seed(rows: readonly (readonly [string, string])[]): string[] {
  return rows.map(([key, value]) => `INSERT OR IGNORE INTO user_settings (key, value) VALUES ('${key}', '${value}');`);
}

export const CREATE_USER_SETTINGS = [
  "CREATE TABLE IF NOT EXISTS user_settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);",
  ...seed([
    ["theme", "system"],
    ["flash_level", "Foundation"],
    ["flash_speed", "Normal"],
    ["flash_questions", "5"],
    ["listening_level", "Prefoundation"],
    ["listening_speed", "Normal"],
    ["listening_subtraction", "false"],
    ["listening_warning", "true"],
  ]),
].join("\n");

export const UPGRADE_TO_5 = [
  ...seed([
    ["listening_questions", "2"],
    ["notifications_enabled", "false"],
    ["onboarding_completed", "false"],
  ]),
  `PRAGMA user_version = ${SCHEMA_VERSION};`,
].join("\n");

// Bytes that are no database, and damage inside its pages, fail here: before any persist could store
// the open database over the original.
function openStoredImage(engine: SqlEngine, image: Uint8Array): Database {
  let conn: Database | undefined;
  try {
    conn = new engine.Database(image);
    conn.exec("SELECT COUNT(*) FROM sqlite_master");
    const found = (conn.exec("PRAGMA quick_check")[0]?.values ?? []).map((row) => String(row[0]));
    if (found.length !== 1 || found[0] !== "ok") {
      const report = found.join("\n") || "no answer";
      throw new Error(`the database check found damage: ${report.length > 400 ? `${report.slice(0, 400)}...` : report}`);
    }
    return conn;
  } catch (err) {
    conn?.close();
    throw new DamagedStoreError(err instanceof Error ? err.message : String(err));
  }
}

/**
 * Opens the stored database (or a new one) and migrates it to the current schema. A stored image that
 * cannot be opened fails with DamagedStoreError and is left exactly as it was.
 */
export async function openDatabase(): Promise<LocalDatabase> {
  const engine = await loadSqlEngine();
  const { store, image } = await ImageStore.open();
  let conn: Database | undefined;
  try {
    conn = image ? openStoredImage(engine, image) : new engine.Database();
    const local = new LocalDatabase(conn, store);
    await local.execAsync("PRAGMA foreign_keys = ON");
    const row = await local.getFirstAsync<{ user_version?: number | null }>("PRAGMA user_version");
    const version = Number(row?.user_version ?? 0) || 0;
    if (version === 0) await local.execAsync(CREATE_PRACTICE_TABLES);
    if (version < 2) await local.execAsync(CREATE_USER_SETTINGS);
    if (version < SCHEMA_VERSION) await local.execAsync(UPGRADE_TO_5);
    else await local.execAsync(`PRAGMA user_version = ${Math.max(version, SCHEMA_VERSION)}`);
    return local;
  } catch (err) {
    conn?.close();
    store.close();
    throw err;
  }
}

let instance: LocalDatabase | null = null;
let opening: Promise<LocalDatabase> | null = null;

/** The page's one database; concurrent first callers share one open, and a failed open is not kept. */
export function getDatabase(): Promise<LocalDatabase> {
  if (instance) return Promise.resolve(instance);
  if (!opening) {
    opening = openDatabase().then(
      (db) => {
        instance = db;
        opening = null;
        return db;
      },
      (err: unknown) => {
        opening = null;
        throw err;
      },
    );
  }
  return opening;
}
