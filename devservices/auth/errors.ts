// Error replies of the frontend API: { errors: [{ code, message, long_message, meta }] }.

export class ApiError extends Error {
  constructor(
    readonly status: number,
    readonly code: string,
    message: string,
    readonly longMessage: string,
    readonly paramName?: string,
  ) {
    super(message);
  }

  body(): Record<string, unknown> {
    return {
      errors: [
        {
          code: this.code,
          message: this.message,
          long_message: this.longMessage,
          meta: this.paramName ? { param_name: this.paramName } : {},
        },
      ],
      meta: {},
    };
  }
}

export const errors = {
  identifierNotFound: () =>
    new ApiError(422, "form_identifier_not_found", "Couldn't find your account.", "Couldn't find your account.", "identifier"),
  passwordIncorrect: () =>
    new ApiError(
      422,
      "form_password_incorrect",
      "Password is incorrect. Try again, or use another method.",
      "Password is incorrect. Try again, or use another method.",
      "password",
    ),
  codeIncorrect: () => new ApiError(422, "form_code_incorrect", "Incorrect code", "Incorrect code", "code"),
  codeExpired: () =>
    new ApiError(422, "verification_expired", "Verification expired", "This verification has expired. Request a new code.", "code"),
  sessionExists: () =>
    new ApiError(
      400,
      "session_exists",
      "Session already exists",
      "You're already signed in. You can only be signed into one account at a time.",
    ),
  paramMissing: (param: string) =>
    new ApiError(422, "form_param_missing", `Enter ${param.replace(/_/g, " ")}.`, `${param} must be included.`, param),
  strategyNotAllowed: (param = "strategy") =>
    new ApiError(
      422,
      "strategy_for_user_invalid",
      "Invalid verification strategy",
      "The verification strategy is not valid for this account.",
      param,
    ),
  notFound: (what = "resource") =>
    new ApiError(404, "resource_not_found", "Resource not found", `No ${what} was found with this id.`),
  signedOut: () => new ApiError(401, "signed_out", "Signed out", "You are signed out."),
  badRequest: (message: string) => new ApiError(400, "request_invalid", message, message),
  notAllowed: () => new ApiError(405, "request_method_invalid", "Method not allowed", "This endpoint does not answer this method."),
};
