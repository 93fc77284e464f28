// Waits for the authentication client, then mounts the providers every screen relies on.
import { use } from "react";
import { ClerkProvider } from "@clerk/react";
import type { Clerk } from "@clerk/clerk-js";
import { TooltipProvider } from "@/ui/tooltip";
import { SettingsProvider } from "@/db/SettingsProvider";
import { AppRoutes } from "./AppRoutes";

export function AppRoot({ clerkPromise }: { clerkPromise: Promise<Clerk> }) {
  const clerk = use(clerkPromise);
  return (
    // The client is already loaded: its own options came from load(); standardBrowser matters only if the provider loads it again.
    <ClerkProvider publishableKey={clerk.publishableKey} Clerk={clerk} afterSignOutUrl="/sign-in" standardBrowser={false}>
      <SettingsProvider>
        <TooltipProvider>
          <AppRoutes />
        </TooltipProvider>
      </SettingsProvider>
    </ClerkProvider>
  );
}
