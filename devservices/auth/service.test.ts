// Drives the local authentication service over real HTTPS on loopback, trusting the generated CA.
import { spawn } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import https from "node:https";
import os from "node:os";
import path from "node:path";
import { createInterface } from "node:readline";
import { createLocalJWKSet, jwtVerify, type JSONWebKeySet } from "jose";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { ensureCerts, REPO_ROOT } from "../certs";
import { publishableKeyFor, startAuthService, type RunningAuthService } from "./service";

const QUERY = "__clerk_api_version=2026-08-20&_clerk_js_version=6.40.0&_is_native=1";

let certDir: string;
let ca: Buffer;
let service: RunningAuthService;
const consoleLines: string[] = [];

interface Answer {
  status: number;
  headers: Record<string, string | string[] | undefined>;
  body: any;
}

function call(
  method: string,
  pathAndQuery: string,
  options: { token?: string | null; form?: Record<string, string>; headers?: Record<string, string> } = {},
): Promise<Answer> {
  const url = new URL(pathAndQuery, service.origin);
  if (url.pathname.startsWith("/v1/")) for (const [k, v] of new URLSearchParams(QUERY)) url.searchParams.set(k, v);
  const body = options.form ? new URLSearchParams(options.form).toString() : undefined;
  const headers: Record<string, string> = { ...options.headers };
  if (body !== undefined) headers["content-type"] = "application/x-www-form-urlencoded";
  if (options.token) headers.authorization = options.token;
  return new Promise((resolve, reject) => {
    const req = https.request(url, { method, headers, ca }, (res) => {
      const chunks: Buffer[] = [];
      res.on("data", (c: Buffer) => chunks.push(c));
      res.on("end", () => {
        const text = Buffer.concat(chunks).toString("utf8");
        resolve({ status: res.statusCode ?? 0, headers: res.headers, body: text ? JSON.parse(text) : null });
      });
    });
    req.on("error", reject);
    req.end(body);
  });
}

async function jwks(): Promise<ReturnType<typeof createLocalJWKSet>> {
  const answer = await call("GET", "/.well-known/jwks.json");
  return createLocalJWKSet(answer.body as JSONWebKeySet);
}

// Password step of a new client: answers the client token and the sign-in.
async function startSignIn(identifier: string, password: string) {
  const answer = await call("POST", "/v1/client/sign_ins", { form: { identifier, password, locale: "en-US" } });
  expect(answer.status).toBe(200);
  const token = answer.headers.authorization as string;
  expect(token).toBeTruthy();
  return { token, signIn: answer.body.response, client: answer.body.client };
}

async function signInFully(identifier: string, password: string) {
  const { token, signIn } = await startSignIn(identifier, password);
  const factor = signIn.supported_second_factors[0];
  await call("POST", `/v1/client/sign_ins/${signIn.id}/prepare_second_factor`, {
    token,
    form: { strategy: "email_code", email_address_id: factor.email_address_id },
  });
  const code = (await call("GET", `/__dev/last-code?identifier=${encodeURIComponent(identifier)}`)).body.code;
  const done = await call("POST", `/v1/client/sign_ins/${signIn.id}/attempt_second_factor`, {
    token,
    form: { strategy: "email_code", code },
  });
  expect(done.status).toBe(200);
  return { token, sessionId: done.body.response.created_session_id as string };
}

beforeAll(async () => {
  certDir = ensureCerts();
  ca = readFileSync(path.join(certDir, "ca.pem"));
  service = await startAuthService({ port: 0, certDir, log: (line) => consoleLines.push(line) });
});

afterAll(async () => {
  await service?.close();
});

describe("load", () => {
  test("environment has billing settings and organisations enabled; a new client is null", async () => {
    const env = await call("GET", "/v1/environment");
    expect(env.status).toBe(200);
    expect(env.body.commerce_settings.billing.organization).toBeTypeOf("object");
    expect(env.body.commerce_settings.billing.user).toBeTypeOf("object");
    expect(env.body.organization_settings.enabled).toBe(true);
    expect(env.body.display_config.instance_environment_type).toBe("development");

    const client = await call("GET", "/v1/client");
    expect(client.body).toEqual({ response: null, client: null });
    expect(client.headers.authorization).toBeUndefined();
  });

  test("the publishable key names the service's own address", () => {
    expect(service.publishableKey).toBe(publishableKeyFor(`127.0.0.1:${service.port}`));
    expect(publishableKeyFor("127.0.0.1:4431")).toBe("pk_test_MTI3LjAuMC4xOjQ0MzEk");
  });

  test("pre-flight allows and responses expose the authorization header", async () => {
    const pre = await call("OPTIONS", "/v1/client", {
      headers: { origin: "app://main", "access-control-request-headers": "authorization, content-type" },
    });
    expect(pre.status).toBe(204);
    expect(String(pre.headers["access-control-allow-headers"])).toContain("authorization");
    const env = await call("GET", "/v1/environment", { headers: { origin: "app://main" } });
    expect(env.headers["access-control-allow-origin"]).toBe("app://main");
    expect(String(env.headers["access-control-expose-headers"]).toLowerCase()).toContain("authorization");
  });
});

