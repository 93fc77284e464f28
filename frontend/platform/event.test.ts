// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { emit, listen } from "./event";
import { removeStub, stubHost } from "./test/bridge";

type EventArgs = { event: string; handler: number; eventId: number; payload?: unknown };

// A stand-in host that keeps listeners and delivers emits the way the shell does.
function installFakeHost() {
  const listeners = new Map<number, { event: string; handler: number }>();
  let nextId = 1;
  const answer = vi.fn((cmd: string, raw: Record<string, unknown>) => {
    const args = raw as EventArgs;
    if (cmd === "plugin:event|listen") {
      listeners.set(nextId, { event: args.event, handler: args.handler });
      return nextId++;
    }
    if (cmd === "plugin:event|unlisten") {
      listeners.delete(args.eventId);
      return null;
    }
    if (cmd === "plugin:event|emit") {
      for (const [id, l] of listeners) {
        if (l.event === args.event) window.__quorivoEvent?.(l.handler, { event: args.event, id, payload: args.payload });
      }
      return null;
    }
    throw `Command ${cmd} not allowed by ACL`;
  });
  stubHost(answer);
  return answer;
}

describe("events", () => {
  afterEach(() => {
    removeStub();
  });

  it("delivers emitted events to listeners of that event until they stop listening", async () => {
    installFakeHost();
    const got: unknown[] = [];
    const other: unknown[] = [];
    const stop = await listen<number>("tick", (e) => got.push(e.payload));
    await listen("other", (e) => other.push(e.payload));
    await emit("tick", 1);
    await emit("tick", 2);
    await stop();
    await emit("tick", 3);
    expect(got).toEqual([1, 2]);
    expect(other).toEqual([]);
  });

  it("forgets the handler when the host refuses to listen", async () => {
    const answer = installFakeHost();
    answer.mockImplementationOnce(() => {
      throw "Command plugin:event|listen not allowed by ACL";
    });
    await expect(listen("x", () => undefined)).rejects.toBe("Command plugin:event|listen not allowed by ACL");
  });
});
