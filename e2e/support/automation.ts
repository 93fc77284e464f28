// Calls into the page's automation hook (installed by the app only under WebDriver) and reads its stored data.
import { eventually, type Browser } from "./app";

export type HookOutcome<T> = { ok: true; value: T } | { ok: false; error: string };

/** Waits until the page has installed the hook. */
export async function waitForHook(browser: Browser): Promise<void> {
  await eventually(
    () => browser.execute(() => typeof (window as any).__quorivoAutomation === "object"),
    "the automation hook",
  );
}

/** Runs one of the hook's functions in the page and hands back its value or its error text. */
export async function callHookRaw<T>(browser: Browser, name: string, ...args: unknown[]): Promise<HookOutcome<T>> {
  return browser.executeAsync(
    (fn: string, a: unknown[], done: (o: unknown) => void) => {
      const hook = (window as any).__quorivoAutomation;
      if (!hook || typeof hook[fn] !== "function") {
        done({ ok: false, error: `no hook function ${fn}` });
        return;
      }
      Promise.resolve()
        .then(() => hook[fn](...a))
        .then(
          (value: unknown) => done({ ok: true, value: value === undefined ? null : value }),
          (e: unknown) => done({ ok: false, error: e instanceof Error ? e.message : String(e) }),
        );
    },
    name,
    args,
  ) as Promise<HookOutcome<T>>;
}

export async function callHook<T>(browser: Browser, name: string, ...args: unknown[]): Promise<T> {
  const outcome = await callHookRaw<T>(browser, name, ...args);
  if (!outcome.ok) throw new Error(`${name} failed in the page: ${outcome.error}`);
  return outcome.value;
}

/** Runs a query through the page's open database and yields its rows. */
export function queryInPage<T>(browser: Browser, sql: string, params: unknown[] = []): Promise<T[]> {
  return browser.executeAsync(
    (text: string, p: unknown[], done: (r: unknown) => void) => {
      (window as any).__quorivoAutomation
        .getDatabase()
        .then((db: any) => db.getAllAsync(text, p))
        .then(
          (rows: unknown[]) => done({ rows }),
          (e: unknown) => done({ error: String(e) }),
        );
    },
    sql,
    params,
  ).then((r: any) => {
    if (r.error) throw new Error(`query failed in the page: ${r.error}`);
    return r.rows as T[];
  });
}

/**
 * Reads the database image as the page's IndexedDB holds it, straight from the store (not through the
 * app's code): the chunk count and the chunks joined in key order, or null when no image is stored.
 */
export async function readStoredImage(browser: Browser): Promise<{ chunkCount: number; bytes: Uint8Array } | null> {
  const r = await browser.executeAsync((done: (r: unknown) => void) => {
    const req = indexedDB.open("veska-desktop-db");
    let created = false;
    // No database yet: leave none behind, or the app's own open would find one without its stores.
    req.onupgradeneeded = () => {
      created = true;
      req.transaction!.abort();
    };
    req.onerror = () => done(created ? { image: null } : { error: String(req.error) });
    req.onsuccess = () => {
      const idb = req.result;
      if (!idb.objectStoreNames.contains("meta")) {
        idb.close();
        done({ image: null });
        return;
      }
      const tx = idb.transaction(["meta", "chunks"], "readonly");
      const count = tx.objectStore("meta").get("chunkCount");
      const keys = tx.objectStore("chunks").getAllKeys();
      const values = tx.objectStore("chunks").getAll();
      tx.oncomplete = () => {
        idb.close();
        if (count.result === undefined) {
          done({ image: null });
          return;
        }
        // Bytes travel as text: one character per byte keeps the WebDriver answer small.
        let text = "";
        for (const v of values.result as Uint8Array[]) {
          const bytes = new Uint8Array(v.buffer, v.byteOffset, v.byteLength);
          for (let i = 0; i < bytes.length; i += 8192) text += String.fromCharCode(...bytes.subarray(i, i + 8192));
        }
        done({ image: { chunkCount: count.result, keys: keys.result, text } });
      };
      tx.onerror = () => done({ error: String(tx.error) });
    };
  });
  const result = r as { error?: string; image?: { chunkCount: number; keys: number[]; text: string } | null };
  if (result.error) throw new Error(`reading IndexedDB failed: ${result.error}`);
  if (!result.image) return null;
  const { chunkCount, keys, text } = result.image;
  if (keys.length !== chunkCount || keys.some((k, i) => k !== i)) {
    throw new Error(`stored chunks ${JSON.stringify(keys)} do not match the chunk count ${chunkCount}`);
  }
  return { chunkCount, bytes: Uint8Array.from(text, (c) => c.charCodeAt(0)) };
}
