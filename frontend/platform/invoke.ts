// The page side of the command bridge; it reaches the host through ./transport alone.
// Wire format: the message is the JSON text of { cmd, args }; the answer is the command's answer as JSON
// text; a failure rejects with an Error whose message is the failure text as JSON text. Text both ways
// keeps object key order and every character (NUL included), which the webview's value passing does not.
// `invoke` parses the answer and hands a failure on as a plain string.
import { hostTransport } from "./transport";

// Deeper argument values are refused rather than sent; no command needs anything close.
export const MAX_ARGUMENT_DEPTH = 64;

function describe(value: unknown): string {
  if (value === undefined) return "undefined";
  if (typeof value === "function") return "a function";
  if (typeof value === "symbol") return "a symbol";
  if (typeof value === "bigint") return "a bigint";
  if (typeof value === "number") return String(value);
  const name = (value as object).constructor?.name;
  return name ? `an object of type ${name}` : "an object that is not plain";
}

// Why JSON would drop or change this value, or null when it travels unchanged.
function unsendable(value: unknown, path: string, depth: number, open: Set<object>): string | null {
  if (value === null || typeof value === "string" || typeof value === "boolean") return null;
  if (typeof value === "number") return Number.isFinite(value) ? null : `${path} is ${describe(value)}`;
  if (typeof value !== "object") return `${path} is ${describe(value)}`;
  if (depth > MAX_ARGUMENT_DEPTH) return `${path} is nested deeper than ${MAX_ARGUMENT_DEPTH} levels`;
  if (open.has(value)) return `${path} refers back to itself`;
  const isArray = Array.isArray(value);
  const proto = Object.getPrototypeOf(value);
  if (!isArray && proto !== Object.prototype && proto !== null) return `${path} is ${describe(value)}`;
  if (Object.getOwnPropertySymbols(value).length > 0) return `${path} has symbol keys`;
  open.add(value);
  try {
    if (isArray) {
      const list = value as unknown[];
      for (let i = 0; i < list.length; i++) {
        if (!(i in list)) return `${path}[${i}] is empty`;
        const why = unsendable(list[i], `${path}[${i}]`, depth + 1, open);
        if (why) return why;
      }
      return null;
    }
    for (const [key, item] of Object.entries(value)) {
      const why = unsendable(item, `${path}.${key}`, depth + 1, open);
      if (why) return why;
    }
    return null;
  } finally {
    open.delete(value);
  }
}

// The failure text out of a rejection: the host's JSON text, else the webview's own message as it stands.
function failureText(reason: unknown): string {
  const message = reason instanceof Error ? reason.message : String(reason);
  try {
    const parsed: unknown = JSON.parse(message);
    if (typeof parsed === "string") return parsed;
  } catch {
    // not the host's text
  }
  return message;
}

export async function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const transport = hostTransport();
  if (!transport) {
    throw `Command ${cmd} failed: no host bridge`;
  }
  const why = unsendable(args, "args", 0, new Set());
  if (why) {
    throw `Command ${cmd} failed: the arguments cannot be sent: ${why}`;
  }
  let answer: unknown;
  try {
    answer = await transport(JSON.stringify({ cmd, args }));
  } catch (reason) {
    throw failureText(reason);
  }
  if (typeof answer !== "string") {
    throw `Command ${cmd} failed: the host's answer is not JSON text`;
  }
  try {
    return JSON.parse(answer) as T;
  } catch {
    throw `Command ${cmd} failed: the host's answer is not JSON text`;
  }
}
