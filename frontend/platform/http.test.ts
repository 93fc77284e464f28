// @vitest-environment jsdom
// hostFetch over the HTTP plugin's wire contract, against a real HTTP server on loopback.
import http from "node:http";
import type { AddressInfo } from "node:net";
import { afterAll, beforeAll, beforeEach, expect, test } from "vitest";
import { createNodeHost, type NodeHost } from "./http.nodehost";
import { hostFetch, routeOriginThroughHost } from "./http";

let server: http.Server;
let origin: string;
let host: NodeHost;
const held: http.ServerResponse[] = [];

beforeAll(async () => {
  server = http.createServer((req, res) => {
    const chunks: Buffer[] = [];
    req.on("data", (c: Buffer) => chunks.push(c));
    req.on("end", () => {
      if (req.url === "/hang") {
        held.push(res);
        return;
      }
      if (req.url === "/empty") {
        res.writeHead(204, { "x-kind": "empty" });
        res.end();
        return;
      }
      const body = JSON.stringify({
        method: req.method,
        url: req.url,
        headers: req.headers,
        body: Buffer.concat(chunks).toString("utf8"),
      });
      res.writeHead(201, "Made It", { "content-type": "application/json", authorization: "client-token-1" });
      res.end(body);
    });
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  origin = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
});

afterAll(async () => {
  for (const res of held) res.destroy();
  await new Promise<void>((resolve) => server.close(() => resolve()));
});

beforeEach(() => {
  host = createNodeHost();
  host.install();
});

test("sends method, headers (an empty Origin among them) and body; answers status, headers, body and url", async () => {
  const headers = new Headers({ "content-type": "application/x-www-form-urlencoded", authorization: "tok" });
  headers.set("Origin", "");
  const response = await hostFetch(new URL(`${origin}/v1/client/sign_ins?_is_native=1`), {
    method: "POST",
    headers,
    body: "identifier=student&password=p%C3%A4ss",
    credentials: "omit",
  });
  expect(response.status).toBe(201);
  expect(response.statusText).toBe("Made It");
  expect(response.ok).toBe(true);
  expect(response.url).toBe(`${origin}/v1/client/sign_ins?_is_native=1`);
  expect(response.headers.get("authorization")).toBe("client-token-1");
  const echoed = await response.json();
  expect(echoed).toMatchObject({
    method: "POST",
    url: "/v1/client/sign_ins?_is_native=1",
    body: "identifier=student&password=p%C3%A4ss",
    headers: { origin: "", authorization: "tok", "content-type": "application/x-www-form-urlencoded" },
  });
  const config = host.calls.find((c) => c.cmd === "plugin:http|fetch")!.args.clientConfig as {
    headers: [string, string][];
    data: number[];
  };
  expect(config.headers).toContainEqual(["origin", ""]);
  expect(config.data).toEqual(Array.from(new TextEncoder().encode("identifier=student&password=p%C3%A4ss")));
});

test("a Request, a form body and a bodiless GET travel as they would with fetch", async () => {
  const fromRequest = await (await hostFetch(new Request(`${origin}/r`, { method: "PUT", body: "x=1" }))).json();
  expect(fromRequest).toMatchObject({ method: "PUT", body: "x=1" });

  const form = await (await hostFetch(`${origin}/f`, { method: "POST", body: new URLSearchParams({ a: "1 2" }) })).json();
  expect(form.body).toBe("a=1+2");
  expect(form.headers["content-type"]).toContain("application/x-www-form-urlencoded");

  await hostFetch(`${origin}/g`);
  const get = host.calls.filter((c) => c.cmd === "plugin:http|fetch").at(-1)!.args.clientConfig as { method: string; data: unknown };
  expect(get).toMatchObject({ method: "GET", data: null });
});

test("a 204 answer has no body", async () => {
  const response = await hostFetch(`${origin}/empty`, { method: "POST" });
  expect(response.status).toBe(204);
  expect(response.body).toBeNull();
  expect(response.headers.get("x-kind")).toBe("empty");
});

test("a failure of the host rejects as fetch does, with the host's text", async () => {
  host.handlers["plugin:http|fetch"] = (args) => {
    throw `url not allowed on the configured scope: ${(args.clientConfig as { url: string }).url}`;
  };
  const failure = await hostFetch("https://elsewhere.example/x").catch((e: unknown) => e);
  expect(failure).toBeInstanceOf(TypeError);
  expect((failure as TypeError).message).toBe("url not allowed on the configured scope: https://elsewhere.example/x");

  const refused = await hostFetch("http://127.0.0.1:1/closed").catch((e: unknown) => e);
  expect(refused).toBeInstanceOf(TypeError);
});

test("aborting cancels the request on the host", async () => {
  const controller = new AbortController();
  const pending = hostFetch(`${origin}/hang`, { signal: controller.signal });
  while (held.length === 0) await new Promise((resolve) => setImmediate(resolve));
  controller.abort();
  await expect(pending).rejects.toMatchObject({ name: "AbortError" });
  expect(host.calls.map((c) => c.cmd)).toContain("plugin:http|fetch_cancel");

  const before = host.calls.length;
  await expect(hostFetch(`${origin}/x`, { signal: AbortSignal.abort() })).rejects.toMatchObject({ name: "AbortError" });
  expect(host.calls.length).toBe(before);
});

test("an abort that arrives while the host starts the request still cancels it", async () => {
  const controller = new AbortController();
  const start = host.handlers["plugin:http|fetch"];
  host.handlers["plugin:http|fetch"] = (args) => {
    const rid = start(args);
    controller.abort();
    return rid;
  };
  await expect(hostFetch(`${origin}/x`, { signal: controller.signal })).rejects.toMatchObject({ name: "AbortError" });
  expect(host.calls.map((c) => c.cmd)).toContain("plugin:http|fetch_cancel");
});

test("only the routed origin goes through the host", async () => {
  const pageCalls: string[] = [];
  globalThis.fetch = (async (input: RequestInfo | URL) => {
    pageCalls.push(String(input));
    return new Response("page");
  }) as typeof fetch;
  routeOriginThroughHost(`${origin}/`);

  const routed = await fetch(new URL(`${origin}/via-host`));
  expect(routed.status).toBe(201);
  expect(await (await fetch("/sql-wasm.wasm")).text()).toBe("page");
  expect(await (await fetch("https://fonts.example/css")).text()).toBe("page");
  expect(pageCalls).toEqual(["/sql-wasm.wasm", "https://fonts.example/css"]);
  expect(host.calls.filter((c) => c.cmd === "plugin:http|fetch")).toHaveLength(1);
});
