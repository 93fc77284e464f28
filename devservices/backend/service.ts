// Local stand-in for the centre's backend over HTTPS on loopback: the public lists of posts and
// notifications, and the administration calls, which need a session token of the local authentication
// service with the administrator role. Errors are JSON objects with a `detail`. `/__dev/*` serves tests
// only: it makes the next request fail, holds requests (stall), and lists the requests received.
import { createServer, type Server } from "node:https";
import type { IncomingMessage, ServerResponse } from "node:http";
import type { Server as NetServer } from "node:net";
import { readFileSync } from "node:fs";
import type { Socket } from "node:net";
import path from "node:path";
import { SEED } from "./seed";
import { openStore, POST_STATUSES, type NotificationInput, type PostInput, type PostStatus, type SeedContent, type Store } from "./store";
import { createTokenVerifier, TokenError } from "./tokens";

export const DEFAULT_PORT = 4433;
export const DEFAULT_AUTH_ISSUER = "https://127.0.0.1:4431";
const LOOPBACK = "127.0.0.1";
// The host's proxy sends at most this much.
const MAX_BODY_BYTES = 1_048_576;
const MAX_TITLE = 200;
const MAX_TEXT = 20_000;
const MAX_LIMIT = 100;
// The request list keeps only the newest entries, however long the service runs.
export const REQUEST_LOG_LIMIT = 500;

export interface BackendOptions {
  port?: number;
  certDir: string;
  // The database file; created (and seeded) when missing.
  dataFile: string;
  // Content of a new database; false starts it empty. Defaults to the built-in seed.
  seed?: SeedContent | false;
  // The authentication service whose tokens the administration calls need.
  authIssuer?: string;
  jwksUrl?: string;
  now?: () => Date;
  log?: (line: string) => void;
  // How long to wait for the port while another process still holds it (tests that share it).
  portWaitMs?: number;
}

export interface FailRule {
  status: number;
  // A text goes out as it stands; any other value as JSON; absent means an empty body.
  body?: unknown;
  // Only requests to this path (without query) fail; any path when absent.
  path?: string;
  // How many matching requests fail (default 1).
  times?: number;
}

export interface ReceivedRequest {
  method: string;
  path: string;
  // Whether an Authorization header came along (never its value).
  authorized: boolean;
}

export interface RunningBackend {
  port: number;
  origin: string;
  dataFile: string;
  // True when this start created the database (and seeded it).
  createdDatabase: boolean;
  failNext(rule: FailRule): void;
  setStall(on: boolean): void;
  requests(): ReceivedRequest[];
  clearRequests(): void;
  close(): Promise<void>;
}

class HttpError extends Error {
  constructor(
    readonly status: number,
    message: string,
    readonly headers: Record<string, string> = {},
  ) {
    super(message);
  }
}

interface Reply {
  status: number;
  // undefined: empty body; string: sent as text; anything else: JSON.
  body?: unknown;
  headers?: Record<string, string>;
}

function isLoopback(address: string | undefined): boolean {
  return address === "127.0.0.1" || address === "::1" || address === "::ffff:127.0.0.1";
}

function wholeNumber(query: URLSearchParams, name: string, fallback: number, min: number, max: number): number {
  const raw = query.get(name);
  if (raw === null) return fallback;
  if (!/^\d{1,9}$/.test(raw) || Number(raw) < min || Number(raw) > max) {
    throw new HttpError(422, `${name} must be a whole number from ${min} to ${max}`);
  }
  return Number(raw);
}

const LONE_SURROGATE = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/;

function text(record: Record<string, unknown>, name: string, max: number): string {
  const value = record[name];
  if (typeof value !== "string") throw new HttpError(422, `${name} must be a text`);
  if (!value.trim()) throw new HttpError(422, `${name} must not be empty`);
  if (value.length > max) throw new HttpError(422, `${name} must be at most ${max} characters`);
  // SQLite would cut the text at a NUL and turn a lone surrogate into U+FFFD: refuse rather than store a changed text.
  if (value.includes("\u0000")) throw new HttpError(422, `${name} must not contain a NUL character`);
  if (LONE_SURROGATE.test(value)) throw new HttpError(422, `${name} must not contain a lone surrogate`);
  return value;
}

function postStatus(value: unknown): PostStatus {
  if (!POST_STATUSES.includes(value as PostStatus)) throw new HttpError(422, `status must be "Draft" or "Published"`);
  return value as PostStatus;
}

