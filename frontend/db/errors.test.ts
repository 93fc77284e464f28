import { describe, expect, it } from "vitest";
import { causeText, storageError } from "./errors";

describe("storage errors", () => {
  const quota = new DOMException("The quota has been exceeded.", "QuotaExceededError");

  it.each<[string, unknown, string]>([
    ["a quota refusal", quota, "not enough disk space"],
    ["a quota refusal in a plain object, as a transaction's error", { name: "QuotaExceededError", message: "" }, "not enough disk space"],
    ["another browser error", new DOMException("Connection is closing.", "InvalidStateError"), "Connection is closing."],
    ["no error at all (an abort without one)", null, "IndexedDB transaction aborted"],
  ])("words %s as the cause", (_, value, expected) => {
    const error = storageError(value, "IndexedDB transaction aborted");
    expect(error.message).toBe(expected);
    expect(causeText(error)).toBe(expected);
  });

  it("keeps the browser's own quota error as the cause", () => {
    expect(storageError(quota, "x").cause).toBe(quota);
  });
});
