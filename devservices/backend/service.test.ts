// Drives the local backend over real HTTPS on loopback, with session tokens minted by the real local
// authentication service (also on loopback), and restarts both to check keys and stored data.
import { spawn, spawnSync } from "node:child_process";
import { generateKeyPairSync, sign } from "node:crypto";
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import https, { createServer } from "node:https";
import type { AddressInfo } from "node:net";
import os from "node:os";
import path from "node:path";
import { createInterface } from "node:readline";
import initSqlJs from "sql.js";
import { afterAll, afterEach, beforeAll, describe, expect, test } from "vitest";
import { startAuthService, type RunningAuthService } from "../auth/service";
import { ensureCerts, REPO_ROOT } from "../certs";
import { SEED } from "./seed";
import { REQUEST_LOG_LIMIT, startBackend, type RunningBackend } from "./service";
import { JWKS_REFETCH_MS } from "./tokens";

interface Answer {
  status: number;
  headers: Record<string, string | string[] | undefined>;
  text: string;
  body: any;
}

let certDir: string;
let ca: Buffer;
let auth: RunningAuthService;
let backend: RunningBackend;
let dataDir: string;
// Moves the backend's clock (records' times and token expiry) against the real one.
let clockShiftMs = 0;
const shiftedNow = () => new Date(Date.now() + clockShiftMs);
const dirs: string[] = [];

function request(
  origin: string,
  method: string,
  pathAndQuery: string,
  options: { token?: string; authorization?: string; json?: unknown; raw?: string; headers?: Record<string, string>; caFile?: Buffer } = {},
): Promise<Answer> {
  const headers: Record<string, string> = { accept: "application/json", ...options.headers };
  let payload: string | undefined;
  if (options.json !== undefined || options.raw !== undefined) {
    payload = options.raw ?? JSON.stringify(options.json);
    headers["content-type"] ??= "application/json";
  }
  if (options.token) headers.authorization = `Bearer ${options.token}`;
  if (options.authorization !== undefined) headers.authorization = options.authorization;
  return new Promise((resolve, reject) => {
    const req = https.request(`${origin}${pathAndQuery}`, { method, headers, ca: options.caFile ?? ca }, (res) => {
      const chunks: Buffer[] = [];
      res.on("data", (c: Buffer) => chunks.push(c));
      res.on("end", () => {
        const text = Buffer.concat(chunks).toString("utf8");
        let body: unknown = text;
        try {
          body = text ? JSON.parse(text) : null;
        } catch {
          // plain text stays as it is
        }
        resolve({ status: res.statusCode ?? 0, headers: res.headers, text, body });
      });
    });
    req.on("error", reject);
    req.end(payload);
  });
}

const call = (method: string, p: string, options: Parameters<typeof request>[3] = {}) => request(backend.origin, method, p, options);

// Signs in on the authentication service as its frontend API is used, and mints a session token,
// for the organisation when one is given.
async function sessionToken(username: string, password: string, organizationId: string | null): Promise<string> {
  const authCall = (method: string, p: string, client?: string, form?: Record<string, string>) =>
    new Promise<{ client?: string; body: any }>((resolve, reject) => {
      const body = form ? new URLSearchParams(form).toString() : undefined;
      const headers: Record<string, string> = {};
      if (body) headers["content-type"] = "application/x-www-form-urlencoded";
      if (client) headers.authorization = client;
      const req = https.request(`${auth.origin}${p}`, { method, headers, ca }, (res) => {
        let text = "";
        res.on("data", (c) => (text += c));
        res.on("end", () => resolve({ client: res.headers.authorization as string | undefined, body: JSON.parse(text) }));
      });
      req.on("error", reject);
      req.end(body);
    });
  const started = await authCall("POST", "/v1/client/sign_ins", undefined, { identifier: username, password });
  const client = started.client!;
  const signInId = started.body.response.id as string;
  await authCall("POST", `/v1/client/sign_ins/${signInId}/prepare_second_factor`, client, { strategy: "email_code" });
  const code = (await authCall("GET", `/__dev/last-code?identifier=${username}`)).body.code as string;
  const done = await authCall("POST", `/v1/client/sign_ins/${signInId}/attempt_second_factor`, client, { strategy: "email_code", code });
  const sessionId = done.body.response.created_session_id as string;
  const minted = await authCall("POST", `/v1/client/sessions/${sessionId}/tokens`, client, { organization_id: organizationId ?? "" });
  return minted.body.jwt as string;
}