function objectBody(body: unknown): Record<string, unknown> {
  if (!body || typeof body !== "object" || Array.isArray(body)) throw new HttpError(422, "Request body must be a JSON object");
  return body as Record<string, unknown>;
}

function postInput(body: unknown): PostInput {
  const record = objectBody(body);
  return { title: text(record, "title", MAX_TITLE), content: text(record, "content", MAX_TEXT), status: postStatus(record.status) };
}

function postChange(body: unknown): Partial<PostInput> {
  const record = objectBody(body);
  const change: Partial<PostInput> = {};
  if ("title" in record) change.title = text(record, "title", MAX_TITLE);
  if ("content" in record) change.content = text(record, "content", MAX_TEXT);
  if ("status" in record) change.status = postStatus(record.status);
  if (Object.keys(change).length === 0) throw new HttpError(422, "Nothing to change: give title, content or status");
  return change;
}

function notificationInput(body: unknown): NotificationInput {
  const record = objectBody(body);
  return { title: text(record, "title", MAX_TITLE), body: text(record, "body", MAX_TEXT) };
}

function recordId(segment: string, what: string): number {
  if (!/^[1-9]\d{0,14}$/.test(segment)) throw new HttpError(404, `${what} not found`);
  return Number(segment);
}

async function readBody(req: IncomingMessage): Promise<string> {
  const declared = Number(req.headers["content-length"] ?? 0);
  if (declared > MAX_BODY_BYTES) throw new HttpError(413, "Request body too large");
  const chunks: Buffer[] = [];
  let size = 0;
  for await (const chunk of req) {
    size += (chunk as Buffer).length;
    if (size > MAX_BODY_BYTES) throw new HttpError(413, "Request body too large");
    chunks.push(chunk as Buffer);
  }
  return Buffer.concat(chunks).toString("utf8");
}

async function jsonBody(req: IncomingMessage): Promise<unknown> {
  const type = req.headers["content-type"];
  if (type !== undefined && !/^application\/json\s*(;|$)/i.test(type)) throw new HttpError(415, "Content-Type must be application/json");
  const raw = await readBody(req);
  if (!raw.trim()) throw new HttpError(400, "Request body is missing");
  try {
    return JSON.parse(raw);
  } catch {
    throw new HttpError(400, "Request body is not valid JSON");
  }
}

/** Listens on a loopback port, retrying for up to `waitMs` while another process holds it. */
export async function listen(server: NetServer, port: number, waitMs: number, host: string = LOOPBACK): Promise<void> {
  const deadline = Date.now() + waitMs;
  for (;;) {
    try {
      await new Promise<void>((resolve, reject) => {
        server.once("error", reject);
        server.listen(port, host, () => {
          server.off("error", reject);
          resolve();
        });
      });
      return;
    } catch (err) {
      if ((err as NodeJS.ErrnoException).code !== "EADDRINUSE" || Date.now() >= deadline) throw err;
      await new Promise((r) => setTimeout(r, 200));
    }
  }
}

