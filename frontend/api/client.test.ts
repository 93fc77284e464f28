import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { removeStub, stubTransport } from "@/platform/test/bridge";
import { ApiError, getBackendBaseUrl, setSessionExpiredHandler, type ProxyRequest } from "./client";
import {
  createNotification,
  createPost,
  deleteNotification,
  deletePost,
  fetchAdminNotifications,
  fetchAdminPosts,
  fetchNotifications,
  fetchPosts,
  updatePost,
  type PostStatus,
} from "./endpoints";

let backendSetting = "https://backend.test";
vi.mock("@/config/build-settings", () => ({
  get BACKEND_URL() {
    return backendSetting;
  },
}));

type Reply = { status: number; body?: string } | { fail: unknown };

/** Stands in for the host's bridge: records every command and answers from a queue. */
type Sent = { cmd: string; args: { request: ProxyRequest } };

const host = {
  sent: [] as Sent[],
  replies: [] as Reply[],
};

const lines: { level: "log" | "warn" | "error"; text: string }[] = [];

beforeEach(() => {
  backendSetting = "https://backend.test";
  host.sent = [];
  host.replies = [];
  lines.length = 0;
  // The bridge's wire format: JSON text both ways, a failure's text as JSON text.
  stubTransport(async (message) => {
    host.sent.push(JSON.parse(message) as Sent);
    const reply = host.replies.shift() ?? { status: 200, body: "[]" };
    if ("fail" in reply) throw reply.fail instanceof Error ? new Error(JSON.stringify(reply.fail.message)) : reply.fail;
    return JSON.stringify({ status: reply.status, headers: { "content-type": "application/json" }, body: reply.body ?? "" });
  });
  for (const level of ["log", "warn", "error"] as const) {
    vi.spyOn(console, level).mockImplementation((...args: unknown[]) => {
      lines.push({ level, text: args.map(String).join(" ") });
    });
  }
});

afterEach(() => {
  vi.restoreAllMocks();
  removeStub();
});

const TOKEN = "eyJ.secret-token.sig";
const token = async () => TOKEN;
const noToken = async () => null;

function lastRequest() {
  const last = host.sent.at(-1)!;
  expect(last.cmd).toBe("proxy_request");
  expect(Object.keys(last.args)).toEqual(["request"]);
  return last.args.request;
}

async function failure(promise: Promise<unknown>): Promise<ApiError> {
  const error = await promise.then(
    () => {
      throw new Error("the call succeeded");
    },
    (e: unknown) => e,
  );
  expect(error).toBeInstanceOf(ApiError);
  return error as ApiError;
}

describe("the request sent to the host", () => {
  it.each([
    ["public GET", () => fetchPosts(), "GET", "https://backend.test/posts?limit=10&offset=0", { Accept: "application/json" }, null],
    ["paged GET", () => fetchNotifications(30, 0), "GET", "https://backend.test/notifications?limit=30&offset=0", { Accept: "application/json" }, null],
    [
      "admin GET with status",
      () => fetchAdminPosts(token, "Draft"),
      "GET",
      "https://backend.test/admin/posts?status=Draft",
      { Accept: "application/json", Authorization: `Bearer ${TOKEN}` },
      null,
    ],
    [
      "admin GET without status",
      () => fetchAdminPosts(token),
      "GET",
      "https://backend.test/admin/posts",
      { Accept: "application/json", Authorization: `Bearer ${TOKEN}` },
      null,
    ],
    [
      "admin POST of a post",
      () => createPost(token, { status: "Draft", content: "Body\nline", title: "T" }),
      "POST",
      "https://backend.test/admin/posts",
      { Accept: "application/json", "Content-Type": "application/json", Authorization: `Bearer ${TOKEN}` },
      '{"title":"T","content":"Body\\nline","status":"Draft"}',
    ],
    [
      "admin PATCH, id kept to one path segment",
      () => updatePost(token, "../notifications/1?x", { title: "T", content: "C", status: "Published" }),
      "PATCH",
      "https://backend.test/admin/posts/..%2Fnotifications%2F1%3Fx",
      { Accept: "application/json", "Content-Type": "application/json", Authorization: `Bearer ${TOKEN}` },
      '{"title":"T","content":"C","status":"Published"}',
    ],
    [
      "admin DELETE of a post",
      () => deletePost(token, 7),
      "DELETE",
      "https://backend.test/admin/posts/7",
      { Accept: "application/json", Authorization: `Bearer ${TOKEN}` },
      null,
    ],
    [
      "admin POST of a notification",
      () => createNotification(token, { body: " spaced ", title: "N" }),
      "POST",
      "https://backend.test/admin/notifications",
      { Accept: "application/json", "Content-Type": "application/json", Authorization: `Bearer ${TOKEN}` },
      '{"title":"N","body":" spaced "}',
    ],
    [
      "admin GET of notifications",
      () => fetchAdminNotifications(token),
      "GET",
      "https://backend.test/admin/notifications",
      { Accept: "application/json", Authorization: `Bearer ${TOKEN}` },
      null,
    ],
    [
      "admin DELETE of a notification",
      () => deleteNotification(token, "n1"),
      "DELETE",
      "https://backend.test/admin/notifications/n1",
      { Accept: "application/json", Authorization: `Bearer ${TOKEN}` },
      null,
    ],
  ])("%s", async (_name, call, method, url, headers, body) => {
    host.replies.push({ status: 204 });
    await call();
    const request = lastRequest();
    expect(Object.keys(request)).toEqual(["url", "method", "headers", "body"]);
    expect(request).toEqual({ url, method, headers, body });
    expect(Object.keys(request.headers)).toEqual(Object.keys(headers));
  });

  it("encodes the status query as a URI component", async () => {
    await fetchAdminPosts(token, "A&B=c" as PostStatus);
    expect(lastRequest().url).toBe("https://backend.test/admin/posts?status=A%26B%3Dc");
  });

  it("sends an administration call without Authorization when the source yields no token, with a warning first", async () => {
    await fetchAdminNotifications(noToken);
    expect(lastRequest().headers).toEqual({ Accept: "application/json" });
    expect(lines[0]).toEqual({ level: "warn", text: "[API] No auth token available" });
  });

  it("ends before the host is called when the token source fails", async () => {
    const broken = new Error("token service down");
    await expect(fetchAdminNotifications(async () => Promise.reject(broken))).rejects.toBe(broken);
    expect(host.sent).toEqual([]);
    expect(lines).toEqual([]);
  });
});