const adminToken = () => sessionToken("admin", "abacus-admin-1", "org_veska_centre");

function tempDir(): string {
  const dir = mkdtempSync(path.join(os.tmpdir(), "quorivo-backend-test-"));
  dirs.push(dir);
  return dir;
}

async function startTestBackend(dir: string, extra: Partial<Parameters<typeof startBackend>[0]> = {}): Promise<RunningBackend> {
  return startBackend({
    port: 0,
    certDir,
    dataFile: path.join(dir, "backend.sqlite"),
    authIssuer: auth.origin,
    now: shiftedNow,
    log: () => undefined,
    ...extra,
  });
}

beforeAll(async () => {
  certDir = ensureCerts();
  ca = readFileSync(path.join(certDir, "ca.pem"));
  auth = await startAuthService({ port: 0, certDir, log: () => undefined });
  dataDir = tempDir();
  backend = await startTestBackend(dataDir);
});

afterEach(() => {
  clockShiftMs = 0;
});

afterAll(async () => {
  await backend?.close();
  await auth?.close();
  for (const dir of dirs) rmSync(dir, { recursive: true, force: true });
});

const seededPublished = SEED.posts.filter((p) => p.status === "Published");
const seededDrafts = SEED.posts.filter((p) => p.status === "Draft");

describe("public lists", () => {
  test("/posts lists the published posts only, newest first, without a token", async () => {
    const answer = await call("GET", "/posts?limit=30&offset=0");
    expect(answer.status).toBe(200);
    expect(answer.headers["content-type"]).toBe("application/json");
    const posts = answer.body as any[];
    expect(posts.map((p) => p.title)).toEqual(
      [...seededPublished].sort((a, b) => b.createdAt.localeCompare(a.createdAt)).map((p) => p.title),
    );
    for (const post of posts) {
      expect(Object.keys(post)).toEqual(["id", "title", "content", "status", "publishedAt", "createdAt", "updatedAt"]);
      expect(post.status).toBe("Published");
      expect(Date.parse(post.publishedAt)).not.toBeNaN();
    }
    for (const draft of seededDrafts) expect(posts.some((p) => p.title === draft.title)).toBe(false);
  });

  test("/notifications lists every notification newest first; limit and offset page through it", async () => {
    const all = (await call("GET", "/notifications?limit=30&offset=0")).body as any[];
    const times = all.map((n) => n.createdAt);
    expect(times).toEqual([...times].sort().reverse());
    expect(all.length).toBeGreaterThanOrEqual(SEED.notifications.length);
    expect(Object.keys(all[0])).toEqual(["id", "title", "body", "createdAt", "updatedAt"]);
    const second = (await call("GET", "/notifications?limit=1&offset=1")).body as any[];
    expect(second).toEqual([all[1]]);
    // Defaults: limit 10, offset 0.
    expect((await call("GET", "/notifications")).body).toEqual(all.slice(0, 10));
  });

  test.each([
    ["/posts?limit=0", "limit"],
    ["/posts?limit=101", "limit"],
    ["/posts?limit=ten", "limit"],
    ["/notifications?offset=-1", "offset"],
    ["/notifications?limit=1.5", "limit"],
  ])("%s is refused with 422 naming %s", async (p, name) => {
    const answer = await call("GET", p);
    expect(answer.status).toBe(422);
    expect(answer.body.detail).toContain(name);
  });

  test("unknown paths answer 404 and other methods 405, each with a detail", async () => {
    const missing = await call("GET", "/nothing");
    expect(missing).toMatchObject({ status: 404, body: { detail: expect.any(String) } });
    const wrong = await call("POST", "/posts", { json: { title: "x" } });
    expect(wrong).toMatchObject({ status: 405, body: { detail: expect.any(String) } });
    expect(wrong.headers.allow).toBe("GET");
  });
});