export async function startBackend(options: BackendOptions): Promise<RunningBackend> {
  const log = options.log ?? ((line: string) => process.stdout.write(`${line}\n`));
  const now = options.now ?? (() => new Date());
  const key = readFileSync(path.join(options.certDir, "server-key.pem"));
  const cert = readFileSync(path.join(options.certDir, "server.pem"));
  const ca = readFileSync(path.join(options.certDir, "ca.pem"));
  const verifier = createTokenVerifier({
    issuer: options.authIssuer ?? DEFAULT_AUTH_ISSUER,
    jwksUrl: options.jwksUrl,
    ca,
    now: () => now().getTime(),
  });

  const store: Store = await openStore({ file: options.dataFile, now });
  if (store.created && options.seed !== false) store.seed(options.seed ?? SEED);

  const failures: (FailRule & { times: number })[] = [];
  const received: ReceivedRequest[] = [];
  let stalled = false;
  let releaseStalled: () => void = () => undefined;
  let stallGate: Promise<void> = Promise.resolve();
  let held = 0;
  const sockets = new Set<Socket>();

  function setStall(on: boolean): void {
    if (on === stalled) return;
    stalled = on;
    if (on) {
      stallGate = new Promise<void>((resolve) => (releaseStalled = resolve));
    } else {
      releaseStalled();
    }
    log(`[backend] stall ${on ? "on: requests are held" : "off"}`);
  }

  function failNext(rule: FailRule): void {
    failures.push({ ...rule, times: rule.times ?? 1 });
  }

  function takeFailure(pathname: string): FailRule | undefined {
    const index = failures.findIndex((f) => f.path === undefined || f.path === pathname);
    if (index < 0) return undefined;
    const rule = failures[index]!;
    rule.times -= 1;
    if (rule.times <= 0) failures.splice(index, 1);
    return rule;
  }

  async function admin(req: IncomingMessage): Promise<void> {
    try {
      await verifier.verifyAdmin(req.headers.authorization);
    } catch (err) {
      if (err instanceof TokenError) {
        throw new HttpError(err.status, err.message, err.status === 401 ? { "www-authenticate": 'Bearer realm="veska"' } : {});
      }
      throw err;
    }
  }

  async function route(req: IncomingMessage, method: string, url: URL): Promise<Reply> {
    const seg = url.pathname.split("/").filter(Boolean);
    const allow = (...methods: string[]) => {
      if (!methods.includes(method)) throw new HttpError(405, "Method Not Allowed", { allow: methods.join(", ") });
    };

    if (seg.length === 1 && seg[0] === "posts") {
      allow("GET");
      const limit = wholeNumber(url.searchParams, "limit", 10, 1, MAX_LIMIT);
      const offset = wholeNumber(url.searchParams, "offset", 0, 0, 1_000_000_000);
      return { status: 200, body: store.publishedPosts(limit, offset) };
    }
    if (seg.length === 1 && seg[0] === "notifications") {
      allow("GET");
      const limit = wholeNumber(url.searchParams, "limit", 10, 1, MAX_LIMIT);
      const offset = wholeNumber(url.searchParams, "offset", 0, 0, 1_000_000_000);
      return { status: 200, body: store.notifications(limit, offset) };
    }
    if (seg[0] !== "admin") throw new HttpError(404, "Not Found");

    // Nothing under /admin is told apart before the token has been checked.
    await admin(req);
    if (seg.length === 2 && seg[1] === "posts") {
      allow("GET", "POST");
      if (method === "GET") {
        const status = url.searchParams.get("status");
        return { status: 200, body: store.allPosts(status === null ? undefined : postStatus(status)) };
      }
      return { status: 201, body: store.createPost(postInput(await jsonBody(req))) };
    }
    if (seg.length === 3 && seg[1] === "posts") {
      allow("PATCH", "DELETE");
      const id = recordId(seg[2]!, "Post");
      if (method === "PATCH") {
        const change = postChange(await jsonBody(req));
        const post = store.updatePost(id, change);
        if (!post) throw new HttpError(404, "Post not found");
        return { status: 200, body: post };
      }
      const removed = store.deletePost(id);
      if (!removed) throw new HttpError(404, "Post not found");
      return { status: 200, body: removed };
    }
    if (seg.length === 2 && seg[1] === "notifications") {
      allow("GET", "POST");
      if (method === "GET") return { status: 200, body: store.notifications() };
      return { status: 201, body: store.createNotification(notificationInput(await jsonBody(req))) };
    }
    if (seg.length === 3 && seg[1] === "notifications") {
      allow("DELETE");
      const removed = store.deleteNotification(recordId(seg[2]!, "Notification"));
      if (!removed) throw new HttpError(404, "Notification not found");
      return { status: 200, body: removed };
    }
    throw new HttpError(404, "Not Found");
  }

  async function devRoute(req: IncomingMessage, method: string, url: URL): Promise<Reply> {
    switch (`${method} ${url.pathname}`) {
      case "GET /__dev/health":
        return { status: 200, body: { ok: true, stalled, held, pendingFailures: failures.length, dataFile: store.file } };
      case "GET /__dev/requests":
        return { status: 200, body: received };
      case "DELETE /__dev/requests":
        received.length = 0;
        return { status: 200, body: received };
      case "POST /__dev/stall": {
        const rule = objectBody(await jsonBody(req));
        if (typeof rule.on !== "boolean") throw new HttpError(422, "on must be true or false");
        setStall(rule.on);
        return { status: 200, body: { stalled } };
      }
      case "POST /__dev/fail-next": {
        const rule = objectBody(await jsonBody(req));
        const status = rule.status;
        if (typeof status !== "number" || !Number.isInteger(status) || status < 200 || status > 599) {
          throw new HttpError(422, "status must be a whole number from 200 to 599");
        }
        if (rule.path !== undefined && (typeof rule.path !== "string" || !rule.path.startsWith("/"))) {
          throw new HttpError(422, 'path must be a text that begins with "/"');
        }
        const times = rule.times ?? 1;
        if (typeof times !== "number" || !Number.isInteger(times) || times < 1) throw new HttpError(422, "times must be a whole number of 1 or more");
        const added: FailRule = { status, times, ...("body" in rule ? { body: rule.body } : {}), ...(rule.path ? { path: rule.path as string } : {}) };
        failNext(added);
        return { status: 200, body: added };
      }
      default:
        throw new HttpError(404, "Not Found");
    }
  }

  function send(res: ServerResponse, reply: Reply): void {
    let payload = "";
    const headers: Record<string, string> = { "cache-control": "no-store", ...reply.headers };
    if (typeof reply.body === "string") {
      payload = reply.body;
      headers["content-type"] ??= "text/plain; charset=utf-8";
    } else if (reply.body !== undefined) {
      payload = JSON.stringify(reply.body);
      headers["content-type"] = "application/json";
    }
    headers["content-length"] = String(Buffer.byteLength(payload));
    res.writeHead(reply.status, headers);
    res.end(payload);
  }

  async function handle(req: IncomingMessage, res: ServerResponse): Promise<void> {
    const method = (req.method ?? "GET").toUpperCase();
    let url: URL;
    try {
      url = new URL(req.url ?? "/", "https://localhost");
    } catch {
      send(res, { status: 400, body: { detail: "Bad request target" } });
      return;
    }
    try {
      if (url.pathname.startsWith("/__dev/")) {
        // Test controls: never answered to anything but loopback.
        if (!isLoopback(req.socket.remoteAddress)) throw new HttpError(404, "Not Found");
        send(res, await devRoute(req, method, url));
        return;
      }
      received.push({ method, path: url.pathname + url.search, authorized: req.headers.authorization !== undefined });
      if (received.length > REQUEST_LOG_LIMIT) received.splice(0, received.length - REQUEST_LOG_LIMIT);
      if (stalled) {
        held += 1;
        try {
          await stallGate;
        } finally {
          held -= 1;
        }
        if (res.destroyed) return;
      }
      const failure = takeFailure(url.pathname);
      if (failure) {
        send(res, { status: failure.status, body: failure.body });
        log(`[backend] ${method} ${url.pathname}${url.search} → ${failure.status} (told to fail)`);
        return;
      }
      const reply = await route(req, method, url);
      send(res, reply);
      log(`[backend] ${method} ${url.pathname}${url.search} → ${reply.status}`);
    } catch (err) {
      if (err instanceof HttpError) {
        send(res, { status: err.status, body: { detail: err.message }, headers: err.headers });
        log(`[backend] ${method} ${url.pathname}${url.search} → ${err.status} ${err.message}`);
      } else {
        log(`[backend] internal error on ${method} ${url.pathname}: ${err instanceof Error ? err.message : String(err)}`);
        if (!res.headersSent) send(res, { status: 500, body: { detail: "Internal Server Error" } });
      }
    }
  }

  const server: Server = createServer({ key, cert }, (req, res) => {
    void handle(req, res);
  });
  server.on("connection", (socket: Socket) => {
    sockets.add(socket);
    socket.on("close", () => sockets.delete(socket));
  });
  // Stalled requests stay open as long as the test wants.
  server.requestTimeout = 0;

  try {
    await listen(server, options.port ?? DEFAULT_PORT, options.portWaitMs ?? 0);
  } catch (err) {
    store.close();
    throw err;
  }
  const address = server.address();
  const port = typeof address === "object" && address ? address.port : (options.port ?? DEFAULT_PORT);

  let closing: Promise<void> | null = null;
  return {
    port,
    origin: `https://localhost:${port}`,
    dataFile: store.file,
    createdDatabase: store.created,
    failNext,
    setStall,
    requests: () => received.map((r) => ({ ...r })),
    clearRequests() {
      received.length = 0;
    },
    close() {
      closing ??= new Promise<void>((resolve) => {
        for (const socket of sockets) socket.destroy();
        releaseStalled();
        server.close(() => {
          store.close();
          resolve();
        });
      });
      return closing;
    },
  };
}
