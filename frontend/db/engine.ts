// Loads the SQLite WebAssembly engine once per page; every caller shares the same load.
import initSqlJs from "sql.js";
import type { SqlJsStatic } from "sql.js";

export type SqlEngine = SqlJsStatic;

// The engine asks for its module by file name; the page serves exactly one.
const WASM_URL = "/sql-wasm.wasm";

let engine: Promise<SqlEngine> | null = null;

// Bytes the bootstrap pre-loaded, when it did.
function preloadedBinary(): ArrayBuffer | undefined {
  const bytes = (globalThis as { __sqlWasmBinary?: unknown }).__sqlWasmBinary;
  if (bytes instanceof ArrayBuffer) return bytes;
  if (ArrayBuffer.isView(bytes)) {
    return new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength).slice().buffer;
  }
  return undefined;
}

/** Yields the engine; a failed load is kept, so later calls fail the same way until the page reloads. */
export function loadSqlEngine(): Promise<SqlEngine> {
  if (!engine) {
    const wasmBinary = preloadedBinary();
    engine = wasmBinary ? initSqlJs({ wasmBinary }) : initSqlJs({ locateFile: () => WASM_URL });
  }
  return engine;
}
