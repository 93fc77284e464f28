// Failures of the local database that the screens tell apart, and the words they show for a cause.

/** The stored history is there but cannot be opened; it is kept exactly as it is and never written. */
export class DamagedStoreError extends Error {
  constructor(cause: string) {
    super(cause);
    this.name = "DamagedStoreError";
  }
}

/** The page's IndexedDB database did not open (no answer in time, or held by another page). */
export class DatabaseOpenError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "DatabaseOpenError";
  }
}

export const QUOTA_MESSAGE = "not enough disk space";

function nameOf(value: unknown): string | undefined {
  if (typeof value !== "object" || value === null || !("name" in value)) return undefined;
  const name = (value as { name: unknown }).name;
  return typeof name === "string" ? name : undefined;
}

/** Whether the browser's error says storage is full. */
export function isQuotaError(value: unknown): boolean {
  return nameOf(value) === "QuotaExceededError";
}

/**
 * The error a failed IndexedDB write rejects with: a quota refusal is named as such (the browser's own
 * error is kept as the cause), anything else is passed on as it came, or `fallback` when there is none.
 */
export function storageError(value: unknown, fallback: string): Error {
  if (isQuotaError(value)) return new Error(QUOTA_MESSAGE, { cause: value });
  if (value instanceof Error) return value;
  if (value && typeof value === "object" && "message" in value) {
    const message = String((value as { message: unknown }).message);
    return new Error(message || fallback, { cause: value });
  }
  return new Error(fallback, { cause: value });
}

/** The cause of a failure, as a short text for the user. */
export function causeText(value: unknown): string {
  if (isQuotaError(value)) return QUOTA_MESSAGE;
  if (value instanceof Error || (typeof value === "object" && value !== null && "message" in value)) {
    const message = String((value as { message: unknown }).message ?? "");
    if (message) return message;
    return nameOf(value) ?? "unknown error";
  }
  return value === undefined || value === null || value === "" ? "unknown error" : String(value);
}