describe("token checks of /admin", () => {
  let admin: string;
  let student: string;
  let adminWithoutOrganisation: string;

  beforeAll(async () => {
    [admin, student, adminWithoutOrganisation] = await Promise.all([
      adminToken(),
      sessionToken("student", "abacus-student-1", "org_veska_centre"),
      sessionToken("admin", "abacus-admin-1", null),
    ]);
  });

  const otherKey = generateKeyPairSync("rsa", { modulusLength: 2048 }).privateKey;
  function forged(token: string, change: (header: any, claims: any) => void, key = otherKey) {
    const [h, p] = token.split(".") as [string, string];
    const header = JSON.parse(Buffer.from(h, "base64url").toString());
    const claims = JSON.parse(Buffer.from(p, "base64url").toString());
    change(header, claims);
    const head = `${Buffer.from(JSON.stringify(header)).toString("base64url")}.${Buffer.from(JSON.stringify(claims)).toString("base64url")}`;
    return `${head}.${sign("RSA-SHA256", Buffer.from(head), key).toString("base64url")}`;
  }

  test("the administrator's token opens every admin list", async () => {
    for (const p of ["/admin/posts", "/admin/notifications"]) {
      const answer = await call("GET", p, { token: admin });
      expect(answer.status).toBe(200);
      expect(Array.isArray(answer.body)).toBe(true);
    }
  });

  test.each<[string, 401 | 403, RegExp, () => { authorization?: string; token?: string }]>([
    ["no token", 401, /missing/i, () => ({})],
    ["not a bearer header", 401, /bearer/i, () => ({ authorization: `Basic ${Buffer.from("admin:x").toString("base64")}` })],
    ["garbage", 401, /invalid token/i, () => ({ token: "not-a-token" })],
    ["another key's signature under the service's key id", 401, /signature/i, () => ({ token: forged(admin, () => undefined) })],
    ["a member's token whose role was rewritten", 401, /signature/i, () => {
      const [h, p, s] = student.split(".") as [string, string, string];
      const claims = JSON.parse(Buffer.from(p, "base64url").toString());
      claims.o.rol = "admin";
      return { token: `${h}.${Buffer.from(JSON.stringify(claims)).toString("base64url")}.${s}` };
    }],
    ["alg none", 401, /algorithm/i, () => ({ token: forged(admin, (h) => (h.alg = "none")).replace(/[^.]+$/, "") })],
    ["an unknown key id", 401, /unknown signing key/i, () => ({ token: forged(admin, (h) => (h.kid = "ins_unknown")) })],
    ["a member of the organisation", 403, /administrator/i, () => ({ token: student })],
    ["an administrator without an active organisation", 403, /administrator/i, () => ({ token: adminWithoutOrganisation })],
  ])("%s: %i with a detail", async (_name, status, detail, credentials) => {
    for (const [method, p] of [["GET", "/admin/posts"], ["POST", "/admin/notifications"], ["DELETE", "/admin/posts/1"]] as const) {
      const answer = await call(method, p, { ...credentials(), json: method === "POST" ? { title: "t", body: "b" } : undefined });
      expect(answer.status).toBe(status);
      expect(answer.body.detail).toMatch(detail);
      if (status === 401) expect(answer.headers["www-authenticate"]).toMatch(/^Bearer/);
    }
    // Nothing was written by the refused calls.
    const notifications = (await call("GET", "/admin/notifications", { token: admin })).body as any[];
    expect(notifications.some((n) => n.title === "t" && n.body === "b")).toBe(false);
  });

  test("an expired token is refused; the same token is good while its time lasts", async () => {
    expect((await call("GET", "/admin/posts", { token: admin })).status).toBe(200);
    clockShiftMs = 10 * 60_000;
    const late = await call("GET", "/admin/posts", { token: admin });
    expect(late.status).toBe(401);
    expect(late.body.detail).toMatch(/expired/i);
    clockShiftMs = -10 * 60_000;
    const early = await call("GET", "/admin/posts", { token: admin });
    expect(early.status).toBe(401);
    expect(early.body.detail).toMatch(/not yet valid/i);
  });

  test("a token of another issuer is refused, even signed by the right key", async () => {
    const other = await startTestBackend(tempDir(), { authIssuer: "https://auth.elsewhere.example", jwksUrl: `${auth.origin}/.well-known/jwks.json` });
    try {
      const answer = await request(other.origin, "GET", "/admin/posts", { token: admin });
      expect(answer.status).toBe(401);
      expect(answer.body.detail).toMatch(/issuer/i);
    } finally {
      await other.close();
    }
  });
});

