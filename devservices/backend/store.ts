// Posts and notifications in a SQLite database (sql.js, no native build) kept in one file. The whole
// database is written after every change: first to a temporary file beside it, flushed, then renamed
// over the old one, so a crash leaves either the old or the new state on disk, never half of one.
import { closeSync, existsSync, fsyncSync, mkdirSync, openSync, readdirSync, readFileSync, renameSync, rmSync, writeSync } from "node:fs";
import path from "node:path";
import initSqlJs from "sql.js";
import type { Database, SqlValue } from "sql.js";
import type { Notification as WireNotification, NotificationInput, Post as WirePost, PostInput, PostStatus } from "../../frontend/api/records";

export type { NotificationInput, PostInput, PostStatus };
export const POST_STATUSES: readonly PostStatus[] = ["Draft", "Published"];

// The front end takes any id; this stand-in hands out whole numbers.
export interface Post extends WirePost {
  id: number;
}

export interface Notification extends WireNotification {
  id: number;
}

export interface SeedContent {
  posts: (PostInput & { createdAt: string; updatedAt?: string; publishedAt?: string | null })[];
  notifications: (NotificationInput & { createdAt: string })[];
}

const SCHEMA = `
CREATE TABLE IF NOT EXISTS posts (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  title TEXT NOT NULL,
  content TEXT NOT NULL,
  status TEXT NOT NULL CHECK (status IN ('Draft', 'Published')),
  published_at TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS notifications (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  title TEXT NOT NULL,
  body TEXT NOT NULL,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
`;

const POST_COLUMNS = "id, title, content, status, published_at, created_at, updated_at";
const NOTIFICATION_COLUMNS = "id, title, body, created_at, updated_at";

function toPost(row: SqlValue[]): Post {
  return {
    id: Number(row[0]),
    title: String(row[1]),
    content: String(row[2]),
    status: row[3] as PostStatus,
    publishedAt: row[4] === null ? null : String(row[4]),
    createdAt: String(row[5]),
    updatedAt: String(row[6]),
  };
}

function toNotification(row: SqlValue[]): Notification {
  return {
    id: Number(row[0]),
    title: String(row[1]),
    body: String(row[2]),
    createdAt: String(row[3]),
    updatedAt: String(row[4]),
  };
}

function isRunning(pid: number): boolean {
  try {
    process.kill(pid, 0);
    return true;
  } catch (err) {
    // EPERM: the process exists but belongs to someone else.
    return (err as NodeJS.ErrnoException).code === "EPERM";
  }
}

// Temporary files left beside the database by a process killed mid-write (ours included) hold nothing
// the real file lacks; a running process's own file is left to it.
function removeStaleTemporaryFiles(file: string): void {
  const prefix = `${path.basename(file)}.`;
  for (const name of readdirSync(path.dirname(file))) {
    if (!name.startsWith(prefix) || !name.endsWith(".tmp")) continue;
    const pid = name.slice(prefix.length, -".tmp".length);
    if (!/^[1-9]\d*$/.test(pid)) continue;
    if (Number(pid) === process.pid || !isRunning(Number(pid))) rmSync(path.join(path.dirname(file), name), { force: true });
  }
}

function writeAtomically(file: string, bytes: Uint8Array): void {
  const tmp = `${file}.${process.pid}.tmp`;
  const fd = openSync(tmp, "w", 0o600);
  try {
    let done = 0;
    while (done < bytes.length) done += writeSync(fd, bytes, done, bytes.length - done);
    fsyncSync(fd);
  } finally {
    closeSync(fd);
  }
  renameSync(tmp, file);
  // The rename itself must reach the disk too.
  try {
    const dir = openSync(path.dirname(file), "r");
    try {
      fsyncSync(dir);
    } finally {
      closeSync(dir);
    }
  } catch {
    // Some file systems refuse to sync a directory; the rename is still atomic there.
  }
}

export interface Store {
  readonly file: string;
  // True when the file did not exist and the database started empty.
  readonly created: boolean;
  publishedPosts(limit: number, offset: number): Post[];
  allPosts(status?: PostStatus): Post[];
  getPost(id: number): Post | undefined;
  createPost(input: PostInput): Post;
  updatePost(id: number, change: Partial<PostInput>): Post | undefined;
  deletePost(id: number): Post | undefined;
  notifications(limit?: number, offset?: number): Notification[];
  createNotification(input: NotificationInput): Notification;
  deleteNotification(id: number): Notification | undefined;
  seed(content: SeedContent): void;
  close(): void;
}

export interface StoreOptions {
  file: string;
  // The clock of the records' timestamps; tests pin it.
  now?: () => Date;
}

