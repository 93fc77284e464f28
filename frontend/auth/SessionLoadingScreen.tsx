// Shown while the SDK has not yet learnt whether anybody is signed in; offers a reload when that drags on.
import { useEffect, useState } from "react";
import { reloadApp } from "./reload";

const STALE_SESSION_MS = 5000;

export function SessionLoadingScreen() {
  const [stale, setStale] = useState(false);

  useEffect(() => {
    const timer = setTimeout(() => setStale(true), STALE_SESSION_MS);
    return () => clearTimeout(timer);
  }, []);

  return (
    <div className="flex min-h-screen w-full items-center justify-center bg-background">
      <div className="flex flex-col items-center gap-4">
        <div
          role="status"
          aria-label="Loading"
          className="size-8 animate-spin rounded-full border-4 border-primary border-t-transparent"
        />
        <p className="text-sm text-muted-foreground">Loading your session...</p>
        {stale && (
          <div className="flex flex-col items-center gap-2">
            <p className="max-w-xs text-center text-xs text-muted-foreground">
              Taking too long? Your session may be stale.
            </p>
            <button
              type="button"
              onClick={reloadApp}
              className="rounded bg-destructive px-4 py-2 text-sm font-semibold text-destructive-foreground hover:bg-destructive/90"
            >
              Reload App
            </button>
          </div>
        )}
      </div>
    </div>
  );
}
