// Dates of backend items: a missing or unparsable timestamp shows no date rather than "Invalid Date".
export function timeOf(value: unknown): number | null {
  if (typeof value !== "string" || value === "") return null;
  const time = Date.parse(value);
  return Number.isNaN(time) ? null : time;
}

/** The local calendar date in the user's locale, long form (March 5, 2026), or "" when there is none. */
export function longDate(value: unknown): string {
  const time = timeOf(value);
  return time === null ? "" : new Date(time).toLocaleDateString(undefined, { year: "numeric", month: "long", day: "numeric" });
}

/** The local calendar date in the locale's short form, or "" when there is none. */
export function shortDate(value: unknown): string {
  const time = timeOf(value);
  return time === null ? "" : new Date(time).toLocaleDateString(undefined, { dateStyle: "short" });
}
