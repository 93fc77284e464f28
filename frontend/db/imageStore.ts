// Keeps the database image in IndexedDB as fixed-size chunks and rewrites only the chunks that changed:
// local storage holds about 5 MiB of text, and whole-image writes grow with the history.
import { DamagedStoreError, DatabaseOpenError, storageError } from "./errors";

/** Name of the IndexedDB database, and the key of the legacy local-storage value. */
export const DATABASE_STORAGE_KEY = "veska-desktop-db";

/** Bytes per stored chunk. A SQLite page is 4 KiB, so one chunk holds 16 pages. */
export const CHUNK_SIZE = 64 * 1024;

const IDB_VERSION = 1;
const CHUNKS = "chunks";
const META = "meta";
const CHUNK_COUNT = "chunkCount";

/** How long the page waits for IndexedDB to open its database before it gives up and says so. */
export const IDB_OPEN_TIMEOUT_MS = 15_000;

function request<T>(req: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(storageError(req.error, "IndexedDB request failed"));
  });
}

// The browser names a refused write (a full disk, say) on the failing request, or only as the
// transaction's error when it aborts at commit; either way the cause is kept.
function done(tx: IDBTransaction): Promise<void> {
  return new Promise((resolve, reject) => {
    tx.oncomplete = () => resolve();
    tx.onerror = (event) => {
      const failed = (event.target as IDBRequest | null)?.error;
      reject(storageError(tx.error ?? failed, "IndexedDB transaction failed"));
    };
    tx.onabort = () => reject(storageError(tx.error, "IndexedDB transaction aborted"));
  });
}

function factory(): IDBFactory {
  const idb = (globalThis as { indexedDB?: IDBFactory }).indexedDB;
  if (!idb) throw new Error("IndexedDB is not available");
  return idb;
}

// An open can wait for ever (a page held in a cache with its own open suspended, a connection that
// never closes): it ends in time, and an answer that comes after that is closed at once.
export function openIdb(timeoutMs = IDB_OPEN_TIMEOUT_MS): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    let settled = false;
    let blocked = false;
    const req = factory().open(DATABASE_STORAGE_KEY, IDB_VERSION);
    const timer = setTimeout(() => {
      settled = true;
      const why = blocked ? "another connection to it did not close" : "IndexedDB did not answer";
      reject(new DatabaseOpenError(`The local database did not open within ${timeoutMs / 1000} seconds: ${why}`));
    }, timeoutMs);
    req.onupgradeneeded = () => {
      const idb = req.result;
      if (!idb.objectStoreNames.contains(CHUNKS)) idb.createObjectStore(CHUNKS);
      if (!idb.objectStoreNames.contains(META)) idb.createObjectStore(META);
    };
    req.onblocked = () => {
      blocked = true;
    };
    req.onsuccess = () => {
      if (settled) {
        req.result.close();
        return;
      }
      settled = true;
      clearTimeout(timer);
      resolve(req.result);
    };
    req.onerror = () => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      reject(new DatabaseOpenError(`The local database could not be opened: ${req.error?.message ?? "unknown error"}`));
    };
  });
}

function legacyStorage(): Storage | undefined {
  try {
    return (globalThis as { localStorage?: Storage }).localStorage ?? undefined;
  } catch {
    return undefined;
  }
}

