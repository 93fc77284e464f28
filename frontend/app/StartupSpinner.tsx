// Shown while the authentication start-up is pending.
export function StartupSpinner() {
  return (
    <div className="flex h-screen w-full items-center justify-center bg-background" role="status" aria-label="Loading">
      <div className="h-8 w-8 animate-spin rounded-full border-4 border-primary border-t-transparent" />
    </div>
  );
}
