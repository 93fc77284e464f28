import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import path from "node:path";
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";

const root = path.dirname(fileURLToPath(import.meta.url));

// The same profile file feeds the host build, so both halves agree on the backend URL and the key.
export function loadBuildSettings(profile = process.env.QUORIVO_PROFILE ?? "dev") {
  return JSON.parse(readFileSync(path.join(root, "config", `${profile}.json`), "utf8"));
}

// Build-time values the front end reads: the two env names the SDK knows, and the links offered to users.
export function buildDefines(settings: ReturnType<typeof loadBuildSettings>) {
  return {
    "import.meta.env.VITE_BACKEND_URL": JSON.stringify(settings.backendUrl),
    "import.meta.env.VITE_CLERK_PUBLISHABLE_KEY": JSON.stringify(settings.clerkPublishableKey),
    // The release build leaves out what only tests use (the automation hook).
    __QUORIVO_TEST_HOOKS__: JSON.stringify(settings.profile !== "release"),
    __QUORIVO_SETTINGS__: JSON.stringify({
      centreContact: settings.centreContact,
      supportContact: settings.supportContact,
      videoChannelUrl: settings.videoChannelUrl,
      fontStyles: settings.hosts.fontStyles,
      fontFiles: settings.hosts.fontFiles,
    }),
  };
}

const settings = loadBuildSettings();

export default defineConfig({
  root: path.join(root, "frontend"),
  publicDir: path.join(root, "frontend", "public"),
  plugins: [
    react(),
    tailwindcss(),
    {
      name: "quorivo-font-hosts",
      transformIndexHtml: (html) =>
        html
          .replaceAll("%FONT_STYLES_HOST%", settings.hosts.fontStyles)
          .replaceAll("%FONT_FILES_HOST%", settings.hosts.fontFiles),
    },
  ],
  resolve: { alias: { "@": path.join(root, "frontend") } },
  define: buildDefines(settings),
  server: { port: 1420, strictPort: true },
  build: {
    // Each profile has its own output, so a release build never replaces what the dev build embeds.
    outDir: path.join(root, settings.profile === "release" ? "dist-release" : "dist"),
    emptyOutDir: true,
    // One script and one style sheet: the host embeds exactly what the build writes.
    rolldownOptions: { output: { inlineDynamicImports: true } },
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 4096,
  },
});
