// Texts shared by the progress page and the session review: dates, durations and a session's settings.
import type { PracticeSettings } from "@/practice/types";

/** "Mon, Dec 14, 8:05 PM" in a US English locale; the user's locale when none is given. */
export function formatSessionDate(ms: number, locales?: Intl.LocalesArgument): string {
  return new Date(ms).toLocaleString(locales, {
    weekday: "short",
    month: "short",
    day: "numeric",
    hour: "numeric",
    minute: "2-digit",
  });
}

/** "Dec 14, 8:05 PM" in a US English locale: a row of Recent Sessions. */
export function formatHistoryDate(ms: number, locales?: Intl.LocalesArgument): string {
  return new Date(ms).toLocaleString(locales, { month: "short", day: "numeric", hour: "numeric", minute: "2-digit" });
}

/** Minutes and seconds, at least one second, no hour unit: "45s", "2m 5s", "60m 0s". */
export function formatDuration(ms: number): string {
  const s = Math.max(1, Math.round(ms / 1000));
  const m = Math.floor(s / 60);
  const r = s % 60;
  return m > 0 ? `${m}m ${r}s` : `${r}s`;
}

/** "Foundation · Normal" for a Structured session, "Custom · 2d · Fast" for a Custom one. */
export function settingsSummary(settings: PracticeSettings): string {
  return settings.mode === "Custom"
    ? `Custom · ${settings.digits}d · ${settings.speed}`
    : `${settings.level} · ${settings.speed}`;
}
