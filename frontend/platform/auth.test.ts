// @vitest-environment jsdom
// The real SDK, created by initializeClerk, against the local authentication service over HTTPS; the
// host's bridge is played by a Node stand-in that sends the HTTP plugin's requests for real.
import { readFileSync } from "node:fs";
import path from "node:path";
import type { Clerk } from "@clerk/clerk-js";
import { createLocalJWKSet, decodeJwt, jwtVerify, type JSONWebKeySet } from "jose";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { ensureCerts } from "../../devservices/certs";
import { startAuthService, type RunningAuthService } from "../../devservices/auth/service";
import { createNodeHost, type NodeHost } from "./http.nodehost";
import { initializeClerk } from "./auth";

let service: RunningAuthService;
let host: NodeHost;
let ca: Buffer;
// What the host's authentication plugin keeps for the client.
let authorization: string | null = null;
const pageFetchCalls: string[] = [];

type SignInFuture = {
  status: string;
  createdSessionId: string | null;
  supportedSecondFactors: { strategy: string }[];
  password(p: { identifier: string; password: string }): Promise<{ error: SdkError | null }>;
  mfa: {
    sendEmailCode(): Promise<{ error: SdkError | null }>;
    verifyEmailCode(p: { code: string }): Promise<{ error: SdkError | null }>;
  };
  reset(): Promise<unknown>;
};
type SdkError = { code?: string; message: string; errors?: { code: string; longMessage?: string }[] };

function signIn(clerk: Clerk): SignInFuture {
  return (clerk as unknown as { __internal_state: { signInSignal(): { signIn: SignInFuture } } }).__internal_state.signInSignal()
    .signIn;
}

async function signInWithCode(clerk: Clerk, identifier: string, password: string): Promise<string> {
  expect((await signIn(clerk).password({ identifier, password })).error).toBeNull();
  expect((await signIn(clerk).mfa.sendEmailCode()).error).toBeNull();
  const code = service.lastCode(identifier)!.code;
  expect((await signIn(clerk).mfa.verifyEmailCode({ code })).error).toBeNull();
  expect(signIn(clerk).status).toBe("complete");
  const sessionId = signIn(clerk).createdSessionId!;
  await clerk.setActive({ session: sessionId });
  return sessionId;
}

beforeAll(async () => {
  const dir = ensureCerts();
  ca = readFileSync(path.join(dir, "ca.pem"));
  service = await startAuthService({ port: 0, certDir: dir, log: () => undefined });
  host = createNodeHost({
    ca,
    handlers: {
      "plugin:clerk|initialize": () => ({
        publishableKey: service.publishableKey,
        frontendApi: service.origin.replace("https://", ""),
        clientState: { hasAuthorization: authorization !== null, storage: "memory" },
      }),
      "plugin:clerk|get_client_authorization_header": () => ({ authorization }),
      "plugin:clerk|set_client_authorization_header": (args) => {
        authorization = (args.authorization as string | null) || null;
        return null;
      },
    },
  });
  host.install();
  // The page's own fetch must see none of the service's requests.
  globalThis.fetch = (async (input: RequestInfo | URL) => {
    pageFetchCalls.push(String(input instanceof Request ? input.url : input));
    throw new TypeError("page fetch used");
  }) as typeof fetch;
});

afterAll(async () => {
  await service?.close();
});