export async function openStore(options: StoreOptions): Promise<Store> {
  const SQL = await initSqlJs();
  const file = path.resolve(options.file);
  const now = options.now ?? (() => new Date());
  mkdirSync(path.dirname(file), { recursive: true });
  const created = !existsSync(file);
  removeStaleTemporaryFiles(file);
  const db: Database = created ? new SQL.Database() : new SQL.Database(readFileSync(file));
  db.run(SCHEMA);
  let closed = false;

  const save = () => writeAtomically(file, db.export());
  if (created) save();

  function rows(sql: string, params: SqlValue[] = []): SqlValue[][] {
    const statement = db.prepare(sql);
    try {
      statement.bind(params);
      const out: SqlValue[][] = [];
      while (statement.step()) out.push(statement.get());
      return out;
    } finally {
      statement.free();
    }
  }

  // Runs the statements of one change and writes the file once they all succeeded.
  function change<T>(fn: () => T): T {
    if (closed) throw new Error("store is closed");
    db.run("BEGIN");
    let result: T;
    try {
      result = fn();
      db.run("COMMIT");
    } catch (err) {
      db.run("ROLLBACK");
      throw err;
    }
    save();
    return result;
  }

  function lastId(): number {
    return Number(rows("SELECT last_insert_rowid()")[0]![0]);
  }

  const store: Store = {
    file,
    created,
    publishedPosts(limit, offset) {
      return rows(
        `SELECT ${POST_COLUMNS} FROM posts WHERE status = 'Published'
         ORDER BY COALESCE(published_at, created_at) DESC, id DESC LIMIT ? OFFSET ?`,
        [limit, offset],
      ).map(toPost);
    },
    allPosts(status) {
      const where = status ? "WHERE status = ?" : "";
      return rows(`SELECT ${POST_COLUMNS} FROM posts ${where} ORDER BY updated_at DESC, id DESC`, status ? [status] : []).map(toPost);
    },
    getPost(id) {
      const found = rows(`SELECT ${POST_COLUMNS} FROM posts WHERE id = ?`, [id])[0];
      return found ? toPost(found) : undefined;
    },
    createPost(input) {
      return change(() => {
        const at = now().toISOString();
        const publishedAt = input.status === "Published" ? at : null;
        db.run("INSERT INTO posts (title, content, status, published_at, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?)", [
          input.title,
          input.content,
          input.status,
          publishedAt,
          at,
          at,
        ]);
        return store.getPost(lastId())!;
      });
    },
    updatePost(id, changes) {
      return change(() => {
        const old = store.getPost(id);
        if (!old) return undefined;
        const next = { ...old, ...changes };
        const at = now().toISOString();
        // The first publication dates the post; later status changes keep that date.
        const publishedAt = old.publishedAt ?? (next.status === "Published" ? at : null);
        db.run("UPDATE posts SET title = ?, content = ?, status = ?, published_at = ?, updated_at = ? WHERE id = ?", [
          next.title,
          next.content,
          next.status,
          publishedAt,
          at,
          id,
        ]);
        return store.getPost(id)!;
      });
    },
    deletePost(id) {
      return change(() => {
        const old = store.getPost(id);
        if (old) db.run("DELETE FROM posts WHERE id = ?", [id]);
        return old;
      });
    },
    notifications(limit = -1, offset = 0) {
      return rows(`SELECT ${NOTIFICATION_COLUMNS} FROM notifications ORDER BY created_at DESC, id DESC LIMIT ? OFFSET ?`, [
        limit,
        offset,
      ]).map(toNotification);
    },
    createNotification(input) {
      return change(() => {
        const at = now().toISOString();
        db.run("INSERT INTO notifications (title, body, created_at, updated_at) VALUES (?, ?, ?, ?)", [input.title, input.body, at, at]);
        return toNotification(rows(`SELECT ${NOTIFICATION_COLUMNS} FROM notifications WHERE id = ?`, [lastId()])[0]!);
      });
    },
    deleteNotification(id) {
      return change(() => {
        const found = rows(`SELECT ${NOTIFICATION_COLUMNS} FROM notifications WHERE id = ?`, [id])[0];
        if (found) db.run("DELETE FROM notifications WHERE id = ?", [id]);
        return found ? toNotification(found) : undefined;
      });
    },
    seed(content) {
      change(() => {
        for (const p of content.posts) {
          const publishedAt = p.publishedAt !== undefined ? p.publishedAt : p.status === "Published" ? p.createdAt : null;
          db.run("INSERT INTO posts (title, content, status, published_at, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?)", [
            p.title,
            p.content,
            p.status,
            publishedAt,
            p.createdAt,
            p.updatedAt ?? publishedAt ?? p.createdAt,
          ]);
        }
        for (const n of content.notifications) {
          db.run("INSERT INTO notifications (title, body, created_at, updated_at) VALUES (?, ?, ?, ?)", [
            n.title,
            n.body,
            n.createdAt,
            n.createdAt,
          ]);
        }
      });
    },
    close() {
      if (closed) return;
      closed = true;
      db.close();
    },
  };
  return store;
}
