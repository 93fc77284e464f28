// Fetches the SQLite engine's module once at start, so that opening the database instantiates it from memory.
declare global {
  interface Window {
    __sqlWasmBinary?: Uint8Array;
  }
}

export async function preloadSqlWasm(): Promise<void> {
  try {
    const response = await fetch("/sql-wasm.wasm");
    if (!response.ok) return;
    window.__sqlWasmBinary = new Uint8Array(await response.arrayBuffer());
  } catch {
    console.warn("[main] Could not pre-load sql.js WASM");
  }
}