describe("posts", () => {
  test("create, edit, publish, unpublish and delete, each answered with the record", async () => {
    const token = await adminToken();
    const draft = await call("POST", "/admin/posts", { token, json: { title: "Exam day", content: "Bring\ntwo pencils", status: "Draft" } });
    expect(draft.status).toBe(201);
    expect(draft.body).toMatchObject({ title: "Exam day", content: "Bring\ntwo pencils", status: "Draft", publishedAt: null });
    expect(draft.body.createdAt).toBe(draft.body.updatedAt);
    const id = draft.body.id;
    const isPublic = async () => ((await call("GET", "/posts?limit=100")).body as any[]).some((p) => p.id === id);
    expect(await isPublic()).toBe(false);
    expect(((await call("GET", "/admin/posts?status=Draft", { token })).body as any[]).map((p) => p.id)).toContain(id);

    clockShiftMs = 1_000;
    const edited = await call("PATCH", `/admin/posts/${id}`, { token, json: { title: "Exam day (moved)", content: "Bring\ntwo pencils", status: "Draft" } });
    expect(edited.status).toBe(200);
    expect(edited.body).toMatchObject({ id, title: "Exam day (moved)", status: "Draft", publishedAt: null, createdAt: draft.body.createdAt });
    expect(edited.body.updatedAt > draft.body.updatedAt).toBe(true);

    clockShiftMs = 2_000;
    const published = await call("PATCH", `/admin/posts/${id}`, { token, json: { title: "Exam day (moved)", content: "Bring\ntwo pencils", status: "Published" } });
    expect(published.body.status).toBe("Published");
    expect(published.body.publishedAt).toBe(published.body.updatedAt);
    expect(await isPublic()).toBe(true);
    // Newest publication first.
    expect(((await call("GET", "/posts?limit=1")).body as any[])[0].id).toBe(id);
    const admin = (await call("GET", "/admin/posts?status=Published", { token })).body as any[];
    expect(admin.every((p) => p.status === "Published")).toBe(true);
    expect(admin.map((p) => p.id)).toContain(id);

    clockShiftMs = 3_000;
    const back = await call("PATCH", `/admin/posts/${id}`, { token, json: { status: "Draft" } });
    expect(back.body).toMatchObject({ status: "Draft", title: "Exam day (moved)", publishedAt: published.body.publishedAt });
    expect(await isPublic()).toBe(false);
    clockShiftMs = 4_000;
    const again = await call("PATCH", `/admin/posts/${id}`, { token, json: { status: "Published" } });
    // The first publication keeps dating the post.
    expect(again.body.publishedAt).toBe(published.body.publishedAt);

    const removed = await call("DELETE", `/admin/posts/${id}`, { token });
    expect(removed.status).toBe(200);
    expect(removed.body.id).toBe(id);
    expect(await isPublic()).toBe(false);
    expect(((await call("GET", "/admin/posts", { token })).body as any[]).some((p) => p.id === id)).toBe(false);
    expect((await call("DELETE", `/admin/posts/${id}`, { token })).status).toBe(404);
    expect((await call("PATCH", `/admin/posts/${id}`, { token, json: { status: "Published" } })).status).toBe(404);
  });

  test("a post created as published is dated at once and leads the public list", async () => {
    const token = await adminToken();
    clockShiftMs = 5_000;
    const created = await call("POST", "/admin/posts", { token, json: { title: "Open day", content: "Saturday", status: "Published" } });
    expect(created.body.publishedAt).toBe(created.body.createdAt);
    expect(((await call("GET", "/posts")).body as any[])[0].id).toBe(created.body.id);
    await call("DELETE", `/admin/posts/${created.body.id}`, { token });
  });

  test("the admin list holds drafts and published posts, last changed first", async () => {
    const token = await adminToken();
    const posts = (await call("GET", "/admin/posts", { token })).body as any[];
    expect(new Set(posts.map((p) => p.status))).toEqual(new Set(["Draft", "Published"]));
    const times = posts.map((p) => p.updatedAt);
    expect(times).toEqual([...times].sort().reverse());
    const drafts = (await call("GET", "/admin/posts?status=Draft", { token })).body as any[];
    expect(drafts.map((p) => p.id).sort()).toEqual(posts.filter((p) => p.status === "Draft").map((p) => p.id).sort());
  });
});

