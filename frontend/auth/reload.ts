// Starts the front end again from its bootstrap.
export function reloadApp(): void {
  window.location.reload();
}
