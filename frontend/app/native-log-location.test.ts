// The host's log names the function that called writeNativeLog as the line's location, not the bridge.
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { writeNativeLog } from "./native-log";
import { removeStub, stubTransport } from "@/platform/test/bridge";

const postMessage = vi.fn();

beforeEach(() => {
  postMessage.mockResolvedValue("null");
  stubTransport(postMessage);
});

afterEach(() => {
  removeStub();
  postMessage.mockReset();
});

it("names the function that called writeNativeLog", async () => {
  function startsUp() {
    writeNativeLog("info", "[App] Bootstrap started");
    return 0;
  }
  startsUp();
  await vi.waitFor(() => expect(postMessage).toHaveBeenCalledTimes(1));
  const { cmd, args } = JSON.parse(postMessage.mock.calls[0][0] as string) as { cmd: string; args: { message: string; location?: string } };
  expect(cmd).toBe("plugin:log|log");
  expect(args.message).toBe("[App] Bootstrap started");
  expect(args.location).toMatch(/^startsUp@.*native-log-location\.test\.ts:\d+:\d+$/);
});