describe("the base URL", () => {
  it.each([
    ["https://backend.test", "https://backend.test/posts?limit=10&offset=0"],
    ["https://backend.test/", "https://backend.test/posts?limit=10&offset=0"],
    ["https://backend.test//", "https://backend.test//posts?limit=10&offset=0"],
    ["http://127.0.0.1:9", "http://127.0.0.1:9/posts?limit=10&offset=0"],
  ])("%s joins to %s", async (setting, url) => {
    backendSetting = setting;
    await fetchPosts();
    expect(lastRequest().url).toBe(url);
  });

  it.each(["", "/", "backend.test", "//backend.test"])("%j is refused without a request or a line", async (setting) => {
    backendSetting = setting;
    expect(() => getBackendBaseUrl()).toThrow("VITE_BACKEND_URL must be an absolute URL.");
    const error = await failure(fetchPosts());
    expect([error.message, error.status, error.name]).toEqual(["VITE_BACKEND_URL must be an absolute URL.", 0, "ApiError"]);
    expect(host.sent).toEqual([]);
    expect(lines).toEqual([]);
  });

  it("still asks an administration call's token source first", async () => {
    backendSetting = "not a url";
    const source = vi.fn(token);
    await failure(fetchAdminNotifications(source));
    expect(source).toHaveBeenCalledTimes(1);
    expect(host.sent).toEqual([]);
  });
});

describe("failed replies", () => {
  it.each([
    ["a text detail", 404, '{"detail":"Post not found"}', "Post not found (404)"],
    ["a null detail with a message", 404, '{"detail":null,"message":"Gone away"}', "Gone away (404)"],
    ["plain text", 500, "Internal meltdown", "Internal meltdown (500)"],
    ["JSON without either", 500, '{"error":"x"}', '{"error":"x"} (500)'],
    ["an empty body", 502, "", "Request failed (502)"],
    ["a list-valued detail", 422, '{"detail":[{"loc":["title"],"msg":"required"}]}', '[{"loc":["title"],"msg":"required"}] (422)'],
    ["a number message", 400, '{"message":42}', "42 (400)"],
    ["an empty text detail", 400, '{"detail":""}', " (400)"],
    ["a JSON array body", 409, '["a"]', '["a"] (409)'],
    ["both null", 418, '{"detail":null,"message":null}', '{"detail":null,"message":null} (418)'],
  ])("%s", async (_name, status, body, message) => {
    host.replies.push({ status, body });
    const error = await failure(fetchPosts());
    expect([error.message, error.status]).toEqual([message, status]);
    expect(lines.map((l) => `${l.level} ${l.text}`)).toEqual([
      "log [API] GET https://backend.test/posts?limit=10&offset=0",
      `log [API] GET https://backend.test/posts?limit=10&offset=0 → ${status}`,
      `error [API] GET https://backend.test/posts?limit=10&offset=0 → ERROR: ${message}`,
    ]);
  });

  it("turns a host failure into status 0 with the host's text", async () => {
    host.replies.push({ fail: new Error("Request URL is outside the backend origin") });
    const error = await failure(fetchPosts());
    expect([error.message, error.status]).toEqual(["Unable to reach backend: Request URL is outside the backend origin", 0]);
    expect(lines.map((l) => `${l.level} ${l.text}`)).toEqual([
      "log [API] GET https://backend.test/posts?limit=10&offset=0",
      "error [API] Unable to reach backend: Request URL is outside the backend origin",
    ]);
  });

  it("reports a missing bridge as a failure to reach the backend", async () => {
    removeStub();
    const error = await failure(fetchPosts());
    expect(error.message).toBe("Unable to reach backend: Command proxy_request failed: no host bridge");
    expect(error.status).toBe(0);
  });
});

