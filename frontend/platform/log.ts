// Page side of the log plugin: one line into the host's log, tagged with the caller's location.
import { invoke } from "./invoke";

export const LogLevel = { Trace: 1, Debug: 2, Info: 3, Warn: 4, Error: 5 } as const;
export type LogLevel = (typeof LogLevel)[keyof typeof LogLevel];

// "functionName@url:line:column" of the first frame outside this module, or undefined.
function callerLocation(): string | undefined {
  const stack = new Error().stack;
  if (!stack) return undefined;
  const frames = stack.split("\n").map((l) => l.trim()).filter(Boolean);
  // Frame 0 is this function, frame 1 the log function below, frame 2 its caller (V8 adds a header line).
  const own = frames.filter((f) => !f.startsWith("Error"));
  const frame = own[3] ?? own[own.length - 1];
  if (!frame) return undefined;
  return frame.replace(/^at\s+/, "");
}

function send(level: LogLevel, message: string): Promise<void> {
  const location = callerLocation();
  return invoke<void>("plugin:log|log", { level, message, location });
}

export function info(message: string): Promise<void> {
  return send(LogLevel.Info, message);
}

export function error(message: string): Promise<void> {
  return send(LogLevel.Error, message);
}