describe("notifications", () => {
  test("send, list publicly and in admin, delete", async () => {
    const token = await adminToken();
    clockShiftMs = 5_000;
    const sent = await call("POST", "/admin/notifications", { token, json: { title: "  Snow day ", body: "No classes\ntoday" } });
    expect(sent.status).toBe(201);
    expect(sent.body).toMatchObject({ title: "  Snow day ", body: "No classes\ntoday" });
    expect(((await call("GET", "/notifications?limit=1")).body as any[])[0]).toEqual(sent.body);
    expect(((await call("GET", "/admin/notifications", { token })).body as any[])[0]).toEqual(sent.body);

    const removed = await call("DELETE", `/admin/notifications/${sent.body.id}`, { token });
    expect(removed).toMatchObject({ status: 200, body: { id: sent.body.id } });
    expect(((await call("GET", "/notifications?limit=100")).body as any[]).some((n) => n.id === sent.body.id)).toBe(false);
    expect((await call("DELETE", `/admin/notifications/${sent.body.id}`, { token })).status).toBe(404);
    // No endpoint changes a notification.
    expect((await call("PATCH", `/admin/notifications/${sent.body.id}`, { token, json: { title: "x" } })).status).toBe(405);
  });
});

describe("input checks", () => {
  let token: string;
  beforeAll(async () => {
    token = await adminToken();
  });

  test.each<[string, string, Parameters<typeof request>[3], number, RegExp]>([
    ["POST", "/admin/posts", { raw: "{not json" }, 400, /not valid JSON/],
    ["POST", "/admin/posts", { raw: "" }, 400, /missing/],
    ["POST", "/admin/posts", { json: ["title"] }, 422, /JSON object/],
    ["POST", "/admin/posts", { json: { content: "c", status: "Draft" } }, 422, /title/],
    ["POST", "/admin/posts", { json: { title: "   ", content: "c", status: "Draft" } }, 422, /title must not be empty/],
    ["POST", "/admin/posts", { json: { title: "t", content: 5, status: "Draft" } }, 422, /content must be a text/],
    ["POST", "/admin/posts", { json: { title: "t", content: "c", status: "draft" } }, 422, /status/],
    ["POST", "/admin/posts", { json: { title: "t".repeat(201), content: "c", status: "Draft" } }, 422, /at most 200/],
    ["POST", "/admin/posts", { raw: "title=t", headers: { "content-type": "application/x-www-form-urlencoded" } }, 415, /application\/json/],
    ["PATCH", "/admin/posts/1", { json: {} }, 422, /Nothing to change/],
    ["PATCH", "/admin/posts/abc", { json: { status: "Draft" } }, 404, /Post not found/],
    ["DELETE", "/admin/posts/0", {}, 404, /Post not found/],
    ["DELETE", "/admin/notifications/1e3", {}, 404, /Notification not found/],
    ["POST", "/admin/notifications", { json: { title: "t" } }, 422, /body/],
    ["POST", "/admin/posts", { json: { title: "a\u0000b", content: "c", status: "Draft" } }, 422, /title must not contain a NUL/],
    ["POST", "/admin/posts", { json: { title: "t", content: "lone \ud800 high", status: "Draft" } }, 422, /content must not contain a lone surrogate/],
    ["PATCH", "/admin/posts/1", { json: { content: "lone \udc00 low" } }, 422, /content must not contain a lone surrogate/],
    ["POST", "/admin/notifications", { json: { title: "t", body: "\u0000" } }, 422, /body must not contain a NUL/],
    ["GET", "/admin/posts?status=Archived", {}, 422, /status/],
    ["PUT", "/admin/posts/1", { json: { title: "t" } }, 405, /Method Not Allowed/],
  ])("%s %s is refused with %i", async (method, p, options, status, detail) => {
    const answer = await call(method, p, { ...options, token });
    expect(answer.status).toBe(status);
    expect(answer.body.detail).toMatch(detail);
  });

  test("a text with a NUL or a lone surrogate is not stored; a well-formed pair is kept as sent", async () => {
    const count = async () => ((await call("GET", "/admin/notifications", { token })).body as unknown[]).length;
    const before = await count();
    for (const title of ["a\u0000b", "x\ud83d"]) {
      expect((await call("POST", "/admin/notifications", { token, json: { title, body: "b" } })).status).toBe(422);
    }
    expect(await count()).toBe(before);
    const paired = await call("POST", "/admin/notifications", { token, json: { title: "sum \ud83e\uddee", body: "b" } });
    expect(paired.status).toBe(201);
    expect(paired.body.title).toBe("sum \ud83e\uddee");
  });

  test("a body over 1 MiB is refused with 413", async () => {
    const answer = await call("POST", "/admin/notifications", { token, json: { title: "t", body: "x".repeat(1_100_000) } });
    expect(answer.status).toBe(413);
    expect(answer.body.detail).toMatch(/too large/);
  });
});

