import { createHash } from "node:crypto";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { CHUNK_SIZE, DATABASE_STORAGE_KEY } from "./imageStore";
import { freshStorage, makeImage, putStoredImage, readStored } from "./test-support";

afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

// Changes what IndexedDB holds the way damage from outside would.
async function damage(change: (chunks: IDBObjectStore, meta: IDBObjectStore) => void): Promise<void> {
  const idb = await new Promise<IDBDatabase>((resolve, reject) => {
    const req = indexedDB.open(DATABASE_STORAGE_KEY, 1);
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error);
  });
  const tx = idb.transaction(["chunks", "meta"], "readwrite");
  change(tx.objectStore("chunks"), tx.objectStore("meta"));
  await new Promise<void>((resolve, reject) => {
    tx.oncomplete = () => resolve();
    tx.onabort = () => reject(tx.error);
  });
  idb.close();
}

// What IndexedDB holds, with each chunk by its digest: deep comparison of large byte arrays is slow.
async function snapshot() {
  const { count, chunks } = await readStored();
  const digest = (v: unknown) =>
    v instanceof Uint8Array ? createHash("sha256").update(v).digest("hex") : JSON.stringify(v);
  return { count, chunks: [...chunks].map(([key, value]) => [key, digest(value)]) };
}

function flipBytes(chunk: Uint8Array, from: number, count: number): Uint8Array {
  const copy = chunk.slice();
  for (let i = from; i < from + count; i++) copy[i] = copy[i]! ^ 0xff;
  return copy;
}

describe("a damaged store", () => {
  let chunkCount: number;

  beforeEach(async () => {
    freshStorage();
    // Thousands of indexed rows: every chunk past the first holds b-tree pages.
    const rows = Array.from({ length: 2500 }, (_, i) => `(${i}, 'session ${i} ${"x".repeat(60)}')`).join(", ");
    const image = await makeImage(
      `CREATE TABLE t (id INTEGER PRIMARY KEY, s TEXT); CREATE INDEX t_s ON t(s); INSERT INTO t VALUES ${rows}; PRAGMA user_version = 5;`,
    );
    chunkCount = Math.ceil(image.length / CHUNK_SIZE);
    expect(chunkCount).toBeGreaterThan(4);
    await putStoredImage(image);
  });

  const middle = () => Math.floor(chunkCount / 2);

  it.each<[string, (chunks: IDBObjectStore, meta: IDBObjectStore) => void, RegExp]>([
    ["the count record deleted", (_, meta) => meta.delete("chunkCount"), /chunk count is missing while \d+ chunks are stored/],
    ["a count of 0", (_, meta) => meta.put(0, "chunkCount"), /chunk count is 0 while \d+ chunks are stored/],
    ["a count stored as text", (_, meta) => meta.put("7", "chunkCount"), /unreadable chunk count "7"/],
    ["a negative count", (_, meta) => meta.put(-1, "chunkCount"), /unreadable chunk count -1/],
    ["a fractional count", (_, meta) => meta.put(2.5, "chunkCount"), /unreadable chunk count 2.5/],
    ["a middle chunk deleted", (chunks) => chunks.delete(middle()), /chunks are missing/],
    ["the last chunk deleted", (chunks) => chunks.delete(chunkCount - 1), /chunks are missing/],
    ["a chunk that is not bytes", (chunks) => chunks.put("not bytes", 1), /chunks are missing/],
    ["the first chunk overwritten", (chunks) => chunks.put(new Uint8Array(CHUNK_SIZE).fill(7), 0), /file is not a database/],
  ])("with %s is kept whole and reported as damaged", async (_, change, cause) => {
    await damage(change);
    const before = await snapshot();
    const { getDatabase } = await import("./database");
    for (let attempt = 0; attempt < 2; attempt++) {
      const failure = await getDatabase().then(
        () => null,
        (e: unknown) => e as Error,
      );
      expect(failure?.name).toBe("DamagedStoreError");
      expect(failure?.message).toMatch(cause);
    }
    expect(await snapshot()).toEqual(before);
  });

  it.each([
    ["over a page's header", 0, /database disk image is malformed/],
    ["inside a page's cells", 100, /the database check found damage: \*\*\* in database main \*\*\*\n.*page/],
  ])("with 64 flipped bytes in a middle chunk %s fails on open and is kept whole", async (_, offset, cause) => {
    const found = (await readStored()).chunks.get(middle())!;
    await damage((chunks) => chunks.put(flipBytes(found, offset, 64), middle()));
    const before = await snapshot();
    const { getDatabase } = await import("./database");
    const failure = await getDatabase().then(
      () => null,
      (e: unknown) => e as Error,
    );
    expect(failure?.name).toBe("DamagedStoreError");
    expect(failure?.message).toMatch(cause);
    expect(await snapshot()).toEqual(before);
  });

  it("without a count or any chunk is a new database", async () => {
    await damage((chunks, meta) => {
      chunks.clear();
      meta.clear();
    });
    const { getDatabase } = await import("./database");
    const db = await getDatabase();
    expect(await db.getFirstAsync("PRAGMA user_version")).toEqual({ user_version: 5 });
    expect((await readStored()).count).toBeGreaterThan(0);
  });
});

describe("opening IndexedDB", () => {
  // An open request that answers only when the test says so.
  function stubOpen() {
    const req: Record<string, unknown> & { result?: unknown } = {};
    vi.stubGlobal("indexedDB", { open: () => req });
    return req as {
      onblocked?: () => void;
      onsuccess?: () => void;
      result?: unknown;
    };
  }

  it.each([
    ["no answer at all", false, /within 0.05 seconds: IndexedDB did not answer/],
    ["an open blocked by another connection", true, /within 0.05 seconds: another connection to it did not close/],
  ])("ends %s with a time-out that names the cause", async (_, blocked, message) => {
    const { openIdb } = await import("./imageStore");
    const req = stubOpen();
    const opening = openIdb(50);
    if (blocked) req.onblocked?.();
    await expect(opening).rejects.toMatchObject({ name: "DatabaseOpenError", message: expect.stringMatching(message) });

    // An answer after the time-out is closed at once, so it holds nothing open.
    const close = vi.fn();
    req.result = { close };
    req.onsuccess?.();
    expect(close).toHaveBeenCalledTimes(1);
  });
});
