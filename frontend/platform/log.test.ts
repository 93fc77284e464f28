import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { callerFrame, info } from "./log";
import { removeStub, stubTransport } from "./test/bridge";

const postMessage = vi.fn();

beforeEach(() => {
  postMessage.mockResolvedValue("null");
  stubTransport(postMessage);
});

afterEach(() => {
  removeStub();
  postMessage.mockReset();
});

function sentLocation(): unknown {
  expect(postMessage).toHaveBeenCalledTimes(1);
  return (JSON.parse(postMessage.mock.calls[0][0] as string) as { args: { location?: unknown } }).args.location;
}

describe("the location sent with a line", () => {
  it("names the function that called info", async () => {
    async function reportsDirectly() {
      await info("line");
    }
    await reportsDirectly();
    expect(sentLocation()).toMatch(/^reportsDirectly@.*log\.test\.ts:\d+:\d+$/);
  });
});

describe("callerFrame", () => {
  const path = new Set(["send", "info", "error", "writeNativeLog"]);
  const url = "quorivo://localhost/assets/index-Ab12.js";
  it.each([
    // WebKit drops the frame of a tail call: info's frame is missing here.
    ["WebKit, tail call dropped", `send@${url}:212:100\nwriteNativeLog@${url}:212:320\nbootstrap@${url}:215:1767\nmodule code@${url}:216:1`, `bootstrap@${url}:215:1767`],
    ["WebKit, every frame kept", `send@${url}:1:1\ninfo@${url}:1:2\nwriteNativeLog@${url}:1:3\ncomponentDidCatch@${url}:215:316`, `componentDidCatch@${url}:215:316`],
    ["WebKit, anonymous caller", `send@${url}:1:1\ninfo@${url}:1:2\n@${url}:9:9\nmap@[native code]`, `@${url}:9:9`],
    ["WebKit, caller's frame dropped too", `send@${url}:1:1\nwriteNativeLog@${url}:1:3`, undefined],
    ["V8", `Error\n    at send (${url}:1:1)\n    at info (${url}:1:2)\n    at writeNativeLog (${url}:1:3)\n    at async bootstrap (${url}:4:4)`, `bootstrap@${url}:4:4`],
    ["V8, method call and anonymous caller", `Error\n    at send (${url}:1:1)\n    at Object.info (${url}:1:2)\n    at ${url}:9:9`, `@${url}:9:9`],
  ])("%s", (_name, stack, expected) => {
    expect(callerFrame(stack, path)).toBe(expected);
  });

  it("gives nothing for a missing stack", () => {
    expect(callerFrame(undefined, path)).toBeUndefined();
  });
});
