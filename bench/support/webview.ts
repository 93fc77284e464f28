// What the webview benchmarks share: the build directory they run against, bundling their page half into one
// script, and calling into that page half over WebDriver.
import path from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "vite";
import type { startApp } from "../../e2e/support/app";

export const benchDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
export const repoRoot = path.resolve(benchDir, "..");

/**
 * Points the e2e support at the build directory from the command line (or QUORIVO_BUILD_DIR). It reads the
 * variable when first loaded, so call this before importing anything under e2e/support.
 */
export function useBuildDirFromArgs(): void {
  const buildArg = process.argv[2] ?? process.env.QUORIVO_BUILD_DIR ?? "build";
  process.env.QUORIVO_BUILD_DIR = path.isAbsolute(buildArg) ? path.relative(repoRoot, buildArg) : buildArg;
}

export interface PageScriptOptions {
  /** Resolve the front end's "@/" imports and build React for production, for page halves that mount app code. */
  frontend?: boolean;
  minify?: boolean;
}

/** Bundles the page half `entry` (a file in bench/) into one script to run in the page. */
export async function pageScript(entry: string, name: string, options: PageScriptOptions = {}): Promise<string> {
  const result = await build({
    configFile: false,
    logLevel: "silent",
    root: benchDir,
    ...(options.frontend
      ? {
          resolve: { alias: { "@": path.join(repoRoot, "frontend") } },
          define: { "process.env.NODE_ENV": JSON.stringify("production") },
        }
      : {}),
    build: {
      write: false,
      minify: options.minify ?? false,
      lib: { entry: path.join(benchDir, entry), formats: ["iife"], name },
    },
  });
  const outputs = (Array.isArray(result) ? result : [result]) as { output: { type: string; code?: string }[] }[];
  const chunk = outputs[0]?.output.find((o) => o.type === "chunk");
  if (!chunk?.code) throw new Error("bundling the page half produced no script");
  return chunk.code;
}

type Browser = Awaited<ReturnType<typeof startApp>>["browser"];
type Methods = Record<string, (...args: any[]) => unknown>;

/**
 * A caller for the page half that installed itself as `window[global]`: runs one of its methods in the page
 * and hands back the result, or throws with the page's error.
 */
export function pageCaller<B extends Methods>(global: string) {
  return function inPage<K extends keyof B & string>(
    browser: Browser,
    name: K,
    ...args: Parameters<B[K]>
  ): Promise<Awaited<ReturnType<B[K]>>> {
    return browser
      .executeAsync(
        (g: string, fn: string, a: unknown[], done: (r: unknown) => void) => {
          const b = (window as any)[g];
          Promise.resolve()
            .then(() => b[fn](...a))
            .then(
              (value: unknown) => done({ value }),
              (e: unknown) => done({ error: e instanceof Error ? `${e.message}\n${e.stack ?? ""}` : String(e) }),
            );
        },
        global,
        name,
        args,
      )
      .then((r: any) => {
        if (r.error) throw new Error(`${name} failed in the page: ${r.error}`);
        return r.value;
      });
  };
}