describe("test controls", () => {
  test("fail-next answers the next matching request with the given status and body, then lets requests through", async () => {
    const set = await call("POST", "/__dev/fail-next", { json: { status: 503, body: { detail: "Down for maintenance" }, path: "/posts", times: 2 } });
    expect(set.status).toBe(200);
    // Another path is not touched.
    expect((await call("GET", "/notifications")).status).toBe(200);
    for (let i = 0; i < 2; i++) expect(await call("GET", "/posts")).toMatchObject({ status: 503, body: { detail: "Down for maintenance" } });
    expect((await call("GET", "/posts")).status).toBe(200);

    await call("POST", "/__dev/fail-next", { json: { status: 500, body: "plain failure" } });
    const plain = await call("GET", "/notifications");
    expect(plain).toMatchObject({ status: 500, text: "plain failure" });
    expect(plain.headers["content-type"]).toMatch(/^text\/plain/);

    // An empty body, and a success that is not a list.
    await call("POST", "/__dev/fail-next", { json: { status: 502 } });
    expect(await call("GET", "/posts")).toMatchObject({ status: 502, text: "" });
    await call("POST", "/__dev/fail-next", { json: { status: 200, body: null } });
    expect(await call("GET", "/posts")).toMatchObject({ status: 200, text: "null" });

    expect((await call("POST", "/__dev/fail-next", { json: { status: 99 } })).status).toBe(422);
    expect((await call("POST", "/__dev/fail-next", { json: { status: 500, path: "posts" } })).status).toBe(422);
  });

  test("stall holds requests until it is switched off, then answers them", async () => {
    await call("POST", "/__dev/stall", { json: { on: true } });
    let answered = false;
    const pending = call("GET", "/posts").then((a) => {
      answered = true;
      return a;
    });
    let health = (await call("GET", "/__dev/health")).body;
    while (health.held < 1) health = (await call("GET", "/__dev/health")).body;
    expect(health.stalled).toBe(true);
    expect(answered).toBe(false);
    await call("POST", "/__dev/stall", { json: { on: false } });
    expect((await pending).status).toBe(200);
    expect((await call("POST", "/__dev/stall", { json: { on: "yes" } })).status).toBe(422);
  });

  test("the request list names method and path, never the token", async () => {
    const token = await adminToken();
    await call("DELETE", "/__dev/requests");
    await call("GET", "/posts?limit=30&offset=0");
    await call("GET", "/admin/notifications", { token });
    const seen = (await call("GET", "/__dev/requests")).body;
    expect(seen).toEqual([
      { method: "GET", path: "/posts?limit=30&offset=0", authorized: false },
      { method: "GET", path: "/admin/notifications", authorized: true },
    ]);
    expect(JSON.stringify(seen)).not.toContain(token.slice(0, 20));
  });

  test("the request list keeps only the newest entries", async () => {
    await call("DELETE", "/__dev/requests");
    const sent = REQUEST_LOG_LIMIT + 25;
    for (let i = 0; i < sent; i++) expect((await call("GET", `/missing/${i}`)).status).toBe(404);
    const seen = (await call("GET", "/__dev/requests")).body as { path: string }[];
    expect(seen).toHaveLength(REQUEST_LOG_LIMIT);
    expect(seen[0]!.path).toBe(`/missing/${sent - REQUEST_LOG_LIMIT}`);
    expect(seen.at(-1)!.path).toBe(`/missing/${sent - 1}`);
    // Some hundreds of requests one after another: room for a busy machine.
  }, 60_000);
});

