// Test helpers: a fresh IndexedDB and local storage per test, the engine's bytes from node_modules,
// and fresh database modules so that each test opens its own database.
import "fake-indexeddb/auto";
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { IDBDatabase as FakeIDBDatabase, IDBFactory } from "fake-indexeddb";
import { vi } from "vitest";
import { CHUNK_SIZE, DATABASE_STORAGE_KEY } from "./imageStore";

const require = createRequire(import.meta.url);
export const WASM_BYTES = readFileSync(require.resolve("sql.js/dist/sql-wasm.wasm"));

/** In-memory Storage with the web API's shape. */
export class MemoryStorage implements Storage {
  private readonly items = new Map<string, string>();
  get length(): number {
    return this.items.size;
  }
  clear(): void {
    this.items.clear();
  }
  getItem(key: string): string | null {
    return this.items.get(key) ?? null;
  }
  key(index: number): string | null {
    return [...this.items.keys()][index] ?? null;
  }
  removeItem(key: string): void {
    this.items.delete(key);
  }
  setItem(key: string, value: string): void {
    this.items.set(key, String(value));
  }
}

/** A new, empty IndexedDB and local storage for the database modules to open. */
export function stubStorage(): { localStorage: MemoryStorage; indexedDB: IDBFactory } {
  const localStorage = new MemoryStorage();
  const indexedDB = new IDBFactory();
  vi.stubGlobal("localStorage", localStorage);
  vi.stubGlobal("indexedDB", indexedDB);
  vi.stubGlobal("__sqlWasmBinary", WASM_BYTES);
  return { localStorage, indexedDB };
}

/** New, empty stores, and the next imports of the database modules start afresh. */
export function freshStorage(): { localStorage: MemoryStorage; indexedDB: IDBFactory } {
  const stores = stubStorage();
  vi.resetModules();
  return stores;
}

function openRaw(): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    const req = indexedDB.open(DATABASE_STORAGE_KEY, 1);
    req.onupgradeneeded = () => {
      req.result.createObjectStore("chunks");
      req.result.createObjectStore("meta");
    };
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error);
  });
}

function txDone(tx: IDBTransaction): Promise<void> {
  return new Promise((resolve, reject) => {
    tx.oncomplete = () => resolve();
    tx.onerror = () => reject(tx.error);
    tx.onabort = () => reject(tx.error);
  });
}

/** What IndexedDB holds: the chunk count and every stored chunk by key. */
export async function readStored(): Promise<{ count: unknown; chunks: Map<number, Uint8Array> }> {
  const idb = await openRaw();
  const tx = idb.transaction(["chunks", "meta"], "readonly");
  const count = new Promise<unknown>((resolve) => {
    const r = tx.objectStore("meta").get("chunkCount");
    r.onsuccess = () => resolve(r.result);
  });
  const chunks = new Map<number, Uint8Array>();
  const cursor = tx.objectStore("chunks").openCursor();
  cursor.onsuccess = () => {
    const c = cursor.result;
    if (!c) return;
    chunks.set(c.key as number, c.value as Uint8Array);
    c.continue();
  };
  await txDone(tx);
  idb.close();
  return { count: await count, chunks };
}

/** The stored image reassembled from chunks 0..count-1, or null when there is none. */
export async function storedImage(): Promise<Uint8Array | null> {
  const { count, chunks } = await readStored();
  if (count === undefined) return null;
  const parts = Array.from({ length: count as number }, (_, i) => chunks.get(i)!);
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}

/** Puts an image into IndexedDB the way the store lays it out. */
export async function putStoredImage(image: Uint8Array): Promise<void> {
  const idb = await openRaw();
  const tx = idb.transaction(["chunks", "meta"], "readwrite");
  const count = Math.ceil(image.length / CHUNK_SIZE);
  for (let i = 0; i < count; i++) tx.objectStore("chunks").put(image.slice(i * CHUNK_SIZE, (i + 1) * CHUNK_SIZE), i);
  tx.objectStore("meta").put(count, "chunkCount");
  await txDone(tx);
  idb.close();
}

/** A database image made directly with the engine. */
export async function makeImage(script: string): Promise<Uint8Array> {
  const { loadSqlEngine } = await import("./engine");
  const engine = await loadSqlEngine();
  const db = new engine.Database();
  db.exec(script);
  const image = db.export();
  db.close();
  return image;
}

/** The legacy local-storage form of an image: a JSON array of byte values. */
export function legacyText(image: Uint8Array): string {
  return JSON.stringify(Array.from(image));
}

/** Byte equality without element-by-element deep comparison, which is slow on large images. */
export function bytesEqual(a: Uint8Array | null, b: Uint8Array | null): boolean {
  if (!a || !b) return a === b;
  return Buffer.from(a.buffer, a.byteOffset, a.byteLength).equals(Buffer.from(b.buffer, b.byteOffset, b.byteLength));
}

/** The next read-write transaction is refused, as a full disk or quota would. */
export function refuseNextWrite(message: string) {
  const original = FakeIDBDatabase.prototype.transaction;
  let refused = false;
  return vi
    .spyOn(FakeIDBDatabase.prototype, "transaction")
    .mockImplementation(function (this: IDBDatabase, ...args: Parameters<IDBDatabase["transaction"]>) {
      if (!refused && args[1] === "readwrite") {
        refused = true;
        throw new DOMException(message, "QuotaExceededError");
      }
      return original.apply(this, args);
    });
}