describe("password step", () => {
  test.each([
    ["student", "abacus-student-1", "Mina"],
    ["  STUDENT ", "abacus-student-1", "Mina"],
    ["lee@centre", "abacus-at-1", "Lee"],
    ["daniel.osei@veska.example", "abacus-admin-1", "Daniel"],
  ])("%j signs in to needs_second_factor with an e-mail code factor", async (identifier, password, firstName) => {
    const { signIn, client, token } = await startSignIn(identifier, password);
    expect(signIn.status).toBe("needs_second_factor");
    expect(signIn.created_session_id).toBeNull();
    expect(signIn.supported_second_factors).toEqual([
      expect.objectContaining({ strategy: "email_code", email_address_id: expect.any(String), safe_identifier: expect.stringMatching(/\*+@veska\.example$/) }),
    ]);
    expect(client.sign_in.id).toBe(signIn.id);
    // The same client is named by its token afterwards.
    const again = await call("GET", "/v1/client", { token });
    expect(again.body.response.id).toBe(client.id);
    expect(again.body.response.sign_in.id).toBe(signIn.id);
    expect(signIn.user_data.first_name).toBe(firstName);
  });

  test.each([
    ["nobody", "whatever", 422, "form_identifier_not_found", "identifier"],
    ["student", "wrong-password", 422, "form_password_incorrect", "password"],
    ["student", "abacus-student-1 ", 422, "form_password_incorrect", "password"],
    ["lee", "abacus-at-1", 422, "form_identifier_not_found", "identifier"],
  ])("%j / %j is refused with %i %s", async (identifier, password, status, code, param) => {
    const answer = await call("POST", "/v1/client/sign_ins", { form: { identifier, password } });
    expect(answer.status).toBe(status);
    expect(answer.body.errors[0]).toMatchObject({ code, meta: { param_name: param } });
    expect(answer.body.errors[0].long_message).toEqual(expect.any(String));
  });

  test("an account with no e-mail second factor offers none to the desktop", async () => {
    const { signIn, token } = await startSignIn("authapp", "abacus-totp-1");
    expect(signIn.status).toBe("needs_second_factor");
    expect(signIn.supported_second_factors.map((f: { strategy: string }) => f.strategy)).toEqual(["totp"]);
    const prepare = await call("POST", `/v1/client/sign_ins/${signIn.id}/prepare_second_factor`, {
      token,
      form: { strategy: "email_code" },
    });
    expect(prepare.status).toBe(422);
  });
});

describe("e-mail code step", () => {
  test("wrong code, resend, old code, right code, then a session", async () => {
    const { token, signIn } = await startSignIn("student", "abacus-student-1");
    const prepare = () =>
      call("POST", `/v1/client/sign_ins/${signIn.id}/prepare_second_factor`, {
        token,
        form: { strategy: "email_code", email_address_id: signIn.supported_second_factors[0].email_address_id },
      });
    const attempt = (code: string) =>
      call("POST", `/v1/client/sign_ins/${signIn.id}/attempt_second_factor`, { token, form: { strategy: "email_code", code } });

    expect((await prepare()).body.response.status).toBe("needs_second_factor");
    const first = (await call("GET", "/__dev/last-code?identifier=student")).body;
    expect(first.code).toMatch(/^\d{6}$/);
    expect(first.sign_in_id).toBe(signIn.id);
    expect(consoleLines.some((l) => l.includes(first.code) && l.includes("student"))).toBe(true);

    const wrong = await attempt(first.code === "000000" ? "111111" : "000000");
    expect(wrong.status).toBe(422);
    expect(wrong.body.errors[0]).toMatchObject({ code: "form_code_incorrect", meta: { param_name: "code" } });

    await prepare();
    const second = (await call("GET", "/__dev/last-code?identifier=student")).body;
    expect(second.sequence).toBe(first.sequence + 1);
    if (second.code !== first.code) expect((await attempt(first.code)).body.errors[0].code).toBe("form_code_incorrect");

    const done = await attempt(` ${second.code} `);
    expect(done.status).toBe(200);
    expect(done.body.response.status).toBe("complete");
    const sessionId = done.body.response.created_session_id;
    expect(sessionId).toMatch(/^sess_/);
    expect(done.body.client.last_active_session_id).toBe(sessionId);
    const session = done.body.client.sessions.find((s: { id: string }) => s.id === sessionId);
    expect(session.status).toBe("active");
    expect(session.user.username).toBe("student");
    const claims = (await jwtVerify(session.last_active_token.jwt, await jwks(), { issuer: service.origin })).payload;
    expect(claims).toMatchObject({ sid: sessionId, sub: "user_student01" });
    expect(claims.o).toBeUndefined();
  });

  test("the last code is served to loopback only for known accounts", async () => {
    expect((await call("GET", "/__dev/last-code?identifier=nobody")).status).toBe(404);
  });
});

