// Turns any thrown value into the text that the logs and reports carry.
export function formatError(value: unknown): string {
  if (value instanceof Error) {
    return `${value.name}: ${value.message}\n${value.stack ?? ""}`;
  }
  return String(value);
}
