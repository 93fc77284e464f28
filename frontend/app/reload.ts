// Reloads the page at its current address: the only way out of the error screen and the stale-session hint.
export function reloadPage(): void {
  window.location.reload();
}
