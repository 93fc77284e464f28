// Local stand-in for the authentication service's frontend API, over HTTPS on loopback. It answers the
// requests the browser SDK makes for our flows (environment, client, password sign-in with an e-mail
// code as second factor, sessions, tokens, organisation memberships, sign-out) in native mode: the
// client is named by the `Authorization` header, never by cookies. `/__dev/*` serves tests only.
import { createServer, type Server } from "node:https";
import type { IncomingMessage, ServerResponse } from "node:http";
import { randomBytes, randomInt, timingSafeEqual, createHash } from "node:crypto";
import { readFileSync } from "node:fs";
import path from "node:path";
import type { Socket } from "node:net";
import { exportJWK, generateKeyPair, SignJWT, type JWK } from "jose";
import { ACCOUNTS, findAccount, type Account } from "./accounts";
import { ApiError, errors } from "./errors";
import {
  clientJson,
  environmentJson,
  membershipJson,
  sessionJson,
  signInJson,
  userJson,
  type ClientState,
  type SessionState,
  type SignInState,
} from "./resources";

export const DEFAULT_PORT = 4431;
const LOOPBACK = "127.0.0.1";
const CODE_TTL_MS = 10 * 60_000;
const TOKEN_TTL_S = 60;
const SESSION_TTL_MS = 7 * 24 * 3_600_000;
const ABANDON_TTL_MS = 30 * 24 * 3_600_000;
const MAX_BODY_BYTES = 64 * 1024;

export interface AuthServiceOptions {
  port?: number;
  certDir: string;
  hang?: boolean;
  accounts?: readonly Account[];
  // Where console lines go (the e-mail codes among them); defaults to standard output.
  log?: (line: string) => void;
}

export interface SentCode {
  identifier: string;
  username: string;
  email: string;
  signInId: string;
  code: string;
  sentAt: number;
  // Counts the codes sent to this account since start: a resend shows a higher number.
  sequence: number;
}

export interface RunningAuthService {
  port: number;
  origin: string;
  publishableKey: string;
  lastCode(identifier: string): SentCode | undefined;
  setHang(on: boolean): void;
  close(): Promise<void>;
}

// "pk_test_" + base64 of "host:port$", as the SDK reads it back.
export function publishableKeyFor(hostPort: string): string {
  return `pk_test_${Buffer.from(`${hostPort}$`, "utf8").toString("base64").replace(/=+$/, "")}`;
}

function id(prefix: string): string {
  return `${prefix}_${randomBytes(12).toString("base64url")}`;
}

function sameSecret(a: string, b: string): boolean {
  const ha = createHash("sha256").update(a, "utf8").digest();
  const hb = createHash("sha256").update(b, "utf8").digest();
  return timingSafeEqual(ha, hb);
}

function isLoopback(address: string | undefined): boolean {
  return address === "127.0.0.1" || address === "::1" || address === "::ffff:127.0.0.1";
}

type Params = URLSearchParams;

interface Request {
  method: string;
  path: string;
  query: URLSearchParams;
  params: Params;
  clientToken: string | null;
}

interface Reply {
  status: number;
  body: unknown;
  clientToken?: string;
}

