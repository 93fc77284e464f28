// Keeps signed-out users on the sign-in page; a pending session task counts as signed out.
import type { ReactNode } from "react";
import { Navigate } from "react-router";
import { useAuth } from "@clerk/react";
import { SessionLoadingScreen } from "./SessionLoadingScreen";

export function RequireAuth({ children }: { children: ReactNode }) {
  const { isLoaded, isSignedIn } = useAuth();
  if (!isLoaded) return <SessionLoadingScreen />;
  if (!isSignedIn) return <Navigate to="/sign-in" replace />;
  return <>{children}</>;
}
