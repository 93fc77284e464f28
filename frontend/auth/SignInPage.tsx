// The public sign-in route: loading screen, the sign-in card, or straight on to "/" once signed in.
import { useState } from "react";
import { Navigate } from "react-router";
import { useAuth } from "@clerk/react";
import { SessionLoadingScreen } from "./SessionLoadingScreen";
import { SignInCard } from "./SignInCard";
import { SignInHoldContext } from "./signInHold";

export function SignInPage() {
  const { isLoaded, isSignedIn } = useAuth();
  // The flow holds the page while it selects the organisation of a session it just made active.
  const [held, setHeld] = useState(false);

  if (!isLoaded) return <SessionLoadingScreen />;
  if (isSignedIn && !held) return <Navigate to="/" replace />;

  return (
    <SignInHoldContext.Provider value={setHeld}>
      <div className="flex min-h-screen w-full items-center justify-center bg-linear-to-br from-slate-50 to-blue-slate-50 p-4">
        <div className="flex w-full flex-col items-center gap-8">
          <img src="/images/quorivo-horizontal.png" alt="Quorivo VESKA" className="h-14 w-auto" />
          <SignInCard />
        </div>
      </div>
    </SignInHoldContext.Provider>
  );
}
