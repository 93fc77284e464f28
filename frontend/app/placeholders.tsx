// PLACEHOLDERS for screens and wrappers that other modules will provide. Each export is replaced by
// changing its import in AppRoutes.tsx (or AppRoot.tsx); delete an entry here once nothing imports it.
import type { ReactNode } from "react";

function placeholderScreen(title: string) {
  function PlaceholderScreen() {
    return (
      <section className="py-12 text-center">
        <h1 className="text-2xl font-semibold">{title}</h1>
      </section>
    );
  }
  PlaceholderScreen.displayName = `Placeholder(${title})`;
  return PlaceholderScreen;
}

export const Dashboard = placeholderScreen("Dashboard");
export const ListeningPage = placeholderScreen("Listening");
export const FlashPage = placeholderScreen("Flash");
export const ProgressPage = placeholderScreen("Progress");
export const SessionDetailPage = placeholderScreen("Session");
export const UpdatesPage = placeholderScreen("Updates");
export const AdminPage = placeholderScreen("Admin");
export const StructurePage = placeholderScreen("Structure");
export const SettingsPage = placeholderScreen("Settings");
export const ContactPage = placeholderScreen("Contact");
export const TermsPage = placeholderScreen("Terms");
export const PrivacyPage = placeholderScreen("Privacy");
export const SignInPage = placeholderScreen("Sign in");

// Backend session-expiry guard: shows nothing.
export function SessionGuard() {
  return null;
}

// Sign-in guard: lets everything through until the real guard lands.
export function RequireAuth({ children }: { children: ReactNode }) {
  return <>{children}</>;
}

// Settings store: passes its children through until the real provider lands.
export function SettingsProvider({ children }: { children: ReactNode }) {
  return <>{children}</>;
}
