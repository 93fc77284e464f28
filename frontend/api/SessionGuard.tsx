// Signs the user out when the backend refuses an administration call with 401; shows nothing.
import { useEffect } from "react";
import { useClerk } from "@clerk/react";
import { setSessionExpiredHandler } from "./client";

export function SessionGuard() {
  const clerk = useClerk();
  const signOut = clerk.signOut;
  useEffect(() => {
    setSessionExpiredHandler(() => {
      console.warn("[SessionGuard] Signing out due to expired/invalid session");
      // Not awaited: the call that met the 401 goes on failing while the sign-out runs.
      Promise.resolve(signOut.call(clerk)).catch((reason: unknown) =>
        console.error("[SessionGuard] Sign-out failed:", reason instanceof Error ? reason.message : String(reason)),
      );
    });
  }, [clerk, signOut]);
  return null;
}
