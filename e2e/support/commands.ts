// The app's commands as a test sees them: invoke a host command from the page and get its outcome.
import type { Browser } from "./app";

export type Outcome = { ok: true; value: unknown } | { ok: false; error: unknown; errorType: string };

// WebKit's driver reports a bridge rejection inside an async script as the script's own error, with
// the rejection text as its message; both roads end in the same Outcome.
export async function invokeFromPage(browser: Browser, cmd: string, args: Record<string, unknown> = {}): Promise<Outcome> {
  try {
    return await invokeRaw(browser, cmd, args);
  } catch (e) {
    const message = (e as Error).message.replace(/^WebDriverError: /, "").replace(/ when running "[^"]*" with method "[^"]*"$/, "");
    return { ok: false, error: message, errorType: "driver" };
  }
}

function invokeRaw(browser: Browser, cmd: string, args: Record<string, unknown>): Promise<Outcome> {
  return browser.executeAsync<Outcome, [string, Record<string, unknown>]>(
    (c: string, a: Record<string, unknown>, done: (o: Outcome) => void) => {
      const handler = (window as any).webkit?.messageHandlers?.quorivo;
      if (!handler) {
        done({ ok: false, error: "no bridge", errorType: "none" });
        return;
      }
      handler.postMessage({ cmd: c, args: a }).then(
        (value: unknown) => done({ ok: true, value }),
        (error: unknown) =>
          done({ ok: false, error: error instanceof Error ? error.message : error, errorType: typeof error }),
      );
    },
    cmd,
    args,
  );
}

export interface FetchResult {
  status: number;
  type: string | null;
  csp: string | null;
  bytes: number;
  sha: string;
  text: string;
}

export async function pageFetch(browser: Browser, url: string): Promise<FetchResult> {
  return browser.executeAsync<FetchResult, [string]>((u: string, done: (r: any) => void) => {
    fetch(u)
      .then(async (r) => {
        const buf = await r.arrayBuffer();
        const digest = await crypto.subtle.digest("SHA-256", buf);
        const sha = Array.from(new Uint8Array(digest), (b) => b.toString(16).padStart(2, "0")).join("");
        const text = r.headers.get("content-type")?.startsWith("text/") ? new TextDecoder().decode(buf) : "";
        done({
          status: r.status,
          type: r.headers.get("content-type"),
          csp: r.headers.get("content-security-policy"),
          bytes: buf.byteLength,
          sha,
          text,
        });
      })
      .catch((e) => done({ status: -1, type: null, csp: null, bytes: 0, sha: "", text: String(e) }));
  }, url);
}
