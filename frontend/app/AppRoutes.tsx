// Every address of the front end and its screen; the guarded screens share one layout.
import { Navigate, Route, Routes } from "react-router";
import { RequireAuth, SignInPage } from "@/auth";
import { SessionGuard } from "@/api";
import { AdminPage, UpdatesPage } from "@/updates";
import { Dashboard } from "@/progress/Dashboard";
import { FlashPage, ListeningPage } from "@/practice/PracticePages";
import { ProgressPage } from "@/progress/ProgressPage";
import { SessionDetailPage } from "@/progress/SessionDetailPage";
import { AppLayout } from "./AppLayout";
// PLACEHOLDERS: replace each import with the real module as it lands.
import { StructurePage, ContactPage, TermsPage, PrivacyPage } from "./placeholders"; // "@/pages/..."
import { SettingsPage } from "./placeholders"; // "@/db/..."

export function AppRoutes() {
  return (
    <>
      <SessionGuard />
      <Routes>
        <Route path="/sign-in" element={<SignInPage />} />
        <Route
          element={
            <RequireAuth>
              <AppLayout />
            </RequireAuth>
          }
        >
          <Route path="/" element={<Dashboard />} />
          <Route path="/listening" element={<ListeningPage />} />
          <Route path="/flash" element={<FlashPage />} />
          <Route path="/progress" element={<ProgressPage />} />
          <Route path="/progress/session/:id" element={<SessionDetailPage />} />
          <Route path="/updates" element={<UpdatesPage />} />
          <Route path="/admin" element={<AdminPage />} />
          <Route path="/structure" element={<StructurePage />} />
          <Route path="/settings" element={<SettingsPage />} />
          <Route path="/contact" element={<ContactPage />} />
          <Route path="/terms" element={<TermsPage />} />
          <Route path="/privacy" element={<PrivacyPage />} />
        </Route>
        <Route path="*" element={<Navigate to="/" replace />} />
      </Routes>
    </>
  );
}
