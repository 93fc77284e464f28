// Username and password sign-in with an e-mail code as second factor, driven through the SDK's hooks.
import { useContext, useEffect, useLayoutEffect, useRef, useState } from "react";
import { useAuth, useClerk, useOrganizationList, useSignIn } from "@clerk/react";
import { isSessionExistsError, mapAuthError } from "./authErrors";
import { SignInHoldContext } from "./signInHold";

export type SignInStep = "credentials" | "emailCode";

export interface SignInFlowState {
  identifier: string;
  setIdentifier: (value: string) => void;
  password: string;
  setPassword: (value: string) => void;
  verificationCode: string;
  setVerificationCode: (value: string) => void;
  pendingVerification: boolean;
  loading: boolean;
  fetchStatus: string;
  errorMessage: string | null;
  handleSignIn: () => Promise<void>;
  handleVerifyCode: () => Promise<void>;
  handleResendCode: () => Promise<void>;
  resetVerification: () => void;
}

type SignInObject = ReturnType<typeof useSignIn>["signIn"] | null | undefined;
type OrganizationList = ReturnType<typeof useOrganizationList>;

// How long a finished sign-in waits for the organisation list before going on without selecting one.
export const ORG_LIST_WAIT_MS = 10_000;

const MEMBERSHIP_PAGE = { userMemberships: { pageSize: 20 } } as const;

export function needsSecondFactor(status: string | null | undefined): boolean {
  return status === "needs_second_factor" || status === "needs_client_trust";
}

/** Discards the sign-in attempt and signs out; neither failure matters here. */
export async function resetAndSignOut(
  signIn: { reset: () => Promise<unknown> } | null | undefined,
  signOut: () => Promise<unknown>,
): Promise<void> {
  if (signIn) {
    try {
      await signIn.reset();
    } catch {
      // the attempt is abandoned either way
    }
  }
  try {
    await signOut();
  } catch {
    // nothing left to undo
  }
}

function orgListSettled(list: OrganizationList): boolean {
  return list.isLoaded && !list.userMemberships.isLoading && !list.userMemberships.isFetching;
}

interface OrgWaiter {
  sessionId: string;
  resolve: (list: OrganizationList | null) => void;
  timer: ReturnType<typeof setTimeout>;
}

