// Node set-up for the database benchmarks: IndexedDB from fake-indexeddb, the engine from node_modules.
import "fake-indexeddb/auto";
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";

const require = createRequire(import.meta.url);
(globalThis as { __sqlWasmBinary?: unknown }).__sqlWasmBinary = readFileSync(
  require.resolve("sql.js/dist/sql-wasm.wasm"),
);
