import { describe, expect, it } from "vitest";
import { ClerkAPIResponseError } from "@clerk/react/errors";
import { isSessionExistsError, mapAuthError, NO_ACCOUNT_MESSAGE } from "./authErrors";

const WRONG_PASSWORD = "Incorrect password. Try again.";
const BAD_USERNAME = "That username is not valid. Contact your VESKA centre.";

// A refused request as the SDK reports it: its own general code, the service's errors listed inside.
function refused(code: string, longMessage: string, message = longMessage) {
  return new ClerkAPIResponseError(longMessage, {
    data: [{ code, message, long_message: longMessage }],
    status: 422,
  });
}

describe("mapAuthError", () => {
  it.each<[string, unknown, string]>([
    ["nothing", null, "Authentication failed"],
    ["undefined", undefined, "Authentication failed"],
    ["identifier not found", { code: "form_identifier_not_found", message: "x" }, NO_ACCOUNT_MESSAGE],
    ["identifier invalid", { code: "form_identifier_invalid", message: "x" }, NO_ACCOUNT_MESSAGE],
    ["invalid identifier", { code: "form_invalid_identifier", message: "x" }, NO_ACCOUNT_MESSAGE],
    ["param format", { code: "form_param_format_invalid", message: "x" }, NO_ACCOUNT_MESSAGE],
    ["parameter format", { code: "form_invalid_parameter_format", message: "x" }, NO_ACCOUNT_MESSAGE],
    ["wrong password", { code: "form_password_incorrect", message: "x" }, WRONG_PASSWORD],
    ["wrong password in capitals", { code: "FORM_PASSWORD_INCORRECT", message: "x" }, WRONG_PASSWORD],
    ["password validation", { code: "form_password_validation_failed", message: "x" }, WRONG_PASSWORD],
    ["invalid username", { code: "form_invalid_username", message: "x" }, BAD_USERNAME],
    ["invalid username with suffix", { code: "form_invalid_username_characters", message: "x" }, BAD_USERNAME],
    ["identifier text", { message: "Identifier is invalid." }, NO_ACCOUNT_MESSAGE],
    ["identifier not found text", { longMessage: "That IDENTIFIER was not found" }, NO_ACCOUNT_MESSAGE],
    ["identifier alone", { message: "identifier required" }, "identifier required"],
    ["couldn't find in any case", { longMessage: "COULDN'T FIND your account." }, NO_ACCOUNT_MESSAGE],
    ["could not find", { message: "We could not find that user" }, NO_ACCOUNT_MESSAGE],
    ["long message kept in its case", { code: "x", longMessage: "Too Many Requests", message: "m" }, "Too Many Requests"],
    ["message when no long message", { code: "x", message: "Plain Message" }, "Plain Message"],
    ["no code and no texts", {}, "Authentication failed"],
    ["code alone", { code: "unknown_code" }, "Authentication failed"],
    ["refused: wrong password", refused("form_password_incorrect", "Password is incorrect."), WRONG_PASSWORD],
    ["refused: unknown user", refused("form_identifier_not_found", "Nope."), NO_ACCOUNT_MESSAGE],
    ["refused: bad username", refused("form_invalid_username_length", "Too short."), BAD_USERNAME],
    ["refused: other code shows the service's long text", refused("form_code_incorrect", "Incorrect code", "Wrong"), "Incorrect code"],
    ["refused: short message when no long one", { code: "api_response_error", message: "outer", errors: [{ code: "too_many", message: "Slow down" }] }, "Slow down"],
    ["refused with an empty list", { code: "api_response_error", message: "Network trouble", errors: [] }, "Network trouble"],
    ["own service code wins over the list", { code: "form_password_incorrect", errors: [{ code: "form_identifier_not_found" }] }, WRONG_PASSWORD],
    ["no own code reads the list", { message: "outer", errors: [{ code: "form_identifier_not_found", message: "m" }] }, NO_ACCOUNT_MESSAGE],
  ])("%s", (_name, error, expected) => {
    expect(mapAuthError(error)).toBe(expected);
  });

  it("gives the fallback it is handed", () => {
    expect(mapAuthError(null, "Try later")).toBe("Try later");
    expect(mapAuthError({}, "Try later")).toBe("Try later");
  });
});

describe("isSessionExistsError", () => {
  it.each<[string, unknown, boolean]>([
    ["nothing", null, false],
    ["the code", { code: "session_exists", message: "x" }, true],
    ["the code in capitals", { code: "SESSION_EXISTS" }, true],
    ["already signed in", { message: "You're Already Signed In." }, true],
    ["session already exists", { longMessage: "A session already exists for this client" }, true],
    ["another code", { code: "form_password_incorrect", message: "Password is incorrect." }, false],
    ["refused with the code inside", refused("session_exists", "Session present."), true],
    ["refused with another code inside", refused("form_code_incorrect", "Incorrect code"), false],
  ])("%s", (_name, error, expected) => {
    expect(isSessionExistsError(error)).toBe(expected);
  });
});
