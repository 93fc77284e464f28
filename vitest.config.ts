import path from "node:path";
import { fileURLToPath } from "node:url";
import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import { buildDefines, loadBuildSettings } from "./vite.config";

const root = path.dirname(fileURLToPath(import.meta.url));
const settings = loadBuildSettings("dev");
const TZ_SUITES = [
  "frontend/progress/**/*.test.ts",
  "frontend/progress/ProgressPage.test.tsx",
  "frontend/progress/SessionDetailPage.test.tsx",
];

export default defineConfig({
  plugins: [react()],
  resolve: { alias: { "@": path.join(root, "frontend") } },
  define: buildDefines(settings),
  test: {
    environment: "node",
    setupFiles: [path.join(root, "frontend", "test-setup.ts")],
    // Practice days are local calendar dates: the statistics, and the screens that show days and dates, run again
    // under zones with DST and half-hour shifts.
    projects: [
      { extends: true, test: { name: "unit", include: ["frontend/**/*.test.{ts,tsx}", "devservices/**/*.test.ts", "eslint.config.test.ts"] } },
      ...["UTC", "America/New_York", "Europe/Berlin", "Australia/Lord_Howe"].map((zone) => ({
        extends: true as const,
        test: { name: `tz ${zone}`, include: TZ_SUITES, env: { TZ: zone } },
      })),
    ],
  },
});
