// The bridge against messages `invoke` would never send: hand-built texts posted straight to the host.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { eventually, removeDataHome, startApp, type Browser, type RunningApp } from "./support/app";
import { waitForHook } from "./support/automation";
import { invokeFromPage } from "./support/commands";

type Posted = { ok: true; value: unknown } | { ok: false; error: unknown };

// The texts posted here, built in the page (a 200,000-level text is not worth sending over WebDriver).
type Built = { kind: "nested title"; levels: number } | { kind: "raw surrogate log"; marker: string };

// Posts a message text straight to the host, as `invoke` would post it but unchecked, and reads the
// answer. WebKit's driver reports a rejection as the script's own error, carrying the failure's JSON text.
async function postBuilt(browser: Browser, built: Built): Promise<Posted> {
  try {
    return await postInPage(browser, built);
  } catch (e) {
    const text = (e as Error).message.replace(/^WebDriverError: /, "").replace(/ when running "[^"]*" with method "[^"]*"$/, "");
    try {
      return { ok: false, error: JSON.parse(text) };
    } catch {
      return { ok: false, error: text };
    }
  }
}

function postInPage(browser: Browser, built: Built): Promise<Posted> {
  return browser.executeAsync<Posted, [Built]>((m: Built, done: (p: Posted) => void) => {
    const text =
      m.kind === "nested title"
        ? '{"cmd":"plugin:window|title","args":{"x":' + "[".repeat(m.levels) + "]".repeat(m.levels) + "}}"
        : // The lone surrogate itself in the text, where JSON.stringify would have escaped it.
          '{"cmd":"plugin:log|log","args":{"level":3,"message":"' + m.marker + '-raw-\udc00c"}}';
    const read = (t: unknown) => (typeof t === "string" ? JSON.parse(t) : t);
    (window as any).webkit.messageHandlers.quorivo.postMessage(text).then(
      (value: unknown) => done({ ok: true, value: read(value) }),
      (e: unknown) => done({ ok: false, error: read(e instanceof Error ? e.message : e) }),
    );
  }, built);
}

describe("bridge", () => {
  let app: RunningApp;
  beforeAll(async () => {
    app = await startApp();
    await eventually(async () => (await app.browser.getTitle()) === "Quorivo VESKA", "start page");
  });
  afterAll(async () => {
    await app?.stop();
    if (app) removeDataHome(app.dataHome);
  });

  it("refuses a message nested 200,000 levels deep and answers the next command", async () => {
    const b = app.browser;
    expect(await postBuilt(b, { kind: "nested title", levels: 200_000 })).toEqual({
      ok: false,
      error: "invalid invocation: nested deeper than 512 levels",
    });
    expect(await invokeFromPage(b, "plugin:window|title")).toEqual({ ok: true, value: "Quorivo VESKA" });
    // Deep, but within the bound (the message is two levels deeper than its list): answered.
    expect(await postBuilt(b, { kind: "nested title", levels: 500 })).toEqual({ ok: true, value: "Quorivo VESKA" });
    expect(app.exitCode()).toBeUndefined();
  });

  it("logs a line that holds a lone surrogate, with U+FFFD in its place", async () => {
    const b = app.browser;
    await waitForHook(b);
    const marker = `e2e-surrogate-${Date.now()}`;
    // Through the page's own invoke (JSON.stringify writes the surrogate as an escape). The text is
    // made in the page: WebDriver's own JSON would not carry a lone surrogate there unchanged.
    const invoked = await b.executeAsync((m: string, done: (r: unknown) => void) => {
      (window as any).__quorivoAutomation.invoke("plugin:log|log", { level: 3, message: m + "-a\ud800b" }).then(
        (value: unknown) => done({ ok: true, value }),
        (failure: unknown) => done({ ok: false, failure }),
      );
    }, marker);
    expect(invoked).toEqual({ ok: true, value: null });
    expect(await postBuilt(b, { kind: "raw surrogate log", marker })).toEqual({ ok: true, value: null });
    const lines = () => app.logFile().split("\n").filter((l) => l.includes(marker));
    await eventually(() => lines().length >= 2, "both log lines");
    expect(lines().map((l) => l.slice(l.indexOf("] ") + 2))).toEqual([`${marker}-a\ufffdb`, `${marker}-raw-\ufffdc`]);
  });
});
