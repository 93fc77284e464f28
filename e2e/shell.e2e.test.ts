// The shell: embedded assets under the content-security policy, the bridge and its authority.
import { createHash } from "node:crypto";
import { readdirSync, readFileSync } from "node:fs";
import path from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { eventually, removeDataHome, repoRoot, startApp, type RunningApp } from "./support/app";
import { waitForHook } from "./support/automation";
import { invokeFromPage, invokeThroughApp, pageFetch } from "./support/commands";

const dist = path.join(repoRoot, "dist");
const sha256 = (data: Buffer | string) => `'sha256-${createHash("sha256").update(data).digest("base64")}'`;
const scriptFile = readdirSync(path.join(dist, "assets")).find((f) => f.endsWith(".js"))!;
const indexHtml = readFileSync(path.join(dist, "index.html"), "utf8");
const inlineScript = /<script>([\s\S]*?)<\/script>/.exec(indexHtml)![1]!;

describe("shell", () => {
  let app: RunningApp;
  beforeAll(async () => {
    app = await startApp();
    await eventually(async () => (await app.browser.getTitle()) === "Quorivo VESKA", "start page");
  });
  afterAll(async () => {
    await app?.stop();
    if (app) removeDataHome(app.dataHome);
  });

  it("serves the start page under the policy, script digest then inline digest last in script-src", async () => {
    for (const url of ["/", "/index.html", "quorivo://localhost"]) {
      const r = await pageFetch(app.browser, url);
      expect(r.status, url).toBe(200);
      expect(r.type, url).toMatch(/^text\/html/);
      const scriptSrc = r.csp!.split(";").map((d) => d.trim()).find((d) => d.startsWith("script-src "))!;
      const sources = scriptSrc.split(" ");
      expect(sources.slice(-2), url).toEqual([sha256(readFileSync(path.join(dist, "assets", scriptFile))), sha256(inlineScript)]);
      expect(r.csp).toMatch(/(^|; )default-src 'self';/);
      expect(r.csp).toContain("'wasm-unsafe-eval'");
    }
  });

  it("answers unknown paths with the start page", async () => {
    for (const url of ["/progress", "/assets/missing.js", "/progress/session/12?x=1#y"]) {
      const r = await pageFetch(app.browser, url);
      expect(r.status, url).toBe(200);
      expect(r.type, url).toMatch(/^text\/html/);
      expect(r.text, url).toContain('<div id="root"></div>');
    }
  });

  it("serves the style sheet and the database engine byte for byte without a policy", async () => {
    const wasm = readFileSync(path.join(dist, "sql-wasm.wasm"));
    const r = await pageFetch(app.browser, "/sql-wasm.wasm");
    expect(r.type).toBe("application/wasm");
    expect(r.csp).toBeNull();
    expect(r.bytes).toBe(wasm.length);
    expect(r.sha).toBe(createHash("sha256").update(wasm).digest("hex"));
    const css = readdirSync(path.join(dist, "assets")).find((f) => f.endsWith(".css"))!;
    const c = await pageFetch(app.browser, `/assets/${css}`);
    expect(c.type).toMatch(/^text\/css/);
    expect(c.csp).toBeNull();

    const compiled = await app.browser.executeAsync((done: (r: string) => void) => {
      WebAssembly.compileStreaming(fetch("/sql-wasm.wasm")).then(
        (m) => done(`ok:${WebAssembly.Module.exports(m).length > 0}`),
        (e) => done(`error:${e}`),
      );
    });
    expect(compiled).toBe("ok:true");
  });

  it("refuses an inline script that differs from the built one", async () => {
    const result = await app.browser.executeAsync((text: string, done: (r: unknown) => void) => {
      document.addEventListener(
        "securitypolicyviolation",
        (e) => done({ ran: (window as any).__injected === true, violation: e.violatedDirective }),
        { once: true },
      );
      const s = document.createElement("script");
      s.textContent = `${text};window.__injected = true;`;
      document.body.appendChild(s);
      // An inline script that is let through runs as it is inserted, and no violation follows.
      if ((window as any).__injected === true) done({ ran: true, violation: "" });
    }, inlineScript);
    expect(result).toEqual({ ran: false, violation: expect.stringMatching(/^script-src/) });
  });

  it("grants the page only the capability's commands", async () => {
    const b = app.browser;
    expect(await invokeFromPage(b, "plugin:window|title")).toEqual({ ok: true, value: "Quorivo VESKA" });
    expect(await invokeFromPage(b, "plugin:app|name")).toEqual({ ok: true, value: "Quorivo VESKA" });
    expect(await invokeFromPage(b, "plugin:app|version")).toEqual({ ok: true, value: "0.1.0" });
    expect(await invokeFromPage(b, "plugin:app|identifier")).toEqual({ ok: true, value: "com.quorivo.veska-desktop" });
    const refused = [
      ["plugin:window|set_title", { value: "x" }],
      ["plugin:store|get", { key: "a" }],
      ["plugin:store|load", { path: "clerk-store" }],
    ] as const;
    for (const [cmd, args] of refused) {
      expect(await invokeFromPage(b, cmd, args)).toMatchObject({ ok: false, error: `Command ${cmd} not allowed by ACL` });
    }
    expect(await invokeFromPage(b, "no_such_command")).toMatchObject({ ok: false, error: "Command no_such_command not found" });
    expect(await invokeFromPage(b, "plugin:menu|new")).toMatchObject({ ok: false, error: expect.stringMatching(/not implemented/) });
    const fetchOutside = await invokeFromPage(b, "plugin:http|fetch", {
      clientConfig: { method: "GET", url: "https://example.org/x", headers: [], data: null },
    });
    expect(fetchOutside).toMatchObject({ ok: false, error: "url not allowed on the configured scope: https://example.org/x" });
  });

  it("still takes a message posted as an object, and answers it as JSON text", async () => {
    const b = app.browser;
    expect(await invokeFromPage(b, "plugin:app|name", {}, "object")).toEqual({ ok: true, value: "Quorivo VESKA" });
    expect(await invokeFromPage(b, "plugin:store|get", { key: "a" }, "object")).toMatchObject({
      ok: false,
      error: "Command plugin:store|get not allowed by ACL",
    });
  });

  it("refuses at once, with a text, arguments the bridge cannot carry, and stays usable", async () => {
    const b = app.browser;
    await waitForHook(b);
    // Each of these, posted as a value, never reached the host and left its promise pending.
    const outcomes = await b.executeAsync((done: (r: unknown) => void) => {
      const deep: Record<string, unknown> = {};
      let at = deep;
      for (let i = 0; i < 200; i++) at = (at.v = {}) as Record<string, unknown>;
      const cases: Record<string, unknown>[] = [
        { level: 3, message: "x", onDone: () => 1 },
        { level: 3, message: "x", node: document.body },
        { level: 3, message: "x", deep },
      ];
      const invoke = (window as any).__quorivoAutomation.invoke;
      void Promise.all(
        cases.map((args) =>
          invoke("plugin:log|log", args).then(
            () => "resolved",
            (e: unknown) => e,
          ),
        ),
      ).then(done);
    });
    expect(outcomes).toEqual([
      "Command plugin:log|log failed: the arguments cannot be sent: args.onDone is a function",
      "Command plugin:log|log failed: the arguments cannot be sent: args.node is an object of type HTMLBodyElement",
      expect.stringMatching(/^Command plugin:log\|log failed: the arguments cannot be sent: args\.deep(\.v)+ is nested deeper than 64 levels$/),
    ]);
    expect(await invokeThroughApp(b, "plugin:app|name")).toEqual({ ok: true, value: "Quorivo VESKA" });
  });

  it.each([
    ["about:blank", "about"],
    ["a blob: page made by the page", "blob"],
  ])("refuses %s: the app stays on its page and the bridge answers", async (_, scheme) => {
    const b = app.browser;
    const refusals = () => app.logFile().split("\n").filter((l) => l.endsWith(`] navigation refused: ${scheme}:`)).length;
    const before = refusals();
    await b.execute((kind: string) => {
      (window as any).__stayed = true;
      location.href =
        kind === "about" ? "about:blank" : URL.createObjectURL(new Blob(["<p>elsewhere</p>"], { type: "text/html" }));
    }, scheme);
    await eventually(() => refusals() > before, `the refusal of ${scheme}: in the log`);
    expect(await b.execute(() => [location.origin, (window as any).__stayed === true])).toEqual(["quorivo://localhost", true]);
    expect(await invokeThroughApp(b, "plugin:app|name")).toEqual({ ok: true, value: "Quorivo VESKA" });
    const proxy = await invokeThroughApp(b, "proxy_request", { request: { url: "https://evil.test/x", method: "GET", headers: {} } });
    expect(proxy).toEqual({ ok: false, error: "Request URL is outside the configured backend origin" });
  });

  it("lets a frame load only the application's own pages", async () => {
    const frames = await app.browser.executeAsync((done: (r: string[]) => void) => {
      const sources = [
        URL.createObjectURL(new Blob(["<p>in a frame</p>"], { type: "text/html" })),
        "data:text/html,<p>in a frame</p>",
        "https://example.org/",
        "/index.html?in-a-frame",
      ];
      const loaded = sources.map(
        (src) =>
          new Promise<string>((resolve) => {
            const f = document.createElement("iframe");
            f.onload = () => {
              resolve(`${f.contentWindow!.location.href} ${f.contentDocument?.getElementById("root") ? "shown" : "empty"}`);
              f.remove();
            };
            f.src = src;
            document.body.appendChild(f);
          }),
      );
      void Promise.all(loaded).then(done);
    });
    expect(frames.slice(0, 3)).toEqual(["about:blank empty", "about:blank empty", "about:blank empty"]);
    expect(frames[3]).toBe("quorivo://localhost/index.html?in-a-frame shown");
  });

  it("delivers events the page emits to the page's listeners", async () => {
    await app.browser.execute(() => {
      (window as any).__events = [];
      (window as any).__quorivoEvent = (handler: number, e: unknown) => (window as any).__events.push({ handler, e });
    });
    const listened = await invokeFromPage(app.browser, "plugin:event|listen", { event: "e2e-tick", handler: 7 });
    expect(listened.ok).toBe(true);
    expect(await invokeFromPage(app.browser, "plugin:event|emit", { event: "e2e-tick", payload: { n: 1 } })).toEqual({ ok: true, value: null });
    expect(await invokeFromPage(app.browser, "plugin:event|emit_to", { target: "main", event: "e2e-tick", payload: 2 })).toEqual({ ok: true, value: null });
    expect(await invokeFromPage(app.browser, "plugin:event|emit", { event: "unheard", payload: 3 })).toEqual({ ok: true, value: null });
    const events = await eventually(async () => {
      const got = await app.browser.execute(() => (window as any).__events);
      return got.length >= 2 ? got : undefined;
    }, "two events");
    expect(events).toEqual([
      { handler: 7, e: { event: "e2e-tick", id: (listened as any).value, payload: { n: 1 } } },
      { handler: 7, e: { event: "e2e-tick", id: (listened as any).value, payload: 2 } },
    ]);
    await invokeFromPage(app.browser, "plugin:event|unlisten", { event: "e2e-tick", eventId: (listened as any).value });
    await invokeFromPage(app.browser, "plugin:event|emit", { event: "e2e-tick", payload: 4 });
    expect(await invokeFromPage(app.browser, "plugin:app|name")).toMatchObject({ ok: true });
    expect(await app.browser.execute(() => (window as any).__events.length)).toBe(2);
  });

  it("forgets a page's event listeners when the page reloads", async () => {
    const b = app.browser;
    expect((await invokeFromPage(b, "plugin:event|listen", { event: "e2e-reload", handler: 1 })).ok).toBe(true);
    await b.execute(() => location.reload());
    await eventually(async () => (await b.execute(() => document.readyState)) === "complete", "the reloaded page");
    await b.execute(() => {
      (window as any).__afterReload = [];
      (window as any).__quorivoEvent = (handler: number, e: unknown) => (window as any).__afterReload.push({ handler, e });
    });
    expect(await invokeFromPage(b, "plugin:event|emit", { event: "e2e-reload", payload: 1 })).toEqual({ ok: true, value: null });
    // A round trip through the main loop after the emit: any delivery would have been queued before it.
    expect(await invokeFromPage(b, "plugin:window|title")).toMatchObject({ ok: true });
    expect(await b.execute(() => (window as any).__afterReload)).toEqual([]);
  });

  it("never leaves the application's own pages", async () => {
    const b = app.browser;
    const refusals = () => app.logFile().split("\n").filter((l) => l.endsWith("] navigation refused: https:")).length;
    const before = refusals();
    await b.execute(() => {
      (window as any).__stayed = true;
      window.open("https://example.org/popup");
      location.href = "https://example.org/elsewhere";
    });
    // A refused navigation leaves the page as it was: the marker survives and the origin is ours.
    // (WebKit blocks the window itself, with no user gesture, before asking the policy.)
    await eventually(() => refusals() > before, "the refusal of the navigation");
    expect(await b.execute(() => [location.origin, (window as any).__stayed === true])).toEqual(["quorivo://localhost", true]);
    expect(await b.getWindowHandles()).toHaveLength(1);
    await b.execute(() => history.pushState({}, "", "/progress"));
    expect(await b.execute(() => location.pathname)).toBe("/progress");
  });

  it("writes the page's log lines into the native log with a webview target", async () => {
    const marker = `e2e-log-${Date.now()}`;
    expect(await invokeFromPage(app.browser, "plugin:log|log", { level: 3, message: marker })).toEqual({ ok: true, value: null });
    expect(await invokeFromPage(app.browser, "plugin:log|log", { level: 2, message: `${marker}-debug` })).toEqual({ ok: true, value: null });
    const line = await eventually(() => app.logFile().split("\n").find((l) => l.endsWith(marker)), "the log line");
    expect(line).toMatch(/^\[\d{4}-\d{2}-\d{2}\]\[\d{2}:\d{2}:\d{2}\]\[webview[^\]]*\]\[INFO\] e2e-log-\d+$/);
    expect(app.logFile()).not.toContain(`${marker}-debug`);
  });
});

describe("website data", () => {
  it("keeps local storage across a restart", async () => {
    const first = await startApp();
    const value = `kept-${Date.now()}`;
    try {
      await eventually(async () => (await first.browser.getTitle()) === "Quorivo VESKA", "start page");
      await first.browser.execute((v: string) => localStorage.setItem("e2e-probe", v), value);
    } finally {
      await first.stop();
    }
    const second = await startApp({ dataHome: first.dataHome });
    try {
      await eventually(async () => (await second.browser.getTitle()) === "Quorivo VESKA", "start page");
      expect(await second.browser.execute(() => localStorage.getItem("e2e-probe"))).toBe(value);
    } finally {
      await second.stop();
      removeDataHome(first.dataHome);
    }
  });
});
