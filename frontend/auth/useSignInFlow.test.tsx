// @vitest-environment jsdom
import type { ReactNode } from "react";
import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeAuth, serviceError, type FakeAccount, type FakeAuthSdk } from "./test/fakeAuthSdk";
import { SignInHoldContext } from "./signInHold";
import { NO_ACCOUNT_MESSAGE } from "./authErrors";
import { ORG_LIST_WAIT_MS, useSignInFlow } from "./useSignInFlow";

vi.mock("@clerk/react", async () => (await import("./test/fakeAuthSdk")).fakeClerkReact);

const ACCOUNTS: FakeAccount[] = [
  { username: "student", password: "abacus-pass", code: "482913" },
  { username: "admin", password: "admin-pass", code: "771204", memberships: [{ orgId: "org_centre", role: "org:admin" }] },
  {
    username: "twoorgs",
    password: "two-pass",
    code: "111111",
    memberships: [
      { orgId: "org_a", role: "org:admin" },
      { orgId: "org_b", role: "org:member" },
    ],
  },
  { username: "totp", password: "totp-pass", code: "000000", emailCode: false },
];

let sdk: FakeAuthSdk;
let logs: { level: string; args: unknown[] }[];

beforeEach(() => {
  sdk = installFakeAuth(ACCOUNTS);
  logs = [];
  for (const level of ["log", "warn", "error"] as const) {
    vi.spyOn(console, level).mockImplementation((...args: unknown[]) => {
      logs.push({ level, args });
    });
  }
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

function renderFlow() {
  const holds: boolean[] = [];
  const wrapper = ({ children }: { children: ReactNode }) => (
    <SignInHoldContext.Provider value={(hold) => holds.push(hold)}>{children}</SignInHoldContext.Provider>
  );
  const view = renderHook(() => useSignInFlow(), { wrapper });
  return { ...view, holds };
}

type Flow = ReturnType<typeof renderFlow>["result"];

async function typeCredentials(result: Flow, identifier: string, password: string) {
  act(() => {
    result.current.setIdentifier(identifier);
    result.current.setPassword(password);
  });
}

async function signIn(result: Flow, identifier: string, password: string) {
  await typeCredentials(result, identifier, password);
  await act(() => result.current.handleSignIn());
}

async function verify(result: Flow, code: string) {
  act(() => result.current.setVerificationCode(code));
  await act(() => result.current.handleVerifyCode());
}

function signInLines(): string[] {
  return logs.map((l) => `${l.level} ${l.args.map((a) => (typeof a === "string" ? a : "<value>")).join(" ")}`);
}

describe("useSignInFlow", () => {
  it("runs password, e-mail code, session and the single organisation in order", async () => {
    const { result, holds } = renderFlow();
    await signIn(result, "  admin ", "admin-pass");
    expect(result.current.pendingVerification).toBe(true);
    expect(result.current.errorMessage).toBeNull();

    await verify(result, " 771204 ");
    expect(sdk.calls).toEqual([
      "password",
      "sendEmailCode",
      "verifyEmailCode",
      "setActive(session)",
      "setActive(organization=org_centre)",
    ]);
    expect(sdk.sent).toEqual([
      { identifier: "admin", password: "admin-pass" },
      { code: "771204" },
      { session: "sess_admin_1_abcdefgh" },
    ]);
    expect(sdk.orgRole).toBe("org:admin");
    expect(result.current.pendingVerification).toBe(false);
    expect(result.current.verificationCode).toBe("");
    expect(result.current.loading).toBe(false);
    expect(holds).toEqual([true, false]);
  });

  it("writes its console lines without the password, the code or the whole session id", async () => {
    const { result } = renderFlow();
    await signIn(result, " admin ", "admin-pass");
    await verify(result, "771204");
    expect(signInLines()).toEqual([
      "log [SignIn] Attempting sign-in for: admin",
      "log [SignIn] Sign-in status: needs_second_factor",
      "log [SignIn] MFA email code sent",
      "log [SignIn] Verifying MFA code",
      "log [SignIn] MFA verify status: complete",
      "log [SignIn] Activating session: sess_adm...",
      "log [SignIn] Session activated, isSignedIn should update",
      "log [SignIn] Auto-selecting org: org_centre",
    ]);
    const written = JSON.stringify(logs.map((l) => l.args.map(String)));
    expect(written).not.toContain("admin-pass");
    expect(written).not.toContain("771204");
    expect(written).not.toContain("sess_admin_1_abcdefgh");
  });

  it("waits for the organisation list after the session became active and keeps the page meanwhile", async () => {
    sdk.holdMemberships = true;
    const { result, holds } = renderFlow();
    await signIn(result, "admin", "admin-pass");
    act(() => result.current.setVerificationCode("771204"));

    let verifying!: Promise<void>;
    act(() => {
      verifying = result.current.handleVerifyCode();
    });
    await vi.waitFor(() => expect(sdk.calls).toContain("setActive(session)"));
    expect(sdk.isSignedIn).toBe(true);
    expect(holds).toEqual([true]);
    expect(result.current.loading).toBe(true);
    expect(sdk.calls).not.toContain("setActive(organization=org_centre)");

    await act(async () => {
      sdk.releaseMemberships();
      await verifying;
    });
    expect(sdk.calls.at(-1)).toBe("setActive(organization=org_centre)");
    expect(sdk.orgRole).toBe("org:admin");
    expect(holds).toEqual([true, false]);
  });

  it("gives up waiting for an organisation list that never loads", async () => {
    vi.useFakeTimers();
    sdk.holdMemberships = true;
    const { result, holds } = renderFlow();
    await signIn(result, "admin", "admin-pass");
    act(() => result.current.setVerificationCode("771204"));
    let done = false;
    await act(async () => {
      void result.current.handleVerifyCode().then(() => (done = true));
      await vi.advanceTimersByTimeAsync(ORG_LIST_WAIT_MS - 1);
    });
    expect(done).toBe(false);
    expect(holds).toEqual([true]);
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(done).toBe(true);
    expect(holds).toEqual([true, false]);
    expect(sdk.calls).not.toContain("setActive(organization=org_centre)");
    expect(result.current.errorMessage).toBeNull();
  });

  it.each([
    ["no membership", "student", "abacus-pass", "482913"],
    ["two memberships", "twoorgs", "two-pass", "111111"],
  ])("selects no organisation for a user with %s", async (_case, username, password, code) => {
    const { result } = renderFlow();
    await signIn(result, username, password);
    await verify(result, code);
    expect(sdk.calls.at(-1)).toBe("setActive(session)");
    expect(sdk.isSignedIn).toBe(true);
    expect(sdk.orgRole).toBeNull();
  });

  it("only logs a failed organisation selection", async () => {
    sdk.failOrgSelection = true;
    const { result } = renderFlow();
    await signIn(result, "admin", "admin-pass");
    await verify(result, "771204");
    expect(sdk.isSignedIn).toBe(true);
    expect(result.current.errorMessage).toBeNull();
    expect(signInLines().at(-1)).toBe("log [SignIn] Org selection not needed");
  });

  it.each([
    ["wrong password", "student", "wrong", "Incorrect password. Try again."],
    ["unknown user", "nobody", "whatever", NO_ACCOUNT_MESSAGE],
  ])("shows the text for a %s and stays on the credentials step", async (_case, username, password, text) => {
    const { result } = renderFlow();
    await signIn(result, username, password);
    expect(result.current.errorMessage).toBe(text);
    expect(result.current.pendingVerification).toBe(false);
    expect(result.current.loading).toBe(false);
    expect(signInLines()[1]).toBe("warn [SignIn] password error: <value>");
  });

  it("shows the service's text for a wrong code and keeps the code step", async () => {
    const { result } = renderFlow();
    await signIn(result, "student", "abacus-pass");
    await verify(result, "000001");
    expect(result.current.errorMessage).toBe("Incorrect code");
    expect(result.current.pendingVerification).toBe(true);
    expect(sdk.isSignedIn).toBe(false);
    expect(signInLines().at(-1)).toBe("warn [SignIn] MFA verify error: <value>");
  });

  it("refuses an empty username or password without calling the service", async () => {
    const { result } = renderFlow();
    await signIn(result, "   ", "abacus-pass");
    expect(result.current.errorMessage).toBe("Please enter your username and password.");
    await signIn(result, "student", "");
    expect(result.current.errorMessage).toBe("Please enter your username and password.");
    expect(sdk.calls).toEqual([]);
    expect(result.current.loading).toBe(false);
  });

  it("sends a password of spaces exactly as typed", async () => {
    const { result } = renderFlow();
    await signIn(result, "student", "   ");
    expect(sdk.sent[0]).toEqual({ identifier: "student", password: "   " });
    expect(result.current.errorMessage).toBe("Incorrect password. Try again.");
  });

  it("refuses an empty code without calling the service", async () => {
    const { result } = renderFlow();
    await signIn(result, "student", "abacus-pass");
    await verify(result, "   ");
    expect(result.current.errorMessage).toBe("Please enter the verification code.");
    expect(sdk.calls).not.toContain("verifyEmailCode");
  });

  it("leaves the credentials step in place for a second factor without e-mail code", async () => {
    const { result } = renderFlow();
    await signIn(result, "totp", "totp-pass");
    expect(result.current.errorMessage).toBe("Unsupported verification method.");
    expect(result.current.pendingVerification).toBe(false);
    expect(sdk.calls).toEqual(["password"]);
  });

  it("names an unexpected status between the parentheses", async () => {
    vi.spyOn(sdk.signIn, "password").mockImplementation(async () => {
      sdk.status = "needs_first_factor";
      return { error: null };
    });
    const { result } = renderFlow();
    await signIn(result, "student", "abacus-pass");
    expect(result.current.errorMessage).toBe("Sign in could not be completed (needs_first_factor).");
  });

  it("reports a complete sign-in that created no session", async () => {
    vi.spyOn(sdk.signIn, "password").mockImplementation(async () => {
      sdk.status = "complete";
      sdk.createdSessionId = null;
      return { error: null };
    });
    const { result } = renderFlow();
    await signIn(result, "student", "abacus-pass");
    expect(result.current.errorMessage).toBe("Sign-in failed — no session was created.");
    expect(sdk.calls).not.toContain("setActive(session)");
  });

  it("maps a failed session activation and releases the page", async () => {
    sdk.failSessionActivation = serviceError("session_not_found", "The session could not be found.", 404);
    const { result, holds } = renderFlow();
    await signIn(result, "student", "abacus-pass");
    await verify(result, "482913");
    expect(result.current.errorMessage).toBe("The session could not be found.");
    expect(holds).toEqual([true, false]);
    expect(signInLines().at(-1)).toBe("error [SignIn] setActive failed: <value>");
  });

  it.each([
    [new Error("socket closed"), "socket closed"],
    ["boom", "An unexpected error occurred"],
  ])("shows a thrown %s as one line", async (thrown, text) => {
    vi.spyOn(sdk.signIn, "password").mockRejectedValue(thrown);
    const { result } = renderFlow();
    await signIn(result, "student", "abacus-pass");
    expect(result.current.errorMessage).toBe(text);
    expect(result.current.loading).toBe(false);
    expect(signInLines().at(-1)).toMatch(/^error \[SignIn\] Unexpected error: /);
  });

  it.each([
    [new Error("verify exploded"), "verify exploded"],
    [42, "Verification failed"],
  ])("shows a thrown verification failure %s as one line", async (thrown, text) => {
    const { result } = renderFlow();
    await signIn(result, "student", "abacus-pass");
    vi.spyOn(sdk.signIn.mfa, "verifyEmailCode").mockRejectedValue(thrown);
    await verify(result, "482913");
    expect(result.current.errorMessage).toBe(text);
    expect(result.current.pendingVerification).toBe(true);
  });

  it("resends the code and keeps the code step", async () => {
    const { result } = renderFlow();
    await signIn(result, "student", "abacus-pass");
    await verify(result, "000001");
    await act(() => result.current.handleResendCode());
    expect(sdk.calls.filter((c) => c === "sendEmailCode")).toHaveLength(2);
    expect(result.current.pendingVerification).toBe(true);
    expect(result.current.errorMessage).toBeNull();
  });

  it("shows a thrown resend failure that is no error object as its own text", async () => {
    const { result } = renderFlow();
    await signIn(result, "student", "abacus-pass");
    vi.spyOn(sdk.signIn.mfa, "sendEmailCode").mockRejectedValue("offline");
    await act(() => result.current.handleResendCode());
    expect(result.current.errorMessage).toBe("Could not resend code");
    expect(result.current.loading).toBe(false);
  });

  it("goes back to the credentials step keeping username and password", async () => {
    const { result } = renderFlow();
    await signIn(result, "student", "abacus-pass");
    await verify(result, "999999");
    act(() => result.current.setVerificationCode("12"));
    act(() => result.current.resetVerification());
    expect(result.current.pendingVerification).toBe(false);
    expect(result.current.identifier).toBe("student");
    expect(result.current.password).toBe("abacus-pass");
    expect(result.current.verificationCode).toBe("");
    expect(result.current.errorMessage).toBeNull();
    await vi.waitFor(() => expect(sdk.calls.at(-1)).toBe("reset"));
  });

  it("signs out a stale session and asks to sign in again", async () => {
    sdk.serviceSessionExists = true;
    const { result } = renderFlow();
    await signIn(result, "student", "abacus-pass");
    expect(sdk.calls).toEqual(["password", "reset", "signOut"]);
    expect(result.current.errorMessage).toBe("Please sign in again.");

    await act(() => result.current.handleSignIn());
    expect(result.current.pendingVerification).toBe(true);
  });

  it("signs nobody out while the current session waits for a task", async () => {
    sdk.session = { id: "sess_pending", username: "student", currentTask: { key: "choose-organization" } };
    const { result } = renderFlow();
    await signIn(result, "student", "abacus-pass");
    expect(sdk.calls).toEqual(["password"]);
    expect(result.current.errorMessage).toBeNull();
    expect(sdk.session).not.toBeNull();
  });

  it("empties the fields whenever the user turns signed out", async () => {
    const { result } = renderFlow();
    await signIn(result, "student", "abacus-pass");
    await verify(result, "482913");
    await typeCredentials(result, "student", "abacus-pass");
    await act(() => sdk.clerk.signOut());
    expect(result.current.identifier).toBe("");
    expect(result.current.password).toBe("");
    expect(result.current.pendingVerification).toBe(false);
  });

  it("does nothing while signed in", async () => {
    const { result } = renderFlow();
    await signIn(result, "student", "abacus-pass");
    await verify(result, "482913");
    const before = sdk.calls.length;
    await act(() => result.current.handleSignIn());
    expect(sdk.calls.length).toBe(before);
  });

  it("does nothing without a sign-in object", async () => {
    sdk.signInMissing = true;
    const { result } = renderFlow();
    await signIn(result, "student", "abacus-pass");
    await verify(result, "482913");
    expect(sdk.calls).toEqual([]);
    expect(result.current.errorMessage).toBeNull();
    expect(result.current.loading).toBe(false);
  });

  it("treats needs_client_trust as a second factor", async () => {
    const realPassword = sdk.signIn.password;
    vi.spyOn(sdk.signIn, "password").mockImplementation(async (params) => {
      const outcome = await realPassword(params);
      sdk.status = "needs_client_trust";
      return outcome;
    });
    const { result } = renderFlow();
    await signIn(result, "student", "abacus-pass");
    expect(result.current.pendingVerification).toBe(true);
    expect(sdk.calls).toEqual(["password", "sendEmailCode"]);
  });

  it("passes the SDK's fetch status through", () => {
    sdk.fetchStatus = "fetching";
    const { result } = renderFlow();
    expect(result.current.fetchStatus).toBe("fetching");
  });
});
