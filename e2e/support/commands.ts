// The app's commands as a test sees them: invoke a host command from the page and get its outcome.
import type { Browser } from "./app";

export type Outcome = { ok: true; value: unknown } | { ok: false; error: unknown; errorType: string };

// How a message is posted: as JSON text (what `invoke` does) or, the older form the host still
// takes, as an object. Answers and failure texts come back as JSON text either way and are parsed here.
export type MessageForm = "text" | "object";

// WebKit's driver reports a bridge rejection inside an async script as the script's own error, with
// the rejection text as its message; both roads end in the same Outcome.
export async function invokeFromPage(
  browser: Browser,
  cmd: string,
  args: Record<string, unknown> = {},
  form: MessageForm = "text",
): Promise<Outcome> {
  try {
    return await invokeRaw(browser, cmd, args, form);
  } catch (e) {
    const message = (e as Error).message.replace(/^WebDriverError: /, "").replace(/ when running "[^"]*" with method "[^"]*"$/, "");
    return { ok: false, error: fromJsonText(message), errorType: "driver" };
  }
}

function fromJsonText(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    return text;
  }
}

function invokeRaw(browser: Browser, cmd: string, args: Record<string, unknown>, form: MessageForm): Promise<Outcome> {
  return browser.executeAsync<Outcome, [string, Record<string, unknown>, MessageForm]>(
    (c: string, a: Record<string, unknown>, f: MessageForm, done: (o: Outcome) => void) => {
      const handler = (window as any).webkit?.messageHandlers?.quorivo;
      if (!handler) {
        done({ ok: false, error: "no bridge", errorType: "none" });
        return;
      }
      const parse = (text: unknown) => {
        if (typeof text !== "string") return { unparsed: text };
        try {
          return JSON.parse(text);
        } catch {
          return { unparsed: text };
        }
      };
      handler.postMessage(f === "text" ? JSON.stringify({ cmd: c, args: a }) : { cmd: c, args: a }).then(
        (value: unknown) => done({ ok: true, value: parse(value) }),
        (error: unknown) => {
          const text = error instanceof Error ? error.message : error;
          done({ ok: false, error: typeof text === "string" ? (parse(text).unparsed ?? parse(text)) : text, errorType: typeof error });
        },
      );
    },
    cmd,
    args,
    form,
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

// Runs `invoke` of the page's own bridge module (through the automation hook) and reports how it
// settled: its value, or the plain failure text it threw. (The page hands the failure back under
// another key: WebdriverIO takes any script result with an `error` key for a driver error.)
export async function invokeThroughApp(
  browser: Browser,
  cmd: string,
  args: Record<string, unknown> = {},
): Promise<{ ok: boolean; value?: unknown; error?: unknown }> {
  type Settled = { ok: boolean; value?: unknown; failure?: unknown };
  const settled = await browser.executeAsync<Settled, [string, Record<string, unknown>]>(
    (c: string, a: Record<string, unknown>, done: (o: Settled) => void) => {
      (window as any).__quorivoAutomation.invoke(c, a).then(
        (value: unknown) => done({ ok: true, value }),
        (failure: unknown) => done({ ok: false, failure }),
      );
    },
    cmd,
    args,
  );
  return settled.ok ? { ok: true, value: settled.value } : { ok: false, error: settled.failure };
}