export function useSignInFlow(): SignInFlowState {
  const { signIn, fetchStatus } = useSignIn();
  const { isSignedIn } = useAuth();
  const clerk = useClerk();
  const orgList = useOrganizationList(MEMBERSHIP_PAGE);
  const holdPage = useContext(SignInHoldContext);

  const [identifier, setIdentifier] = useState("");
  const [password, setPassword] = useState("");
  const [verificationCode, setVerificationCode] = useState("");
  const [pendingVerification, setPendingVerification] = useState(false);
  const [loading, setLoading] = useState(false);
  const [errorMessage, setErrorMessage] = useState<string | null>(null);

  // Handlers outlive the render that made them; these always hold the newest values.
  // They are written on commit, not during render, so a render React throws away leaves them alone.
  const signInRef = useRef<SignInObject>(signIn);
  const signedInRef = useRef(Boolean(isSignedIn));
  const clerkRef = useRef(clerk);
  useLayoutEffect(() => {
    signInRef.current = signIn;
    signedInRef.current = Boolean(isSignedIn);
    clerkRef.current = clerk;
  });
  const orgWaitRef = useRef<OrgWaiter | null>(null);

  useEffect(() => {
    if (isSignedIn) return;
    setIdentifier("");
    setPassword("");
    setVerificationCode("");
    setPendingVerification(false);
    setErrorMessage(null);
  }, [isSignedIn]);

  // Hands the organisation list to a finished sign-in once it has loaded for the new session.
  useEffect(() => {
    const waiter = orgWaitRef.current;
    if (!waiter) return;
    if (clerkRef.current.session?.id !== waiter.sessionId) return;
    if (!orgListSettled(orgList)) return;
    orgWaitRef.current = null;
    clearTimeout(waiter.timer);
    waiter.resolve(orgList);
  });

  useEffect(
    () => () => {
      const waiter = orgWaitRef.current;
      orgWaitRef.current = null;
      if (waiter) {
        clearTimeout(waiter.timer);
        waiter.resolve(null);
      }
    },
    [],
  );

  const waitForOrganizationList = (sessionId: string): Promise<OrganizationList | null> =>
    new Promise((resolve) => {
      const timer = setTimeout(() => {
        if (orgWaitRef.current?.timer === timer) orgWaitRef.current = null;
        resolve(null);
      }, ORG_LIST_WAIT_MS);
      orgWaitRef.current = { sessionId, resolve, timer };
    });

  const cancelOrganizationWait = () => {
    const waiter = orgWaitRef.current;
    orgWaitRef.current = null;
    if (waiter) {
      clearTimeout(waiter.timer);
      waiter.resolve(null);
    }
  };

  const resetSignInAttempt = async () => {
    const current = signInRef.current;
    if (current) await current.reset();
  };

  const recoverExistingSession = async () => {
    const client = clerkRef.current;
    if (client.session?.currentTask) return;
    await resetAndSignOut(signInRef.current, () => client.signOut());
    setErrorMessage("Please sign in again.");
  };

  const activateSession = async (sessionId: string) => {
    console.log("[SignIn] Activating session:", `${sessionId.slice(0, 8)}...`);
    holdPage(true);
    try {
      // Armed before setActive, so no render of the new session's list can be missed.
      const listReady = waitForOrganizationList(sessionId);
      try {
        await clerkRef.current.setActive({ session: sessionId });
      } catch (err) {
        cancelOrganizationWait();
        throw err;
      }
      console.log("[SignIn] Session activated, isSignedIn should update");
      // From a signed-out start the list only exists once the session is active, so wait for it.
      const list = await listReady;
      const memberships = list?.isLoaded ? (list.userMemberships.data ?? []) : [];
      const selectOrganization = list?.setActive;
      if (memberships.length === 1 && selectOrganization) {
        const organizationId = memberships[0].organization.id;
        console.log("[SignIn] Auto-selecting org:", organizationId);
        try {
          await selectOrganization({ organization: organizationId });
        } catch {
          console.log("[SignIn] Org selection not needed");
        }
      }
    } finally {
      holdPage(false);
    }
  };

  const finishSignIn = async () => {
    const current = signInRef.current;
    if (!current || signedInRef.current || current.status !== "complete") return;
    const sessionId = current.createdSessionId;
    if (!sessionId) {
      setErrorMessage("Sign-in failed — no session was created.");
      return;
    }
    try {
      await activateSession(sessionId);
    } catch (err) {
      console.error("[SignIn] setActive failed:", err);
      if (isSessionExistsError(err)) await recoverExistingSession();
      else setErrorMessage(mapAuthError(err));
    }
  };

  const startEmailCodeStep = async (): Promise<boolean> => {
    const current = signInRef.current;
    if (!current) return false;
    if (!current.supportedSecondFactors.some((factor) => factor.strategy === "email_code")) {
      setErrorMessage("Unsupported verification method.");
      return false;
    }
    const { error } = await current.mfa.sendEmailCode();
    if (error) {
      setErrorMessage(mapAuthError(error));
      return false;
    }
    setPendingVerification(true);
    console.log("[SignIn] MFA email code sent");
    return true;
  };

  const handleSignIn = async () => {
    const current = signInRef.current;
    if (!current || signedInRef.current) return;
    const username = identifier.trim();
    if (!username || !password) {
      setErrorMessage("Please enter your username and password.");
      return;
    }
    setLoading(true);
    setErrorMessage(null);
    try {
      console.log("[SignIn] Attempting sign-in for:", username);
      const { error } = await current.password({ identifier: username, password });
      if (error) {
        console.warn("[SignIn] password error:", error);
        if (isSessionExistsError(error)) await recoverExistingSession();
        else setErrorMessage(mapAuthError(error));
        return;
      }
      const status = current.status;
      console.log("[SignIn] Sign-in status:", status);
      if (status === "complete") {
        await finishSignIn();
      } else if (needsSecondFactor(status)) {
        await startEmailCodeStep();
      } else {
        setErrorMessage(`Sign in could not be completed (${status || "unknown"}).`);
      }
    } catch (err) {
      console.error("[SignIn] Unexpected error:", err);
      setErrorMessage(err instanceof Error ? err.message : "An unexpected error occurred");
    } finally {
      setLoading(false);
    }
  };

  const handleVerifyCode = async () => {
    const current = signInRef.current;
    if (!current) return;
    const code = verificationCode.trim();
    if (!code) {
      setErrorMessage("Please enter the verification code.");
      return;
    }
    setLoading(true);
    setErrorMessage(null);
    try {
      console.log("[SignIn] Verifying MFA code");
      const { error } = await current.mfa.verifyEmailCode({ code });
      if (error) {
        console.warn("[SignIn] MFA verify error:", error);
        setErrorMessage(mapAuthError(error));
        return;
      }
      const status = current.status;
      console.log("[SignIn] MFA verify status:", status);
      if (status === "complete") {
        setPendingVerification(false);
        setVerificationCode("");
        await finishSignIn();
        return;
      }
      setErrorMessage("Verification incomplete. Try again.");
    } catch (err) {
      console.error("[SignIn] MFA verify error:", err);
      setErrorMessage(err instanceof Error ? err.message : "Verification failed");
    } finally {
      setLoading(false);
    }
  };

  const handleResendCode = async () => {
    setLoading(true);
    setErrorMessage(null);
    try {
      await startEmailCodeStep();
    } catch (err) {
      setErrorMessage(err instanceof Error ? err.message : "Could not resend code");
    } finally {
      setLoading(false);
    }
  };

  const resetVerification = () => {
    setPendingVerification(false);
    setVerificationCode("");
    setErrorMessage(null);
    void resetSignInAttempt().catch(() => {
      // a failed reset leaves an attempt the next password call replaces
    });
  };

  return {
    identifier,
    setIdentifier,
    password,
    setPassword,
    verificationCode,
    setVerificationCode,
    pendingVerification,
    loading,
    fetchStatus,
    errorMessage,
    handleSignIn,
    handleVerifyCode,
    handleResendCode,
    resetVerification,
  };
}
