import path from "node:path";
import { fileURLToPath } from "node:url";
import { defineConfig } from "vitest/config";

const root = path.dirname(fileURLToPath(import.meta.url));

// End-to-end suites drive the real app over WebDriver; each file starts its own app instances.
export default defineConfig({
  test: {
    root,
    include: ["**/*.e2e.test.ts"],
    setupFiles: ["./support/setup.ts"],
    environment: "node",
    testTimeout: 120_000,
    hookTimeout: 120_000,
    maxWorkers: 3,
  },
});
