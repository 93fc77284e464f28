import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { deferred } from "@/test/deferred";
import { withTimeout } from "./with-timeout";

type Outcome = { state: "pending" } | { state: "fulfilled"; value: unknown } | { state: "rejected"; reason: unknown };

function track(promise: Promise<unknown>): { current: Outcome } {
  const outcome: { current: Outcome } = { current: { state: "pending" } };
  promise.then(
    (value) => (outcome.current = { state: "fulfilled", value }),
    (reason: unknown) => (outcome.current = { state: "rejected", reason }),
  );
  return outcome;
}

describe("withTimeout", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it.each([
    [30_000, "Clerk initialization timed out after 30 seconds"],
    [1_500, "Clerk initialization timed out after 1.5 seconds"],
    [250, "Clerk initialization timed out after 0.25 seconds"],
  ])("rejects after %i ms with the worded message", async (ms, message) => {
    const outcome = track(withTimeout(new Promise(() => {}), ms));
    await vi.advanceTimersByTimeAsync(ms - 1);
    expect(outcome.current.state).toBe("pending");
    await vi.advanceTimersByTimeAsync(1);
    expect(outcome.current.state).toBe("rejected");
    const reason = (outcome.current as { reason: unknown }).reason;
    expect(reason).toBeInstanceOf(Error);
    expect((reason as Error).name).toBe("Error");
    expect((reason as Error).message).toBe(message);
  });

  it("fulfils with the value when the promise wins, and clears its timer", async () => {
    const inner = deferred<string>();
    const outcome = track(withTimeout(inner.promise, 30_000));
    inner.resolve("client");
    await vi.advanceTimersByTimeAsync(0);
    expect(outcome.current).toEqual({ state: "fulfilled", value: "client" });
    expect(vi.getTimerCount()).toBe(0);
  });

  it("rejects with the promise's own reason, unchanged, and clears its timer", async () => {
    const inner = deferred<string>();
    const outcome = track(withTimeout(inner.promise, 30_000));
    inner.reject("initialize refused");
    await vi.advanceTimersByTimeAsync(0);
    expect(outcome.current).toEqual({ state: "rejected", reason: "initialize refused" });
    expect(vi.getTimerCount()).toBe(0);
  });

  it("ignores a fulfilment after the time-out", async () => {
    const inner = deferred<string>();
    const outcome = track(withTimeout(inner.promise, 1_500));
    await vi.advanceTimersByTimeAsync(1_500);
    inner.resolve("late");
    await vi.advanceTimersByTimeAsync(10_000);
    expect(outcome.current.state).toBe("rejected");
    expect((outcome.current as { reason: Error }).reason.message).toBe("Clerk initialization timed out after 1.5 seconds");
  });
});