describe("signed in", () => {
  test("touch selects the organisation; token and memberships carry the administrator role", async () => {
    const { token, sessionId } = await signInFully("admin", "abacus-admin-1");
    const memberships = await call("GET", `/v1/me/organization_memberships?paginated=true&limit=20&offset=0&_clerk_session_id=${sessionId}`, { token });
    expect(memberships.status).toBe(200);
    expect(memberships.body.response.total_count).toBe(1);
    const membership = memberships.body.response.data[0];
    expect(membership).toMatchObject({ role: "org:admin", organization: { id: "org_veska_centre", slug: "veska-centre" } });

    const select = await call("POST", `/v1/client/sessions/${sessionId}/touch`, {
      token,
      form: { active_organization_id: membership.organization.id, intent: "select_org" },
    });
    expect(select.status).toBe(200);
    expect(select.body.response.last_active_organization_id).toBe("org_veska_centre");
    expect(select.body.response.user.organization_memberships[0].role).toBe("org:admin");
    const keys = await jwks();
    const touched = (await jwtVerify(select.body.response.last_active_token.jwt, keys)).payload;
    expect(touched.o).toEqual({ id: "org_veska_centre", slg: "veska-centre", rol: "admin" });

    const minted = await call("POST", `/v1/client/sessions/${sessionId}/tokens`, { token, form: { organization_id: "org_veska_centre" } });
    expect(minted.body.object).toBe("token");
    const claims = (await jwtVerify(minted.body.jwt, keys, { issuer: service.origin })).payload;
    expect(claims).toMatchObject({ sub: "user_admin01", sid: sessionId, o: { rol: "admin" } });
    expect(claims.exp! - claims.iat!).toBe(60);

    const personal = await call("POST", `/v1/client/sessions/${sessionId}/tokens`, { token, form: { organization_id: "" } });
    expect((await jwtVerify(personal.body.jwt, keys)).payload.o).toBeUndefined();

    const foreign = await call("POST", `/v1/client/sessions/${sessionId}/touch`, { token, form: { active_organization_id: "org_other" } });
    expect(foreign.status).toBe(404);
  });

  test("a second sign-in while signed in answers session_exists", async () => {
    const { token } = await signInFully("student", "abacus-student-1");
    const again = await call("POST", "/v1/client/sign_ins", { token, form: { identifier: "student", password: "abacus-student-1" } });
    expect(again.status).toBe(400);
    expect(again.body.errors[0].code).toBe("session_exists");
  });

  test("sign-out removes the sessions; the session's requests then fail as signed out", async () => {
    const { token, sessionId } = await signInFully("student", "abacus-student-1");
    const out = await call("POST", "/v1/client/sessions?_method=DELETE", { token });
    expect(out.status).toBe(200);
    expect(out.body.response.sessions).toEqual([]);
    expect(out.body.client.last_active_session_id).toBeNull();
    const client = await call("GET", "/v1/client", { token });
    expect(client.body.response.sessions).toEqual([]);
    expect((await call("POST", `/v1/client/sessions/${sessionId}/tokens`, { token })).status).toBe(401);
    expect((await call("GET", "/v1/me/organization_memberships?paginated=true", { token })).status).toBe(401);
    // The client can sign in again.
    expect((await call("POST", "/v1/client/sign_ins", { token, form: { identifier: "student", password: "abacus-student-1" } })).status).toBe(200);
  });

  test("another client's token reaches none of this client's sessions", async () => {
    const { sessionId } = await signInFully("student", "abacus-student-1");
    const other = await startSignIn("admin", "abacus-admin-1");
    expect((await call("POST", `/v1/client/sessions/${sessionId}/touch`, { token: other.token })).status).toBe(404);
    expect((await call("POST", `/v1/client/sessions/${sessionId}/tokens`, { token: "forged" })).status).toBe(404);
  });
});

