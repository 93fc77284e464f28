// Start-up in a fixed order: start line, engine pre-load, time-limited authentication start-up, then the provider tree.
import { StrictMode, Suspense } from "react";
import { createRoot } from "react-dom/client";
import { BrowserRouter } from "react-router";
import { initializeClerk } from "@/platform/auth";
import { AppRoot } from "./AppRoot";
import { installAutomation } from "./automation";
import { ErrorBoundary } from "./ErrorBoundary";
import { formatError } from "./format-error";
import { writeNativeLog } from "./native-log";
import { preloadSqlWasm } from "./preload";
import { StartupSpinner } from "./StartupSpinner";
import { withTimeout } from "./with-timeout";

const CLERK_INIT_TIMEOUT_MS = 30_000;

export async function bootstrap(): Promise<void> {
  writeNativeLog("info", "[App] Bootstrap started");
  if (__QUORIVO_TEST_HOOKS__) installAutomation();

  await preloadSqlWasm();

  // A synchronous throw from the plugin counts as a failed start-up, not a crashed script.
  const clerkPromise = withTimeout(
    new Promise<Awaited<ReturnType<typeof initializeClerk>>>((resolve) => resolve(initializeClerk())),
    CLERK_INIT_TIMEOUT_MS,
  );

  // Attached before rendering, so a failure line always precedes the render-failure report.
  clerkPromise.then(
    () => writeNativeLog("info", "[Clerk] Initialization succeeded"),
    (reason: unknown) => writeNativeLog("error", `[Clerk] Initialization failed\n${formatError(reason)}`),
  );

  const container = document.getElementById("root");
  if (!container) return;

  createRoot(container).render(
    <StrictMode>
      <BrowserRouter>
        <ErrorBoundary>
          <Suspense fallback={<StartupSpinner />}>
            <AppRoot clerkPromise={clerkPromise} />
          </Suspense>
        </ErrorBoundary>
      </BrowserRouter>
    </StrictMode>,
  );
}
