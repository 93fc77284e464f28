// Test double of the authentication SDK's React hooks: a small in-memory service with seeded accounts.
// Errors are the SDK's own error class, shaped as the SDK builds them from a refused request.
import { useSyncExternalStore } from "react";
import { ClerkAPIResponseError } from "@clerk/react/errors";

export interface FakeAccount {
  username: string;
  password: string;
  code: string;
  /** Organisation ids with the role held in each. */
  memberships?: { orgId: string; role: string }[];
  /** False for an account whose second factor is not an e-mail code. */
  emailCode?: boolean;
}

export interface FakeSession {
  id: string;
  username: string;
  currentTask?: { key: "choose-organization" | "reset-password" | "setup-mfa" };
}

export function serviceError(code: string, message: string, status = 422): ClerkAPIResponseError {
  return new ClerkAPIResponseError(message, {
    data: [{ code, message, long_message: message }],
    status,
  });
}

class Deferred {
  promise: Promise<void>;
  resolve!: () => void;
  constructor() {
    this.promise = new Promise((resolve) => {
      this.resolve = resolve;
    });
  }
}

type Result = Promise<{ error: ClerkAPIResponseError | null }>;

export class FakeAuthSdk {
  loaded = true;
  session: FakeSession | null = null;
  activeOrgId: string | null = null;
  fetchStatus: "idle" | "fetching" = "idle";
  /** The service still holds a session the client does not know of: the next password answers session_exists. */
  serviceSessionExists = false;
  /** Every SDK call in order, without secrets. */
  calls: string[] = [];
  /** Values passed to the SDK, kept apart from `calls` so tests can check what was sent. */
  sent: Record<string, unknown>[] = [];
  /** When set, the organisation list stays loading until `releaseMemberships` is called. */
  holdMemberships = false;
  failOrgSelection = false;
  /** The SDK has no sign-in object to offer. */
  signInMissing = false;
  failSessionActivation: ClerkAPIResponseError | null = null;

  private accounts: FakeAccount[];
  private account: FakeAccount | null = null;
  private membershipsLoaded = false;
  private membershipsGate: Deferred | null = null;
  private version = 0;
  private listeners = new Set<() => void>();
  private sessionCounter = 0;

  status = "needs_identifier";
  createdSessionId: string | null = null;
  supportedSecondFactors: { strategy: string }[] = [];

  constructor(accounts: FakeAccount[]) {
    this.accounts = accounts;
  }