describe("key set", () => {
  // A key service in front of the real one's key set that counts how often it is asked.
  async function countingKeyService() {
    const keySet = (await request(auth.origin, "GET", "/.well-known/jwks.json")).text;
    let fetches = 0;
    const server = createServer({ key: readFileSync(path.join(certDir, "server-key.pem")), cert: readFileSync(path.join(certDir, "server.pem")) }, (_req, res) => {
      fetches += 1;
      res.writeHead(200, { "content-type": "application/json" }).end(keySet);
    });
    await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
    const { port } = server.address() as AddressInfo;
    return { url: `https://localhost:${port}/jwks.json`, fetches: () => fetches, close: () => new Promise((r) => server.close(r)) };
  }

  const withKeyId = (kid: string) => `${Buffer.from(JSON.stringify({ alg: "RS256", kid })).toString("base64url")}.e30.c2ln`;

  test("unknown key ids make at most one key set fetch every few seconds", async () => {
    const keys = await countingKeyService();
    let clock = Date.now();
    const service = await startTestBackend(tempDir(), { jwksUrl: keys.url, now: () => new Date(clock) });
    try {
      const token = await adminToken();
      expect((await request(service.origin, "GET", "/admin/posts", { token })).status).toBe(200);
      expect(keys.fetches()).toBe(1);

      const unknown = (n: number) => Promise.all(Array.from({ length: n }, (_, i) => request(service.origin, "GET", "/admin/posts", { token: withKeyId(`ins_made_up_${clock}_${i}`) })));
      // At once and one after another: the key set is asked for once in the window.
      clock += JWKS_REFETCH_MS;
      const together = await unknown(40);
      for (let i = 0; i < 40; i++) expect((await request(service.origin, "GET", "/admin/posts", { token: withKeyId(`ins_later_${i}`) })).status).toBe(401);
      expect(together.every((a) => a.status === 401 && /unknown signing key/i.test(a.body.detail))).toBe(true);
      expect(keys.fetches()).toBe(2);

      // A known key is still checked at once, and the next window allows one more fetch.
      expect((await request(service.origin, "GET", "/admin/posts", { token })).status).toBe(200);
      clock += JWKS_REFETCH_MS - 1;
      await unknown(5);
      expect(keys.fetches()).toBe(2);
      clock += 1;
      await unknown(5);
      expect(keys.fetches()).toBe(3);
    } finally {
      await service.close();
      await keys.close();
    }
  }, 60_000);
});

