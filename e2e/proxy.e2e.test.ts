// proxy_request from the page to a loopback stand-in on the dev profile's backend origin, then to the
// local backend (devservices/backend) on the same origin.
import { readFileSync } from "node:fs";
import https from "node:https";
import path from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { eventually, removeDataHome, repoRoot, startApp, type RunningApp } from "./support/app";
import { waitForHook } from "./support/automation";
import { listenWhenFree, PORT_WAIT_MS, startLocalBackend, type LocalBackend } from "./support/backend";
import { invokeFromPage, invokeThroughApp } from "./support/commands";

const devCa = path.join(repoRoot, "build", "dev-ca");
const BACKEND_PORT = 4433; // the dev profile's backendUrl is https://localhost:4433

describe("proxy_request", () => {
  let app: RunningApp;
  let server: https.Server;
  let backend: LocalBackend | undefined;
  const seen: { method: string; url: string; headers: Record<string, string | string[] | undefined>; body: string }[] = [];

  beforeAll(async () => {
    server = https.createServer(
      { cert: readFileSync(path.join(devCa, "server.pem")), key: readFileSync(path.join(devCa, "server-key.pem")) },
      (req, res) => {
        let body = "";
        req.on("data", (d) => (body += d));
        req.on("end", () => {
          seen.push({ method: req.method!, url: req.url!, headers: req.headers, body });
          if (req.url === "/posts?limit=2") {
            res.writeHead(200, {
              "Content-Type": "application/json; charset=utf-8",
              "Cache-Control": "no-store",
              "Set-Cookie": "session=secret",
              "X-Internal": "dropped",
            });
            res.end(JSON.stringify([{ id: 1, title: "Café opening" }]));
          } else if (req.url === "/admin/posts") {
            res.writeHead(201, { "Content-Type": "application/json" });
            res.end(body);
          } else {
            res.writeHead(404, { "Content-Type": "application/json" });
            res.end(JSON.stringify({ detail: "Not found" }));
          }
        });
      },
    );
    await listenWhenFree(server, BACKEND_PORT);
    app = await startApp();
    await eventually(async () => (await app.browser.getTitle()) === "Quorivo VESKA", "start page");
  }, PORT_WAIT_MS + 60_000);

  afterAll(async () => {
    await app?.stop();
    if (app) removeDataHome(app.dataHome);
    await new Promise((r) => server?.close(r));
    await backend?.stop();
  });

  it("reaches the backend and answers status, kept headers and body, keys in order", async () => {
    const r = await invokeFromPage(app.browser, "proxy_request", {
      request: { url: "https://localhost:4433/posts?limit=2", method: "GET", headers: { Accept: "application/json" } },
    });
    expect(r.ok).toBe(true);
    const value = (r as { value: any }).value;
    expect(Object.keys(value)).toEqual(["status", "headers", "body"]);
    expect(value.status).toBe(200);
    expect(JSON.parse(value.body)).toEqual([{ id: 1, title: "Café opening" }]);
    expect(value.headers["content-type"]).toBe("application/json; charset=utf-8");
    expect(value.headers["cache-control"]).toBe("no-store");
    expect(value.headers["set-cookie"]).toBeUndefined();
    expect(value.headers["x-internal"]).toBeUndefined();
    const request = seen.find((s) => s.url === "/posts?limit=2")!;
    expect(request.headers.accept).toBe("application/json");
    expect(request.headers.origin).toBeUndefined();
  });

  it("sends a body with its JSON content type and passes error statuses through", async () => {
    const created = await invokeFromPage(app.browser, "proxy_request", {
      request: { url: "https://localhost:4433/admin/posts", method: "POST", headers: { Authorization: "Bearer t" }, body: '{"title":"x"}' },
    });
    expect(created).toMatchObject({ ok: true, value: { status: 201, body: '{"title":"x"}' } });
    const request = seen.find((s) => s.url === "/admin/posts")!;
    expect(request.headers["content-type"]).toBe("application/json");
    expect(request.headers.authorization).toBe("Bearer t");

    const missing = await invokeFromPage(app.browser, "proxy_request", {
      request: { url: "https://localhost:4433/nothing", method: "GET", headers: {} },
    });
    expect(missing).toMatchObject({ ok: true, value: { status: 404 } });
  });

  it("keeps the order of the answer's keys and headers over many calls", async () => {
    await waitForHook(app.browser);
    const orders = await app.browser.executeAsync((done: (r: string[]) => void) => {
      const invoke = (window as any).__quorivoAutomation.invoke;
      const request = { url: "https://localhost:4433/posts?limit=2", method: "GET", headers: {} };
      Promise.all(Array.from({ length: 60 }, () => invoke("proxy_request", { request }))).then(
        (answers: any[]) => done(answers.map((a) => `${Object.keys(a).join()} / ${Object.keys(a.headers).join()}`)),
        (e: unknown) => done([String(e)]),
      );
    });
    expect(orders).toHaveLength(60);
    expect(orders[0]).toMatch(/^status,headers,body \/ .*content-type/);
    expect(new Set(orders).size).toBe(1);
  });

  it("carries a failure text whole, a NUL inside it too", async () => {
    await waitForHook(app.browser);
    const r = await invokeThroughApp(app.browser, "proxy_request", {
      request: { url: "https://localhost:4433/posts", method: "GET", headers: { "X-Probe": "x\u0000y" } },
    });
    expect(r).toEqual({ ok: false, error: "Invalid header value 'x\u0000y': failed to parse header value" });
  });

  it("rejects a refused request with the host's text", async () => {
    const outside = await invokeFromPage(app.browser, "proxy_request", {
      request: { url: "https://evil.test/posts", method: "GET", headers: {} },
    });
    expect(outside).toMatchObject({ ok: false, error: "Request URL is outside the configured backend origin" });
    const head = await invokeFromPage(app.browser, "proxy_request", {
      request: { url: "https://localhost:4433/posts", method: "HEAD", headers: {} },
    });
    expect(head.ok).toBe(false);
    expect(seen.some((s) => s.url === "/posts" && s.method === "HEAD")).toBe(false);
  });

  it("reaches the local backend through the local CA: public list, admin call refused without a token", async () => {
    server.closeAllConnections();
    await new Promise((r) => server.close(r));
    backend = await startLocalBackend();
    const posts = await invokeFromPage(app.browser, "proxy_request", {
      request: { url: "https://localhost:4433/posts?limit=30&offset=0", method: "GET", headers: { Accept: "application/json" } },
    });
    expect(posts).toMatchObject({ ok: true, value: { status: 200 } });
    const list = JSON.parse((posts as { value: { body: string } }).value.body) as { status: string }[];
    expect(list.length).toBeGreaterThan(0);
    expect(list.every((p) => p.status === "Published")).toBe(true);

    const admin = await invokeFromPage(app.browser, "proxy_request", {
      request: { url: "https://localhost:4433/admin/posts", method: "GET", headers: { Accept: "application/json" } },
    });
    expect(admin).toMatchObject({ ok: true, value: { status: 401 } });
    expect(JSON.parse((admin as { value: { body: string } }).value.body).detail).toEqual(expect.any(String));
    expect(backend.requests()).toEqual([
      { method: "GET", path: "/posts?limit=30&offset=0", authorized: false },
      { method: "GET", path: "/admin/posts", authorized: false },
    ]);
  });
});