describe("hang mode", () => {
  test("holds requests unanswered until switched off; control stays reachable", async () => {
    const certs = certDir;
    const hung = await startAuthService({ port: 0, certDir: certs, hang: true, log: () => undefined });
    try {
      const agent = new https.Agent({ ca });
      const outcome = new Promise<string>((resolve) => {
        const req = https.request(`${hung.origin}/v1/environment`, { agent }, () => resolve("answered"));
        req.on("error", (e) => resolve(`error: ${e.message}`));
        req.end();
      });
      const health = async () =>
        new Promise<any>((resolve, reject) => {
          https
            .get(`${hung.origin}/__dev/health`, { agent }, (res) => {
              let text = "";
              res.on("data", (c) => (text += c));
              res.on("end", () => resolve(JSON.parse(text)));
            })
            .on("error", reject);
        });
      // Wait until the service holds the request, then prove new requests are answered once off.
      let state = await health();
      while (state.held_requests < 1) state = await health();
      expect(state.hang).toBe(true);
      hung.setHang(false);
      const answered = await new Promise<number>((resolve, reject) => {
        https.get(`${hung.origin}/v1/environment`, { agent }, (res) => resolve(res.statusCode ?? 0)).on("error", reject);
      });
      expect(answered).toBe(200);
      expect((await health()).held_requests).toBe(1);
      await hung.close();
      expect(await outcome).toMatch(/^error/);
      agent.destroy();
    } finally {
      await hung.close();
    }
  });

  test("the control endpoint switches hang mode", async () => {
    const on = await call("POST", "/__dev/hang?on=1");
    expect(on.body).toEqual({ hang: true });
    const off = await call("POST", "/__dev/hang?on=0");
    expect(off.body).toEqual({ hang: false });
    expect((await call("POST", "/__dev/hang?on=yes")).status).toBe(400);
    expect((await call("GET", "/v1/environment")).status).toBe(200);
  });
});

test("the command line makes its certificates, prints the seeded logins and the e-mail codes", async () => {
  const dir = mkdtempSync(path.join(os.tmpdir(), "quorivo-auth-"));
  const child = spawn(process.execPath, ["--import", "tsx", path.join(REPO_ROOT, "devservices/auth/server.ts"), "--port", "0", "--cert-dir", dir], {
    cwd: REPO_ROOT,
    stdio: ["ignore", "pipe", "inherit"],
  });
  try {
    const lines: string[] = [];
    const rl = createInterface({ input: child.stdout! });
    const ready = new Promise<void>((resolve, reject) => {
      rl.on("line", (line) => {
        lines.push(line);
        if (line.includes("ready")) resolve();
      });
      child.on("exit", (code) => reject(new Error(`exited with ${code}: ${lines.join("\n")}`)));
    });
    await ready;
    const origin = lines.join("\n").match(/https:\/\/127\.0\.0\.1:(\d+)/)![0];
    const output = lines.join("\n");
    for (const login of ["student", "admin", "lee@centre", "authapp"]) expect(output).toContain(login);
    expect(output).toContain("org:admin");

    const childCa = readFileSync(path.join(dir, "ca.pem"));
    const post = (p: string, form: Record<string, string>, token?: string) =>
      new Promise<{ status: number; token?: string; body: any }>((resolve, reject) => {
        const req = https.request(`${origin}${p}`, {
          method: "POST",
          ca: childCa,
          headers: { "content-type": "application/x-www-form-urlencoded", ...(token ? { authorization: token } : {}) },
        }, (res) => {
          let text = "";
          res.on("data", (c) => (text += c));
          res.on("end", () => resolve({ status: res.statusCode ?? 0, token: res.headers.authorization, body: JSON.parse(text) }));
        });
        req.on("error", reject);
        req.end(new URLSearchParams(form).toString());
      });
    const created = await post("/v1/client/sign_ins", { identifier: "student", password: "abacus-student-1" });
    const printed = new Promise<string>((resolve) => rl.on("line", (line) => line.includes("E-mail code") && resolve(line)));
    await post(`/v1/client/sign_ins/${created.body.response.id}/prepare_second_factor`, { strategy: "email_code" }, created.token);
    expect(await printed).toMatch(/student.*\b\d{6}$/);
  } finally {
    child.kill("SIGTERM");
    rmSync(dir, { recursive: true, force: true });
  }
}, 30_000);
