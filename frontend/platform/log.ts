// Page side of the log plugin: one line into the host's log, tagged with the caller's location.
import { invoke } from "./invoke";

const LogLevel = { Trace: 1, Debug: 2, Info: 3, Warn: 4, Error: 5 } as const;
type LogLevel = (typeof LogLevel)[keyof typeof LogLevel];

// Names of the functions on the way from a caller to the host; the location names the first frame below them.
// Frames are told apart by name, not counted: WebKit drops the frames of tail calls.
const logPath = new Set<string>();

/** Marks functions that only pass lines on to info or error, so that the location names their caller. */
export function registerLogWrapper(...wrappers: ((...args: never[]) => unknown)[]): void {
  for (const fn of wrappers) if (fn.name) logPath.add(fn.name);
}

interface Frame {
  name: string;
  where: string;
}

// WebKit writes "name@url:line:col" ("@url..." when anonymous); V8 "at name (url:line:col)" or "at url:line:col".
function parseFrame(line: string): Frame | undefined {
  if (line.startsWith("at ")) {
    const body = line.slice(3).replace(/^async /, "");
    const withName = /^(.*?) \((.*)\)$/.exec(body);
    return withName ? { name: withName[1], where: withName[2] } : { name: "", where: body };
  }
  const at = line.indexOf("@");
  if (at < 0) return undefined;
  return { name: line.slice(0, at), where: line.slice(at + 1) };
}

function onLogPath(name: string, path: ReadonlySet<string>): boolean {
  // V8 qualifies method calls ("Object.info"); the function's own name is the last part.
  return name !== "" && (path.has(name) || path.has(name.slice(name.lastIndexOf(".") + 1)));
}

/** "name@url:line:col" of the first frame below the logging functions, or undefined when none is left. */
export function callerFrame(stack: string | undefined, path: ReadonlySet<string>): string | undefined {
  if (!stack) return undefined;
  const frames = stack
    .split("\n")
    .map((l) => parseFrame(l.trim()))
    .filter((f): f is Frame => f !== undefined && f.where !== "[native code]" && f.where !== "native");
  let i = 0;
  while (i < frames.length && onLogPath(frames[i].name, path)) i++;
  const frame = frames[i];
  return frame ? `${frame.name}@${frame.where}` : undefined;
}

function send(level: LogLevel, message: string): Promise<void> {
  const location = callerFrame(new Error().stack, logPath);
  // An unknown caller is left out rather than sent as undefined, which the bridge refuses.
  return invoke<void>("plugin:log|log", location === undefined ? { level, message } : { level, message, location });
}

export function info(message: string): Promise<void> {
  return send(LogLevel.Info, message);
}

export function error(message: string): Promise<void> {
  return send(LogLevel.Error, message);
}

registerLogWrapper(send, info, error);
