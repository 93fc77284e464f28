import { afterEach, expect, it, vi } from "vitest";
import { hostTransport } from "./transport";

afterEach(() => {
  vi.unstubAllGlobals();
});

it("posts through the webview's script message handler, and finds none outside the application", async () => {
  expect(hostTransport()).toBeNull();
  vi.stubGlobal("window", {});
  expect(hostTransport()).toBeNull();

  const handler = { sent: [] as string[], postMessage: vi.fn() };
  handler.postMessage.mockImplementation(function (this: typeof handler, message: string) {
    this.sent.push(message);
    return Promise.resolve('"answer"');
  });
  vi.stubGlobal("window", { webkit: { messageHandlers: { quorivo: handler } } });
  await expect(hostTransport()!('{"cmd":"c","args":{}}')).resolves.toBe('"answer"');
  // Called on the handler itself, as WebKit requires.
  expect(handler.sent).toEqual(['{"cmd":"c","args":{}}']);
});
