import path from "node:path";
import { fileURLToPath } from "node:url";
import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import { loadBuildSettings } from "./vite.config";

const root = path.dirname(fileURLToPath(import.meta.url));
const settings = loadBuildSettings("dev");

export default defineConfig({
  plugins: [react()],
  resolve: { alias: { "@": path.join(root, "frontend") } },
  define: {
    "import.meta.env.VITE_BACKEND_URL": JSON.stringify(settings.backendUrl),
    "import.meta.env.VITE_CLERK_PUBLISHABLE_KEY": JSON.stringify(settings.clerkPublishableKey),
    __QUORIVO_SETTINGS__: JSON.stringify({
      centreContact: settings.centreContact,
      supportContact: settings.supportContact,
      videoChannelUrl: settings.videoChannelUrl,
      fontStyles: settings.hosts.fontStyles,
      fontFiles: settings.hosts.fontFiles,
    }),
  },
  test: {
    include: ["frontend/**/*.test.{ts,tsx}", "devservices/**/*.test.ts"],
    environment: "node",
    setupFiles: [path.join(root, "frontend", "test-setup.ts")],
  },
});