function sameBytes(a: Uint8Array, b: Uint8Array): boolean {
  if (a.length !== b.length) return false;
  let i = 0;
  if (a.byteOffset % 4 === 0 && b.byteOffset % 4 === 0) {
    const words = a.length >>> 2;
    const a32 = new Int32Array(a.buffer, a.byteOffset, words);
    const b32 = new Int32Array(b.buffer, b.byteOffset, words);
    for (let w = 0; w < words; w++) if (a32[w] !== b32[w]) return false;
    i = words * 4;
  }
  for (; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

function chunkAt(image: Uint8Array, index: number): Uint8Array {
  return image.subarray(index * CHUNK_SIZE, Math.min(image.length, (index + 1) * CHUNK_SIZE));
}

/** What the open found: the stored image, or null for a new database. */
export interface StoredImage {
  store: ImageStore;
  image: Uint8Array | null;
}

export class ImageStore {
  private readonly idb: IDBDatabase;
  // The image as last written; null when the stored chunks must all be rewritten.
  private stored: Uint8Array | null;
  // A legacy local-storage value is dropped once IndexedDB holds the image.
  private legacyPending: boolean;
  private tail: Promise<void> = Promise.resolve();

  private constructor(idb: IDBDatabase, stored: Uint8Array | null, legacyPending: boolean) {
    this.idb = idb;
    this.stored = stored;
    this.legacyPending = legacyPending;
  }

  /**
   * Opens the store and reads the image: from IndexedDB when it holds one, else from the legacy
   * local-storage value (a JSON array of byte values; an unreadable value gives a new database).
   */
  static async open(): Promise<StoredImage> {
    const idb = await openIdb();
    try {
      const found = await readChunks(idb);
      if (found) {
        const image = concat(found);
        const last = found.length - 1;
        const layoutOk = found.every((c, i) => (i === last ? c.length <= CHUNK_SIZE : c.length === CHUNK_SIZE));
        return { store: new ImageStore(idb, layoutOk ? image : null, false), image };
      }
      const legacy = readLegacy();
      return { store: new ImageStore(idb, null, legacy.present), image: legacy.image };
    } catch (err) {
      idb.close();
      throw err;
    }
  }

  /** Stores the image; writes complete in the order they were asked for. */
  write(image: Uint8Array): Promise<void> {
    const result = this.tail.then(() => this.writeNow(image));
    this.tail = result.catch(() => undefined);
    return result;
  }

  close(): void {
    this.idb.close();
  }

  private async writeNow(image: Uint8Array): Promise<void> {
    const stored = this.stored;
    const count = Math.ceil(image.length / CHUNK_SIZE);
    const storedCount = stored ? Math.ceil(stored.length / CHUNK_SIZE) : -1;
    const changed: number[] = [];
    for (let i = 0; i < count; i++) {
      if (!stored || i >= storedCount || !sameBytes(chunkAt(image, i), chunkAt(stored, i))) changed.push(i);
    }
    if (changed.length === 0 && count === storedCount) return;

    let tx: IDBTransaction;
    try {
      tx = this.idb.transaction([CHUNKS, META], "readwrite");
    } catch (err) {
      throw storageError(err, "IndexedDB write failed");
    }
    const finished = done(tx);
    try {
      const chunks = tx.objectStore(CHUNKS);
      // slice, not subarray: a view would carry the whole image's buffer into the store.
      for (const i of changed) chunks.put(chunkAt(image, i).slice(), i);
      chunks.delete(IDBKeyRange.lowerBound(count));
      tx.objectStore(META).put(count, CHUNK_COUNT);
    } catch (err) {
      // Left alone, the transaction would commit the chunks put so far: half of one image over the other.
      finished.catch(() => undefined);
      tx.abort();
      throw storageError(err, "IndexedDB write failed");
    }
    await finished;

    this.stored = image;
    if (this.legacyPending) {
      this.legacyPending = false;
      try {
        legacyStorage()?.removeItem(DATABASE_STORAGE_KEY);
      } catch {
        // The image is safe in IndexedDB, which the next open reads first.
      }
    }
  }
}

async function readChunks(idb: IDBDatabase): Promise<Uint8Array[] | null> {
  const tx = idb.transaction([CHUNKS, META], "readonly");
  const finished = done(tx);
  // A failed read ends the open with the request's error; the transaction's own failure then goes unawaited.
  finished.catch(() => undefined);
  const count = await request(tx.objectStore(META).get(CHUNK_COUNT));
  // Chunks without a count to say how many belong to the image: a damaged store, never a new one (the
  // first persist of a new database would delete every chunk past its own).
  if (count === undefined || count === 0) {
    const present = await request(tx.objectStore(CHUNKS).count());
    if (present > 0) {
      throw new DamagedStoreError(
        `Stored database image is damaged: ${count === undefined ? "the chunk count is missing" : "the chunk count is 0"} while ${present} chunks are stored`,
      );
    }
    if (count === undefined) {
      await finished;
      return null;
    }
  }
  if (typeof count !== "number" || !Number.isInteger(count) || count < 0) {
    throw new DamagedStoreError(`Stored database image is damaged: unreadable chunk count ${describe(count)}`);
  }
  const values: unknown[] = count > 0 ? await request(tx.objectStore(CHUNKS).getAll(IDBKeyRange.bound(0, count - 1))) : [];
  await finished;
  // Reassembling from missing chunks would hand the open a truncated file; keep the stored data instead.
  if (values.length !== count || !values.every((v) => v instanceof Uint8Array || ArrayBuffer.isView(v))) {
    throw new DamagedStoreError("Stored database image is damaged: chunks are missing");
  }
  return values.map((v) => {
    const view = v as ArrayBufferView;
    return new Uint8Array(view.buffer, view.byteOffset, view.byteLength);
  });
}

function describe(value: unknown): string {
  try {
    return JSON.stringify(value) ?? String(value);
  } catch {
    return String(value);
  }
}

function concat(chunks: Uint8Array[]): Uint8Array {
  const image = new Uint8Array(chunks.reduce((n, c) => n + c.length, 0));
  let at = 0;
  for (const c of chunks) {
    image.set(c, at);
    at += c.length;
  }
  return image;
}

function readLegacy(): { present: boolean; image: Uint8Array | null } {
  let text: string | null = null;
  try {
    text = legacyStorage()?.getItem(DATABASE_STORAGE_KEY) ?? null;
  } catch {
    text = null;
  }
  if (text === null) return { present: false, image: null };
  if (text === "") return { present: true, image: null };
  try {
    const parsed: unknown = JSON.parse(text);
    if (!Array.isArray(parsed)) return { present: true, image: null };
    return { present: true, image: Uint8Array.from(parsed as number[]) };
  } catch {
    return { present: true, image: null };
  }
}
