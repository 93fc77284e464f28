// Turns the SDK's sign-in errors into the one short sentence the sign-in screen shows.

export const NO_ACCOUNT_MESSAGE = "No account found. Contact your VESKA centre.";
const DEFAULT_AUTH_FALLBACK = "Authentication failed";

// The SDK reports a refused request under this code of its own; the service's codes sit in `errors`.
const SDK_GENERAL_CODES = new Set(["api_response_error"]);

interface ServiceError {
  code: string;
  longMessage: string;
  message: string;
}

function text(value: unknown): string {
  return typeof value === "string" ? value : "";
}

function asRecord(value: unknown): Record<string, unknown> | null {
  return typeof value === "object" && value !== null ? (value as Record<string, unknown>) : null;
}

/** The code and texts to judge: the error's own, or the first listed one when its own code is not the service's. */
function serviceError(error: unknown): ServiceError {
  const own = asRecord(error) ?? {};
  const ownCode = text(own.code);
  const result: ServiceError = {
    code: ownCode,
    longMessage: text(own.longMessage),
    message: text(own.message),
  };
  if (ownCode !== "" && !SDK_GENERAL_CODES.has(ownCode.toLowerCase())) return result;
  const list = Array.isArray(own.errors) ? own.errors : [];
  const first = asRecord(list[0]);
  if (!first) return result;
  return {
    code: text(first.code) || ownCode,
    longMessage: text(first.longMessage) || text(first.long_message) || result.longMessage,
    message: text(first.message) || result.message,
  };
}

// authErrorCode and authErrorText are the two readings mapAuthError is built from, exported under
// their documented names for code that needs one reading alone.
/** The error's service code in lower case; empty when it has none. */
export function authErrorCode(error: unknown): string {
  return serviceError(error).code.toLowerCase();
}

/** The error's long message, else its message, in lower case; empty when it has neither. */
export function authErrorText(error: unknown): string {
  const e = serviceError(error);
  return (e.longMessage || e.message).toLowerCase();
}

export function isSessionExistsError(error: unknown): boolean {
  if (error === null || error === undefined) return false;
  if (authErrorCode(error) === "session_exists") return true;
  const t = authErrorText(error);
  return t.includes("already signed in") || t.includes("session already exists");
}

const NO_ACCOUNT_CODES = new Set([
  "form_identifier_not_found",
  "form_identifier_invalid",
  "form_invalid_identifier",
  "form_param_format_invalid",
  "form_invalid_parameter_format",
]);
const WRONG_PASSWORD_CODES = new Set(["form_password_incorrect", "form_password_validation_failed"]);

export function mapAuthError(error: unknown, fallback: string = DEFAULT_AUTH_FALLBACK): string {
  if (error === null || error === undefined) return fallback;
  const code = authErrorCode(error);
  if (NO_ACCOUNT_CODES.has(code)) return NO_ACCOUNT_MESSAGE;
  if (WRONG_PASSWORD_CODES.has(code)) return "Incorrect password. Try again.";
  if (code.startsWith("form_invalid_username")) {
    return "That username is not valid. Contact your VESKA centre.";
  }
  const t = authErrorText(error);
  if (t.includes("identifier") && (t.includes("invalid") || t.includes("not found"))) {
    return NO_ACCOUNT_MESSAGE;
  }
  if (t.includes("couldn't find") || t.includes("could not find")) return NO_ACCOUNT_MESSAGE;
  const e = serviceError(error);
  return e.longMessage || e.message || fallback;
}