export async function startAuthService(options: AuthServiceOptions): Promise<RunningAuthService> {
  const accounts = options.accounts ?? ACCOUNTS;
  const log = options.log ?? ((line: string) => process.stdout.write(`${line}\n`));
  const key = readFileSync(path.join(options.certDir, "server-key.pem"));
  const cert = readFileSync(path.join(options.certDir, "server.pem"));
  // A new signing key each start, under a new key id, so that verifiers never trust a stale cached key.
  const { privateKey, publicKey } = await generateKeyPair("RS256", { extractable: true });
  const keyId = `ins_dev_${randomBytes(6).toString("hex")}`;
  const jwk: JWK = { ...(await exportJWK(publicKey)), kid: keyId, alg: "RS256", use: "sig" };

  let hang = options.hang ?? false;
  let issuer = "";
  const clients = new Map<string, ClientState>();
  const codes = new Map<string, SentCode>();
  const codeCounts = new Map<string, number>();
  const hanging = new Set<ServerResponse>();
  const sockets = new Set<Socket>();

  async function mintSessionToken(session: SessionState, organizationId: string | null): Promise<string> {
    const now = Math.floor(Date.now() / 1000);
    const membership = session.account.memberships.find((m) => m.organization.id === organizationId);
    const claims: Record<string, unknown> = {
      sid: session.id,
      sts: "active",
      fva: [0, 0],
      v: 2,
    };
    if (membership) {
      claims.o = {
        id: membership.organization.id,
        slg: membership.organization.slug,
        rol: membership.role.replace(/^org:/, ""),
      };
    }
    return new SignJWT(claims)
      .setProtectedHeader({ alg: "RS256", kid: keyId, typ: "JWT" })
      .setSubject(session.account.id)
      .setIssuer(issuer)
      .setIssuedAt(now)
      .setNotBefore(now - 10)
      .setExpirationTime(now + TOKEN_TTL_S)
      .setJti(randomBytes(10).toString("hex"))
      .sign(privateKey);
  }

  async function renewToken(session: SessionState): Promise<void> {
    session.token = await mintSessionToken(session, session.lastActiveOrganizationId);
    session.tokenExpiresAt = Math.floor(Date.now() / 1000) + TOKEN_TTL_S;
  }

  // A client read after a while (a restarted app) gets session tokens that are still usable.
  async function renewStaleTokens(client: ClientState): Promise<void> {
    const soon = Math.floor(Date.now() / 1000) + TOKEN_TTL_S / 2;
    for (const s of client.sessions) if (s.status === "active" && s.tokenExpiresAt < soon) await renewToken(s);
  }

  function clientFor(req: Request): ClientState | undefined {
    return req.clientToken ? clients.get(req.clientToken) : undefined;
  }

  // Mutating requests without a known client start one; its token goes back in `Authorization`.
  function ensureClient(req: Request, reply: { clientToken?: string }): ClientState {
    const existing = clientFor(req);
    if (existing) return existing;
    const token = randomBytes(32).toString("base64url");
    const now = Date.now();
    const client: ClientState = {
      id: id("client"),
      signIn: null,
      sessions: [],
      lastActiveSessionId: null,
      createdAt: now,
      updatedAt: now,
    };
    clients.set(token, client);
    reply.clientToken = token;
    return client;
  }

  function envelope(response: unknown, client: ClientState | null): Record<string, unknown> {
    return { response, client: client ? clientJson(client, Date.now()) : null };
  }

  function activeSession(client: ClientState | undefined, query: URLSearchParams): SessionState {
    if (!client) throw errors.signedOut();
    const wanted = query.get("_clerk_session_id") ?? client.lastActiveSessionId;
    const session = client.sessions.find((s) => s.id === wanted && s.status === "active");
    if (!session) throw errors.signedOut();
    return session;
  }

  function findSignIn(client: ClientState | undefined, signInId: string): SignInState {
    if (!client?.signIn || client.signIn.id !== signInId) throw errors.notFound("sign-in");
    return client.signIn;
  }

  function findSession(client: ClientState | undefined, sessionId: string): SessionState {
    const session = client?.sessions.find((s) => s.id === sessionId);
    if (!client || !session) throw errors.notFound("session");
    return session;
  }

  function createSignIn(req: Request, reply: Reply): Reply {
    if (clientFor(req)?.sessions.some((s) => s.status === "active")) throw errors.sessionExists();
    const strategy = req.params.get("strategy");
    if (strategy && strategy !== "password") throw errors.strategyNotAllowed();
    const identifier = req.params.get("identifier") ?? "";
    if (!identifier.trim()) throw errors.paramMissing("identifier");
    const password = req.params.get("password");
    if (password === null || password === "") throw errors.paramMissing("password");
    const account = findAccount(identifier, accounts);
    if (!account) throw errors.identifierNotFound();
    if (!sameSecret(password, account.password)) throw errors.passwordIncorrect();
    const client = ensureClient(req, reply);
    const now = Date.now();
    client.signIn = {
      id: id("sia"),
      account,
      identifier: identifier.trim(),
      status: "needs_second_factor",
      createdSessionId: null,
      code: null,
      codeAttempts: 0,
      firstFactorVerifiedAt: now,
      secondFactorVerifiedAt: null,
      createdAt: now,
      abandonAt: now + 24 * 3_600_000,
    };
    client.updatedAt = now;
    return { ...reply, status: 200, body: envelope(signInJson(client.signIn), client) };
  }

  function prepareSecondFactor(req: Request, reply: Reply, signInId: string): Reply {
    const client = clientFor(req);
    const signIn = findSignIn(client, signInId);
    if (signIn.status !== "needs_second_factor") throw errors.badRequest("This sign-in needs no second factor.");
    const strategy = req.params.get("strategy");
    if (!strategy) throw errors.paramMissing("strategy");
    const emailAddressId = req.params.get("email_address_id") ?? signIn.account.emailId;
    if (strategy !== "email_code" || !signIn.account.secondFactors.includes("email_code")) {
      throw errors.strategyNotAllowed();
    }
    if (emailAddressId !== signIn.account.emailId) throw errors.strategyNotAllowed("email_address_id");
    const code = String(randomInt(0, 1_000_000)).padStart(6, "0");
    const now = Date.now();
    signIn.code = { value: code, expiresAt: now + CODE_TTL_MS, emailAddressId };
    signIn.codeAttempts = 0;
    const sequence = (codeCounts.get(signIn.account.id) ?? 0) + 1;
    codeCounts.set(signIn.account.id, sequence);
    codes.set(signIn.account.id, {
      identifier: signIn.identifier,
      username: signIn.account.username,
      email: signIn.account.email,
      signInId: signIn.id,
      code,
      sentAt: now,
      sequence,
    });
    log(`[auth] E-mail code for ${signIn.account.username} <${signIn.account.email}>: ${code}`);
    client!.updatedAt = now;
    return { ...reply, status: 200, body: envelope(signInJson(signIn), client!) };
  }

  async function attemptSecondFactor(req: Request, reply: Reply, signInId: string): Promise<Reply> {
    const client = clientFor(req)!;
    const signIn = findSignIn(client, signInId);
    if (signIn.status !== "needs_second_factor") throw errors.badRequest("This sign-in needs no second factor.");
    const strategy = req.params.get("strategy");
    if (strategy !== "email_code") throw errors.strategyNotAllowed();
    const code = (req.params.get("code") ?? "").trim();
    if (!code) throw errors.paramMissing("code");
    if (!signIn.code) throw errors.codeIncorrect();
    signIn.codeAttempts += 1;
    const now = Date.now();
    if (now > signIn.code.expiresAt) throw errors.codeExpired();
    if (!sameSecret(code, signIn.code.value)) throw errors.codeIncorrect();
    // Single-session instance: a new session replaces whatever this client still held.
    for (const s of client.sessions) if (s.status === "active") s.status = "removed";
    const session: SessionState = {
      id: id("sess"),
      account: signIn.account,
      status: "active",
      lastActiveOrganizationId: null,
      lastActiveAt: now,
      expireAt: now + SESSION_TTL_MS,
      abandonAt: now + ABANDON_TTL_MS,
      createdAt: now,
      updatedAt: now,
      token: "",
      tokenExpiresAt: 0,
    };
    await renewToken(session);
    client.sessions.push(session);
    client.lastActiveSessionId = session.id;
    signIn.status = "complete";
    signIn.createdSessionId = session.id;
    signIn.secondFactorVerifiedAt = now;
    client.updatedAt = now;
    return { ...reply, status: 200, body: envelope(signInJson(signIn), client) };
  }

  async function touchSession(req: Request, reply: Reply, sessionId: string): Promise<Reply> {
    const client = clientFor(req);
    const session = findSession(client, sessionId);
    if (session.status !== "active") throw errors.signedOut();
    if (req.params.has("active_organization_id")) {
      const orgId = req.params.get("active_organization_id") ?? "";
      if (orgId === "" || orgId === "null") {
        session.lastActiveOrganizationId = null;
      } else if (session.account.memberships.some((m) => m.organization.id === orgId)) {
        session.lastActiveOrganizationId = orgId;
      } else {
        throw errors.notFound("organization");
      }
    }
    const now = Date.now();
    session.lastActiveAt = now;
    session.updatedAt = now;
    await renewToken(session);
    client!.lastActiveSessionId = session.id;
    client!.updatedAt = now;
    return { ...reply, status: 200, body: envelope(sessionJson(session, now), client!) };
  }

  async function sessionToken(req: Request, reply: Reply, sessionId: string): Promise<Reply> {
    const session = findSession(clientFor(req), sessionId);
    if (session.status !== "active") throw errors.signedOut();
    let organizationId = session.lastActiveOrganizationId;
    if (req.params.has("organization_id")) {
      const wanted = req.params.get("organization_id") ?? "";
      organizationId = wanted === "" || wanted === "null" ? null : wanted;
    }
    const jwt = await mintSessionToken(session, organizationId);
    if (organizationId === session.lastActiveOrganizationId) {
      session.token = jwt;
      session.tokenExpiresAt = Math.floor(Date.now() / 1000) + TOKEN_TTL_S;
    }
    return { ...reply, status: 200, body: { object: "token", jwt } };
  }

  function endSession(req: Request, reply: Reply, sessionId: string, status: "removed" | "ended"): Reply {
    const client = clientFor(req)!;
    const session = findSession(client, sessionId);
    session.status = status;
    session.updatedAt = Date.now();
    if (client.lastActiveSessionId === session.id) client.lastActiveSessionId = null;
    client.signIn = null;
    client.updatedAt = Date.now();
    return { ...reply, status: 200, body: envelope(sessionJson(session, Date.now()), client) };
  }

  function removeSessions(req: Request, reply: Reply): Reply {
    const client = ensureClient(req, reply);
    // Ended sessions stay known, so their later requests answer "signed out" rather than "not found".
    for (const s of client.sessions) s.status = "removed";
    client.lastActiveSessionId = null;
    client.signIn = null;
    client.updatedAt = Date.now();
    const json = clientJson(client, Date.now());
    return { ...reply, status: 200, body: { response: json, client: json } };
  }

  function memberships(req: Request, reply: Reply): Reply {
    const session = activeSession(clientFor(req), req.query);
    const all = session.account.memberships.map((m) => membershipJson(session.account, m));
    const limit = Math.max(0, Math.min(500, Number(req.query.get("limit") ?? 10) || 10));
    const offset = Math.max(0, Number(req.query.get("offset") ?? 0) || 0);
    const page = all.slice(offset, offset + limit);
    const response = req.query.get("paginated") === "true" ? { data: page, total_count: all.length } : page;
    return { ...reply, status: 200, body: { response, client: null } };
  }

  async function route(req: Request): Promise<Reply> {
    const reply: Reply = { status: 200, body: null };
    const { method, path: p } = req;
    const seg = p.split("/").filter(Boolean).map(decodeURIComponent);
    const is = (m: string, ...parts: (string | null)[]) =>
      method === m && seg.length === parts.length && parts.every((part, i) => part === null || part === seg[i]);

    if (is("GET", "v1", "environment")) return { ...reply, body: environmentJson("Quorivo VESKA (local)") };
    if (is("GET", ".well-known", "jwks.json") || is("GET", "v1", "jwks")) return { ...reply, body: { keys: [jwk] } };
    if (is("GET", "v1", "client")) {
      const client = clientFor(req);
      if (client) await renewStaleTokens(client);
      return { ...reply, body: { response: client ? clientJson(client, Date.now()) : null, client: null } };
    }
    if (is("POST", "v1", "client") || is("PUT", "v1", "client")) {
      const client = ensureClient(req, reply);
      const json = clientJson(client, Date.now());
      return { ...reply, body: { response: json, client: json } };
    }
    if (is("DELETE", "v1", "client")) return removeSessions(req, reply);
    if (is("POST", "v1", "client", "sign_ins")) return createSignIn(req, reply);
    if (is("GET", "v1", "client", "sign_ins", null)) {
      const client = clientFor(req);
      return { ...reply, body: envelope(signInJson(findSignIn(client, seg[3]!)), client ?? null) };
    }
    if (is("POST", "v1", "client", "sign_ins", null, "prepare_second_factor")) return prepareSecondFactor(req, reply, seg[3]!);
    if (is("POST", "v1", "client", "sign_ins", null, "attempt_second_factor")) return attemptSecondFactor(req, reply, seg[3]!);
    if (is("DELETE", "v1", "client", "sessions")) return removeSessions(req, reply);
    if (is("GET", "v1", "client", "sessions", null)) {
      const client = clientFor(req);
      return { ...reply, body: envelope(sessionJson(findSession(client, seg[3]!), Date.now()), client ?? null) };
    }
    if (is("POST", "v1", "client", "sessions", null, "touch")) return touchSession(req, reply, seg[3]!);
    if (is("POST", "v1", "client", "sessions", null, "tokens")) return sessionToken(req, reply, seg[3]!);
    if (is("POST", "v1", "client", "sessions", null, "remove")) return endSession(req, reply, seg[3]!, "removed");
    if (is("POST", "v1", "client", "sessions", null, "end")) return endSession(req, reply, seg[3]!, "ended");
    if (is("GET", "v1", "me", "organization_memberships")) return memberships(req, reply);
    if (is("GET", "v1", "me")) {
      const session = activeSession(clientFor(req), req.query);
      return { ...reply, body: { response: userJson(session.account, session.createdAt), client: null } };
    }
    if (seg[0] === "v1" && seg.length > 1) throw errors.notFound("endpoint");
    return { ...reply, status: 404, body: { errors: [{ code: "resource_not_found", message: "Not found", long_message: "Not found" }] } };
  }

  function devRoute(method: string, url: URL): Reply | undefined {
    if (url.pathname === "/__dev/health" && method === "GET") return { status: 200, body: { ok: true, hang, held_requests: hanging.size } };
    if (url.pathname === "/__dev/last-code" && method === "GET") {
      const identifier = url.searchParams.get("identifier") ?? "";
      const sent = lastCode(identifier);
      return sent
        ? { status: 200, body: { identifier: sent.identifier, code: sent.code, sign_in_id: sent.signInId, sent_at: sent.sentAt, sequence: sent.sequence } }
        : { status: 404, body: { error: `no code was sent to "${identifier}"` } };
    }
    if (url.pathname === "/__dev/hang" && method === "POST") {
      const on = url.searchParams.get("on");
      if (on !== "1" && on !== "0") return { status: 400, body: { error: "on must be 1 or 0" } };
      hang = on === "1";
      log(`[auth] hang mode ${hang ? "on" : "off"}`);
      return { status: 200, body: { hang } };
    }
    return undefined;
  }

  function lastCode(identifier: string): SentCode | undefined {
    const account = findAccount(identifier, accounts);
    return account ? codes.get(account.id) : undefined;
  }

  function corsHeaders(req: IncomingMessage): Record<string, string> {
    const origin = req.headers.origin;
    const headers: Record<string, string> = {
      "access-control-expose-headers": "Authorization",
      vary: "Origin",
    };
    if (origin && origin !== "null") {
      headers["access-control-allow-origin"] = origin;
      headers["access-control-allow-credentials"] = "true";
    } else {
      headers["access-control-allow-origin"] = "*";
    }
    return headers;
  }

  function send(req: IncomingMessage, res: ServerResponse, reply: Reply): void {
    const body = reply.body === null ? "" : JSON.stringify(reply.body);
    const headers: Record<string, string> = {
      ...corsHeaders(req),
      "content-type": "application/json",
      "cache-control": "no-store",
      "content-length": String(Buffer.byteLength(body)),
    };
    if (reply.clientToken) headers.authorization = reply.clientToken;
    res.writeHead(reply.status, headers);
    res.end(body);
  }

  async function readBody(req: IncomingMessage): Promise<string> {
    const chunks: Buffer[] = [];
    let size = 0;
    for await (const chunk of req) {
      size += (chunk as Buffer).length;
      if (size > MAX_BODY_BYTES) throw errors.badRequest("Request body too large.");
      chunks.push(chunk as Buffer);
    }
    return Buffer.concat(chunks).toString("utf8");
  }

  function parseParams(raw: string, contentType: string | undefined): Params {
    if (!raw) return new URLSearchParams();
    if (contentType?.startsWith("application/json")) {
      const parsed: unknown = JSON.parse(raw);
      const params = new URLSearchParams();
      if (parsed && typeof parsed === "object") {
        for (const [k, v] of Object.entries(parsed)) if (v !== undefined && v !== null) params.set(k, String(v));
      }
      return params;
    }
    return new URLSearchParams(raw);
  }

  async function handle(req: IncomingMessage, res: ServerResponse): Promise<void> {
    const url = new URL(req.url ?? "/", issuer);
    const method = (req.method ?? "GET").toUpperCase();

    if (url.pathname.startsWith("/__dev/")) {
      // Test-only endpoints: never answered to anything but loopback.
      const reply = isLoopback(req.socket.remoteAddress) ? devRoute(method, url) : undefined;
      send(req, res, reply ?? { status: 404, body: { error: "not found" } });
      return;
    }
    if (hang) {
      hanging.add(res);
      res.on("close", () => hanging.delete(res));
      return;
    }
    if (method === "OPTIONS") {
      res.writeHead(204, {
        ...corsHeaders(req),
        "access-control-allow-methods": "GET, POST, PUT, PATCH, DELETE, OPTIONS",
        "access-control-allow-headers": req.headers["access-control-request-headers"] ?? "authorization, content-type",
        "access-control-max-age": "600",
      });
      res.end();
      return;
    }
    try {
      const override = url.searchParams.get("_method");
      const effective = method === "POST" && override ? override.toUpperCase() : method;
      const auth = req.headers.authorization?.replace(/^Bearer\s+/i, "").trim();
      const raw = await readBody(req);
      let params: Params;
      try {
        params = parseParams(raw, req.headers["content-type"]);
      } catch {
        throw errors.badRequest("Malformed request body.");
      }
      const reply = await route({ method: effective, path: url.pathname, query: url.searchParams, params, clientToken: auth || null });
      send(req, res, reply);
    } catch (err) {
      if (err instanceof ApiError) {
        send(req, res, { status: err.status, body: err.body() });
      } else {
        log(`[auth] internal error on ${method} ${url.pathname}: ${err instanceof Error ? err.message : String(err)}`);
        send(req, res, { status: 500, body: { errors: [{ code: "internal_error", message: "Internal error", long_message: "Internal error" }] } });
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
  // The SDK's own requests never wait this long; only hang mode holds a request open.
  server.requestTimeout = 0;

  await new Promise<void>((resolve, reject) => {
    server.once("error", reject);
    server.listen(options.port ?? DEFAULT_PORT, LOOPBACK, () => {
      server.off("error", reject);
      resolve();
    });
  });
  const address = server.address();
  const port = typeof address === "object" && address ? address.port : (options.port ?? DEFAULT_PORT);
  issuer = `https://${LOOPBACK}:${port}`;

  return {
    port,
    origin: issuer,
    publishableKey: publishableKeyFor(`${LOOPBACK}:${port}`),
    lastCode,
    setHang(on: boolean) {
      hang = on;
    },
    close() {
      return new Promise<void>((resolve) => {
        for (const res of hanging) res.destroy();
        for (const socket of sockets) socket.destroy();
        server.close(() => resolve());
      });
    },
  };
}