  subscribe = (listener: () => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  snapshot = () => this.version;

  emit() {
    this.version += 1;
    for (const listener of [...this.listeners]) listener();
  }

  get isSignedIn(): boolean | undefined {
    if (!this.loaded) return undefined;
    return this.session !== null && !this.session.currentTask;
  }

  get orgRole(): string | null {
    const membership = this.sessionAccount()?.memberships?.find((m) => m.orgId === this.activeOrgId);
    return membership?.role ?? null;
  }

  releaseMemberships() {
    this.membershipsGate?.resolve();
  }

  private sessionAccount(): FakeAccount | undefined {
    return this.accounts.find((a) => a.username === this.session?.username);
  }

  // --- the sign-in object -------------------------------------------------------------
  readonly signIn = ((self: FakeAuthSdk) => ({
    get status() {
      return self.status;
    },
    get createdSessionId() {
      return self.createdSessionId;
    },
    get supportedSecondFactors() {
      return self.supportedSecondFactors;
    },
    password: async ({ identifier, password }: { identifier: string; password: string }): Result => {
      this.calls.push("password");
      this.sent.push({ identifier, password });
      await Promise.resolve();
      if (this.serviceSessionExists || this.session) {
        return { error: serviceError("session_exists", "You're already signed in.", 400) };
      }
      const account = this.accounts.find((a) => a.username === identifier);
      if (!account) {
        return { error: serviceError("form_identifier_not_found", "Couldn't find your account.") };
      }
      if (account.password !== password) {
        return {
          error: serviceError("form_password_incorrect", "Password is incorrect. Try again, or use another method."),
        };
      }
      this.account = account;
      this.status = "needs_second_factor";
      this.supportedSecondFactors = account.emailCode === false ? [{ strategy: "totp" }] : [{ strategy: "email_code" }];
      this.emit();
      return { error: null };
    },
    mfa: {
      sendEmailCode: async (): Result => {
        this.calls.push("sendEmailCode");
        await Promise.resolve();
        return { error: null };
      },
      verifyEmailCode: async ({ code }: { code: string }): Result => {
        this.calls.push("verifyEmailCode");
        this.sent.push({ code });
        await Promise.resolve();
        if (!this.account || code !== this.account.code) {
          return { error: serviceError("form_code_incorrect", "Incorrect code") };
        }
        this.status = "complete";
        this.sessionCounter += 1;
        this.createdSessionId = `sess_${this.account.username}_${this.sessionCounter}_abcdefgh`;
        this.emit();
        return { error: null };
      },
    },
    reset: async (): Result => {
      this.calls.push("reset");
      this.account = null;
      this.status = "needs_identifier";
      this.createdSessionId = null;
      this.supportedSecondFactors = [];
      this.emit();
      return { error: null };
    },
  }))(this);

  // --- the client object ----------------------------------------------------------------
  readonly clerk = ((self: FakeAuthSdk) => ({
    get session() {
      return self.session;
    },
    setActive: async (params: { session?: string; organization?: string }) => {
      await Promise.resolve();
      if (params.organization !== undefined) {
        this.calls.push(`setActive(organization=${params.organization})`);
        if (this.failOrgSelection) throw serviceError("organization_not_found", "Not found", 404);
        this.activeOrgId = params.organization;
        this.emit();
        return;
      }
      this.calls.push("setActive(session)");
      this.sent.push({ session: params.session });
      if (this.failSessionActivation) throw this.failSessionActivation;
      const username = this.account?.username ?? "";
      this.session = { id: params.session ?? "", username };
      this.activeOrgId = null;
      this.membershipsLoaded = false;
      this.emit();
      void this.loadMemberships();
    },
    signOut: async () => {
      this.calls.push("signOut");
      await Promise.resolve();
      this.session = null;
      this.serviceSessionExists = false;
      this.activeOrgId = null;
      this.emit();
    },
  }))(this);

  private async loadMemberships() {
    if (this.holdMemberships) {
      this.membershipsGate = new Deferred();
      await this.membershipsGate.promise;
    } else {
      await Promise.resolve();
    }
    this.membershipsLoaded = true;
    this.emit();
  }

  organizationList() {
    if (!this.loaded || !this.session) {
      return {
        isLoaded: false as const,
        setActive: undefined,
        userMemberships: { data: undefined, isLoading: false, isFetching: false },
      };
    }
    const memberships = this.sessionAccount()?.memberships ?? [];
    return {
      isLoaded: true as const,
      setActive: this.clerk.setActive,
      userMemberships: {
        data: this.membershipsLoaded
          ? memberships.map((m) => ({ role: m.role, organization: { id: m.orgId } }))
          : [],
        isLoading: !this.membershipsLoaded,
        isFetching: !this.membershipsLoaded,
      },
    };
  }
}

let current: FakeAuthSdk | null = null;

function fake(): FakeAuthSdk {
  if (!current) throw new Error("installFakeAuth was not called");
  return current;
}

export function installFakeAuth(accounts: FakeAccount[]): FakeAuthSdk {
  current = new FakeAuthSdk(accounts);
  return current;
}

function useFake(): FakeAuthSdk {
  const sdk = fake();
  useSyncExternalStore(sdk.subscribe, sdk.snapshot);
  return sdk;
}

/** Stands in for the "@clerk/react" module: `vi.mock("@clerk/react", () => fakeClerkReact)`. */
export const fakeClerkReact = {
  useAuth: () => {
    const sdk = useFake();
    return {
      isLoaded: sdk.loaded,
      isSignedIn: sdk.isSignedIn,
      orgRole: sdk.loaded ? sdk.orgRole : undefined,
      signOut: sdk.clerk.signOut,
    };
  },
  useClerk: () => useFake().clerk,
  useSignIn: () => {
    const sdk = useFake();
    return { signIn: sdk.signInMissing ? null : sdk.signIn, fetchStatus: sdk.fetchStatus, errors: { fields: {}, raw: null, global: null } };
  },
  useOrganizationList: () => useFake().organizationList(),
};