describe("the 401 rule", () => {
  it("signs nobody out on a public call", async () => {
    const handler = vi.fn();
    setSessionExpiredHandler(handler);
    host.replies.push({ status: 401, body: '{"detail":"Unauthorized"}' });
    const error = await failure(fetchPosts());
    expect(error.status).toBe(401);
    expect(handler).not.toHaveBeenCalled();
  });

  it.each([
    ["with a token", token],
    ["without a token", noToken],
  ])("signs out on an administration call %s, then still fails", async (_name, source) => {
    const order: string[] = [];
    setSessionExpiredHandler(() => order.push("handler"));
    host.replies.push({ status: 401, body: '{"detail":"Token expired"}' });
    const error = await failure(fetchAdminPosts(source));
    order.push("failed");
    expect(order).toEqual(["handler", "failed"]);
    expect([error.message, error.status]).toEqual(["Token expired (401)", 401]);
    const warning = lines.findIndex((l) => l.text === "[API] Session expired, triggering sign-out");
    const errorLine = lines.findIndex((l) => l.level === "error");
    expect(warning).toBeGreaterThan(-1);
    expect(lines[warning].level).toBe("warn");
    expect(warning).toBeLessThan(errorLine);
  });

  it("uses the handler registered last and does not run it for a 403", async () => {
    const first = vi.fn();
    const second = vi.fn();
    setSessionExpiredHandler(first);
    setSessionExpiredHandler(second);
    host.replies.push({ status: 403, body: '{"detail":"Forbidden"}' }, { status: 401, body: "" });
    await failure(fetchAdminPosts(token));
    expect(second).not.toHaveBeenCalled();
    await failure(fetchAdminPosts(token));
    expect(first).not.toHaveBeenCalled();
    expect(second).toHaveBeenCalledTimes(1);
  });
});

describe("successful replies", () => {
  it.each([
    ["204 with a body", 204, '{"ignored":true}', undefined],
    ["200 empty", 200, "", undefined],
    ["200 with a list", 200, '[{"id":1}]', [{ id: 1 }]],
    ["200 null", 200, "null", null],
    ["302 with JSON", 302, '{"moved":1}', { moved: 1 }],
  ])("%s", async (_name, status, body, value) => {
    host.replies.push({ status, body });
    await expect(fetchPosts()).resolves.toEqual(value);
  });

  it("fails with the JSON reader's error on a body that is not JSON, with no error line", async () => {
    host.replies.push({ status: 200, body: "<html>" });
    const error = await fetchPosts().catch((e: unknown) => e);
    expect(error).toBeInstanceOf(SyntaxError);
    expect(error).not.toBeInstanceOf(ApiError);
    expect(lines.map((l) => l.level)).toEqual(["log", "log"]);
  });
});

describe("console lines", () => {
  it("never hold a header, the token or a body", async () => {
    setSessionExpiredHandler(() => undefined);
    const secretBody = { title: "Secret title", content: "Secret content", status: "Draft" as const };
    host.replies.push({ status: 201, body: "{}" }, { status: 401, body: "" }, { fail: "send failed" });
    await createPost(token, secretBody);
    await failure(updatePost(token, 1, secretBody));
    await failure(deletePost(token, 2));
    expect(lines.length).toBeGreaterThan(5);
    const all = lines.map((l) => l.text).join("\n");
    for (const secret of [TOKEN, "Bearer", "Authorization", "application/json", "Secret title", "Secret content"]) {
      expect(all).not.toContain(secret);
    }
    expect(lines.map((l) => l.text)).toContain("[API] POST https://backend.test/admin/posts → 201");
  });
});
