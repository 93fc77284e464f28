import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { invoke, MAX_ARGUMENT_DEPTH } from "./invoke";
import { removeStub, stubTransport } from "./test/bridge";

const postMessage = vi.fn();

beforeEach(() => {
  stubTransport(postMessage);
});

afterEach(() => {
  removeStub();
  postMessage.mockReset();
});

function nested(levels: number): Record<string, unknown> {
  let v: Record<string, unknown> = {};
  for (let i = 0; i < levels; i++) v = { v };
  return v;
}

describe("arguments JSON would drop or change", () => {
  const cyclic: Record<string, unknown> = { a: 1 };
  cyclic.self = cyclic;
  class Point {
    x = 1;
  }
  const cases: [string, Record<string, unknown>, RegExp][] = [
    ["a function", { cb: () => 1 }, /args\.cb is a function/],
    ["undefined", { a: { b: undefined } }, /args\.a\.b is undefined/],
    ["a symbol", { s: Symbol("x") }, /args\.s is a symbol/],
    ["a bigint", { n: 1n }, /args\.n is a bigint/],
    ["NaN", { n: NaN }, /args\.n is NaN/],
    ["Infinity in a list", { l: [1, Infinity] }, /args\.l\[1\] is Infinity/],
    // eslint-disable-next-line no-sparse-arrays -- the hole is the case
    ["a hole in a list", { l: [1, , 3] }, /args\.l\[1\] is empty/],
    ["a Date", { d: new Date(0) }, /args\.d is an object of type Date/],
    ["a Map", { m: new Map() }, /args\.m is an object of type Map/],
    ["a class instance", { p: new Point() }, /args\.p is an object of type Point/],
    ["a byte array", { b: new Uint8Array(2) }, /args\.b is an object of type Uint8Array/],
    ["symbol keys", { o: { [Symbol("k")]: 1 } }, /args\.o has symbol keys/],
    ["a cycle", { c: cyclic }, /refers back to itself/],
    ["too deep a nesting", nested(MAX_ARGUMENT_DEPTH + 1), /nested deeper than/],
  ];
  it.each(cases)("%s is refused at once, without posting", async (_, args, text) => {
    const failure = await invoke("plugin:log|log", args).then(
      () => "resolved",
      (e: unknown) => e,
    );
    expect(typeof failure).toBe("string");
    expect(failure).toMatch(/^Command plugin:log\|log failed: the arguments cannot be sent: /);
    expect(failure).toMatch(text);
    expect(postMessage).not.toHaveBeenCalled();
  });

  it("lets plain values through as JSON text, shared (not cyclic) objects and the deepest allowed nesting too", async () => {
    postMessage.mockResolvedValue("null");
    const shared = { k: "v" };
    const args = { a: shared, b: [shared, null, true, -1.5, "x\u0000y"], deep: nested(MAX_ARGUMENT_DEPTH - 1), n: Object.create(null) };
    await invoke("cmd", args);
    expect(postMessage).toHaveBeenCalledTimes(1);
    expect(JSON.parse(postMessage.mock.calls[0][0])).toEqual({ cmd: "cmd", args });
  });
});

describe("answers and failures", () => {
  it("keeps the answer's key order and every character", async () => {
    postMessage.mockResolvedValue('{"status":200,"headers":{"z":"1","a":"2"},"body":"a\\u0000b"}');
    const answer = await invoke<{ headers: object; body: string }>("proxy_request");
    expect(Object.keys(answer)).toEqual(["status", "headers", "body"]);
    expect(Object.keys(answer.headers)).toEqual(["z", "a"]);
    expect(answer.body).toBe("a\u0000b");
  });

  it("hands on the host's failure text whole, NUL included, as a plain string", async () => {
    postMessage.mockRejectedValue(new Error(JSON.stringify("Invalid header value 'x\u0000y'")));
    await expect(invoke("proxy_request")).rejects.toBe("Invalid header value 'x\u0000y'");
  });

  it("hands on a rejection that is not the host's text as it stands", async () => {
    postMessage.mockRejectedValue(new Error("TypeError: Unable to serialize"));
    await expect(invoke("proxy_request")).rejects.toBe("TypeError: Unable to serialize");
  });

  it("fails at once without a host", async () => {
    removeStub();
    await expect(invoke("plugin:log|log", { message: "m" })).rejects.toBe("Command plugin:log|log failed: no host bridge");
  });

  it("fails with a text when the answer is not JSON text", async () => {
    for (const bad of [{ status: 200 }, "{not json"]) {
      postMessage.mockResolvedValueOnce(bad);
      await expect(invoke("proxy_request")).rejects.toBe("Command proxy_request failed: the host's answer is not JSON text");
    }
  });
});