describe("initializeClerk", () => {
  let clerk: Clerk;

  test("loads signed out, sending every request through the host in native mode", async () => {
    clerk = await initializeClerk();
    expect(clerk.loaded).toBe(true);
    expect(clerk.publishableKey).toBe(service.publishableKey);
    expect(clerk.user).toBeNull();
    expect(pageFetchCalls).toEqual([]);
    const paths = host.sent.map((r) => new URL(r.url).pathname);
    expect(paths).toEqual(["/v1/environment", "/v1/client"]);
    for (const r of host.sent) {
      const url = new URL(r.url);
      expect(url.origin).toBe(service.origin);
      expect(url.searchParams.get("_is_native")).toBe("1");
      expect(url.searchParams.get("__clerk_api_version")).toBe("2026-08-20");
      expect(r.headers.authorization).toBeUndefined();
    }
  });

  test("maps the service's refusals to SDK errors that list the service's codes", async () => {
    const cases: [string, string, string][] = [
      ["nobody", "abacus-student-1", "form_identifier_not_found"],
      ["student", "not-the-password", "form_password_incorrect"],
    ];
    for (const [identifier, password, code] of cases) {
      const { error } = await signIn(clerk).password({ identifier, password });
      expect(error?.errors?.[0]?.code).toBe(code);
      expect(error?.message).toEqual(expect.any(String));
    }
  });

  test("signs the student in with password and e-mail code; the client token goes to the host", async () => {
    await signIn(clerk).reset();
    expect((await signIn(clerk).password({ identifier: "student", password: "abacus-student-1" })).error).toBeNull();
    expect(signIn(clerk).status).toBe("needs_second_factor");
    expect(signIn(clerk).supportedSecondFactors.map((f) => f.strategy)).toContain("email_code");
    expect(authorization).toBeTruthy();

    expect((await signIn(clerk).mfa.sendEmailCode()).error).toBeNull();
    const code = service.lastCode("student")!.code;
    const wrong = await signIn(clerk).mfa.verifyEmailCode({ code: code === "000000" ? "111111" : "000000" });
    expect(wrong.error?.errors?.[0]?.code).toBe("form_code_incorrect");
    expect((await signIn(clerk).mfa.verifyEmailCode({ code })).error).toBeNull();
    expect(signIn(clerk).status).toBe("complete");
    await clerk.setActive({ session: signIn(clerk).createdSessionId! });

    expect(clerk.user?.username).toBe("student");
    expect(clerk.session?.status).toBe("active");
    // After the first answer that named the client, every request carries its token.
    const firstWithToken = host.sent.findIndex((r) => r.headers.authorization);
    expect(firstWithToken).toBeGreaterThan(0);
    expect(host.sent.slice(firstWithToken).every((r) => r.headers.authorization === authorization)).toBe(true);
    expect(pageFetchCalls).toEqual([]);
  });

  test("a new sign-in while signed in is refused as session_exists", async () => {
    const { error } = await signIn(clerk).password({ identifier: "student", password: "abacus-student-1" });
    expect(error?.errors?.[0]?.code).toBe("session_exists");
  });

  test("a restarted page with the host's stored token is signed in at once", async () => {
    const again = await initializeClerk();
    expect(again.user?.username).toBe("student");
    expect(again.session?.id).toBe(clerk.session?.id);
    clerk = again;
  });

  test("sign-out leaves the client signed out, and a restarted page stays so", async () => {
    await clerk.signOut(() => undefined);
    expect(clerk.user).toBeNull();
    expect(clerk.session).toBeNull();
    const restarted = await initializeClerk();
    expect(restarted.user).toBeNull();
    clerk = restarted;
  });

  test("the administrator's organisation role comes from the membership and reaches the token", async () => {
    await signIn(clerk).reset();
    const sessionId = await signInWithCode(clerk, "admin", "abacus-admin-1");
    const memberships = await clerk.user!.getOrganizationMemberships({ pageSize: 20 });
    expect(memberships.total_count).toBe(1);
    expect(memberships.data[0]!.role).toBe("org:admin");
    await clerk.setActive({ organization: memberships.data[0]!.organization.id });
    expect(clerk.organization?.slug).toBe("veska-centre");
    expect(clerk.session?.checkAuthorization({ role: "org:admin" })).toBe(true);

    const token = await clerk.session!.getToken();
    const keys = await new Promise<JSONWebKeySet>((resolve, reject) => {
      import("node:https").then(
        ({ get }) =>
          get(`${service.origin}/.well-known/jwks.json`, { ca }, (res) => {
            let text = "";
            res.on("data", (c) => (text += c));
            res.on("end", () => resolve(JSON.parse(text)));
          }).on("error", reject),
        reject,
      );
    });
    const { payload } = await jwtVerify(token!, createLocalJWKSet(keys), { issuer: service.origin });
    expect(payload).toMatchObject({ sid: sessionId, sub: "user_admin01", o: { rol: "admin", id: "org_veska_centre" } });
    expect(decodeJwt(token!).exp).toBeGreaterThan(Date.now() / 1000);
    await clerk.signOut(() => undefined);
  });
});

test("a failing initialize on the host rejects with an error carrying the host's text", async () => {
  host.handlers["plugin:clerk|initialize"] = () => {
    throw "Publishable key not valid.";
  };
  const failure = await initializeClerk().then(
    () => undefined,
    (reason: unknown) => reason,
  );
  expect(failure).toBeInstanceOf(Error);
  expect((failure as Error).message).toBe("Publishable key not valid.");
});