describe("restarts", () => {
  test("the data survives a restart of the backend; a kept database is not seeded again", async () => {
    const dir = tempDir();
    let service = await startTestBackend(dir);
    expect(service.createdDatabase).toBe(true);
    const token = await adminToken();
    const created = await request(service.origin, "POST", "/admin/posts", { token, json: { title: "Kept", content: "across restarts", status: "Published" } });
    const sent = await request(service.origin, "POST", "/admin/notifications", { token, json: { title: "Kept too", body: "b" } });
    const deleted = (await request(service.origin, "GET", "/notifications?limit=100")).body.at(-1);
    await request(service.origin, "DELETE", `/admin/notifications/${deleted.id}`, { token });
    const before = {
      posts: (await request(service.origin, "GET", "/admin/posts", { token })).body,
      notifications: (await request(service.origin, "GET", "/admin/notifications", { token })).body,
    };
    await service.close();
    // The file on disk is a plain SQLite database holding the change, with no temporary file beside it.
    const SQL = await initSqlJs();
    const onDisk = new SQL.Database(readFileSync(path.join(dir, "backend.sqlite")));
    expect(onDisk.exec("SELECT title, status FROM posts WHERE id = ?", [created.body.id])[0]!.values).toEqual([["Kept", "Published"]]);
    onDisk.close();
    expect(readdirSync(dir)).toEqual(["backend.sqlite"]);

    service = await startTestBackend(dir);
    try {
      expect(service.createdDatabase).toBe(false);
      const after = {
        posts: (await request(service.origin, "GET", "/admin/posts", { token })).body,
        notifications: (await request(service.origin, "GET", "/admin/notifications", { token })).body,
      };
      expect(after).toEqual(before);
      expect(after.posts).toContainEqual(created.body);
      expect(after.notifications).toContainEqual(sent.body);
      expect(after.notifications.some((n: any) => n.id === deleted.id)).toBe(false);
      // New ids never reuse a deleted one.
      const next = await request(service.origin, "POST", "/admin/notifications", { token, json: { title: "n", body: "b" } });
      expect(next.body.id).toBeGreaterThan(sent.body.id);
    } finally {
      await service.close();
    }
  });

  test("start-up removes the temporary files of processes that are gone, and only those", async () => {
    const dir = tempDir();
    const gone = spawnSync(process.execPath, ["-e", ""]).pid;
    const stale = [`backend.sqlite.${gone}.tmp`, `backend.sqlite.${process.pid}.tmp`];
    const kept = [`backend.sqlite.${process.ppid}.tmp`, "backend.sqlite.notes.tmp", "other.sqlite.1.tmp"];
    for (const name of [...stale, ...kept]) writeFileSync(path.join(dir, name), "x".repeat(1024));
    const service = await startTestBackend(dir);
    try {
      expect(readdirSync(dir).sort()).toEqual(["backend.sqlite", ...kept].sort());
    } finally {
      await service.close();
    }
  });

  test("a restarted authentication service signs with a new key, which the backend fetches by its id", async () => {
    const old = await adminToken();
    expect((await call("GET", "/admin/posts", { token: old })).status).toBe(200);
    const port = auth.port;
    await auth.close();
    // Each unseen key id below comes after the key set's quiet time.
    clockShiftMs = JWKS_REFETCH_MS;
    // While the service is down an unseen key id cannot be checked: that is the backend's failure, not the token's.
    const unseen = await call("GET", "/admin/posts", { token: `${Buffer.from(JSON.stringify({ alg: "RS256", kid: "ins_new" })).toString("base64url")}.e30.c2ln` });
    expect(unseen.status).toBe(503);
    auth = await startAuthService({ port, certDir, log: () => undefined });
    const fresh = await adminToken();
    clockShiftMs = 2 * JWKS_REFETCH_MS;
    expect((await call("GET", "/admin/posts", { token: fresh })).status).toBe(200);
    // The old key is gone from the published set.
    const stale = await call("GET", "/admin/posts", { token: old });
    expect(stale.status).toBe(401);
    expect(stale.body.detail).toMatch(/unknown signing key/i);
  });
});

test("the command line seeds a new database, says where it lives, and keeps it across restarts", async () => {
  const dir = tempDir();
  const dataFile = path.join(dir, "data", "backend.sqlite");
  const run = async () => {
    const child = spawn(process.execPath, ["--import", "tsx", path.join(REPO_ROOT, "devservices/backend/server.ts"), "--port", "0", "--cert-dir", certDir, "--data", dataFile], {
      cwd: REPO_ROOT,
      stdio: ["ignore", "pipe", "inherit"],
    });
    const lines: string[] = [];
    await new Promise<void>((resolve, reject) => {
      createInterface({ input: child.stdout! }).on("line", (line) => {
        lines.push(line);
        if (line.includes("ready")) resolve();
      });
      child.on("exit", (code) => reject(new Error(`exited with ${code}: ${lines.join("\n")}`)));
    });
    const origin = lines.join("\n").match(/https:\/\/localhost:\d+/)![0];
    const posts = (await request(origin, "GET", "/posts?limit=100")).body as any[];
    const exited = new Promise((resolve) => child.on("exit", resolve));
    child.kill("SIGTERM");
    await exited;
    return { output: lines.join("\n"), posts };
  };
  const first = await run();
  expect(first.output).toContain(dataFile);
  expect(first.output).toMatch(/new, seeded/);
  expect(first.posts).toHaveLength(seededPublished.length);
  const second = await run();
  expect(second.output).toMatch(/kept/);
  expect(second.posts).toEqual(first.posts);
}, 60_000);
