// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { screen } from "@testing-library/react";

// Every native log line, in the order issued, as [level, message].
const nativeLog = vi.hoisted(() => {
  const lines: [string, string][] = [];
  return {
    lines,
    info: vi.fn((message: string) => {
      lines.push(["info", message]);
      return Promise.resolve();
    }),
    error: vi.fn((message: string) => {
      lines.push(["error", message]);
      return Promise.resolve();
    }),
  };
});
vi.mock("@/platform/log", () => ({ info: nativeLog.info, error: nativeLog.error, registerLogWrapper: () => {} }));

const auth = vi.hoisted(() => ({ initializeClerk: vi.fn() }));
vi.mock("@/platform/auth", () => auth);

import { bootstrap } from "./bootstrap";
import { deferred } from "@/test/deferred";

const WASM = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0]);
const fetchMock = vi.fn();

beforeEach(() => {
  // The tree is driven by bootstrap's own root, outside Testing Library's act().
  (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = false;
  nativeLog.lines.length = 0;
  fetchMock.mockReset();
  fetchMock.mockResolvedValue(new Response(WASM, { status: 200 }));
  vi.stubGlobal("fetch", fetchMock);
  vi.spyOn(console, "error").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
  delete window.__sqlWasmBinary;
  window.history.replaceState(null, "", "/");
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  auth.initializeClerk.mockReset();
  document.body.innerHTML = "";
});

// Yields real macrotasks (React's scheduler runs on them) until the check passes; it never touches the fake clock.
async function settleUntil(check: () => void): Promise<void> {
  for (let attempt = 0; ; attempt++) {
    try {
      check();
      return;
    } catch (error) {
      if (attempt >= 2000) throw error;
      await new Promise<void>((resolve) => setImmediate(resolve));
    }
  }
}

function mountPoint(): HTMLElement {
  const root = document.createElement("div");
  root.id = "root";
  document.body.appendChild(root);
  return root;
}

describe("bootstrap", () => {
  it("writes the start line, pre-loads the engine before starting authentication, then logs success", async () => {
    const wasm = deferred<Response>();
    fetchMock.mockReturnValueOnce(wasm.promise);
    const client = deferred<{ publishableKey: string }>();
    auth.initializeClerk.mockReturnValue(client.promise);

    // No root element: nothing renders, but both lines are still written.
    const done = bootstrap();
    expect(nativeLog.lines).toEqual([["info", "[App] Bootstrap started"]]);
    expect(fetchMock).toHaveBeenCalledWith("/sql-wasm.wasm");
    await Promise.resolve();
    expect(auth.initializeClerk).not.toHaveBeenCalled();

    wasm.resolve(new Response(WASM, { status: 200 }));
    await done;
    expect(auth.initializeClerk).toHaveBeenCalledTimes(1);
    expect(auth.initializeClerk).toHaveBeenCalledWith();
    expect(window.__sqlWasmBinary).toEqual(WASM);
    expect(document.body.childElementCount).toBe(0);

    client.resolve({ publishableKey: "pk_test_x" });
    await vi.waitFor(() => expect(nativeLog.lines).toHaveLength(2), { timeout: 5000 });
    expect(nativeLog.lines[1]).toEqual(["info", "[Clerk] Initialization succeeded"]);
  });

  it("on a failed start-up logs the failure before the render report and shows the error screen", async () => {
    mountPoint();
    const failure = new Error("initialize: keyring locked");
    auth.initializeClerk.mockRejectedValue(failure);

    await bootstrap();
    await screen.findByRole("heading", { name: "Quorivo could not start" }, { timeout: 5000 });

    const messages = nativeLog.lines.map(([, message]) => message);
    expect(nativeLog.lines[0]).toEqual(["info", "[App] Bootstrap started"]);
    expect(nativeLog.lines[1]).toEqual(["error", `[Clerk] Initialization failed\nError: initialize: keyring locked\n${failure.stack}`]);
    expect(nativeLog.lines[2][0]).toBe("error");
    expect(messages[2]).toMatch(/^\[App\] Render failed\nError: initialize: keyring locked\n[\s\S]*\nComponent stack:\n/);
    expect(messages).not.toContain("[Clerk] Initialization succeeded");
    expect(document.querySelector("pre")?.textContent).toBe("initialize: keyring locked");
  });

  it("shows the spinner, then after 30 seconds the time-out on the error screen; a late client changes nothing", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    mountPoint();
    const client = deferred<{ publishableKey: string }>();
    auth.initializeClerk.mockReturnValue(client.promise);

    await bootstrap();
    await settleUntil(() => expect(screen.getByRole("status", { name: "Loading" })).toBeTruthy());

    await vi.advanceTimersByTimeAsync(29_999);
    expect(nativeLog.lines).toEqual([["info", "[App] Bootstrap started"]]);
    expect(screen.getByRole("status", { name: "Loading" })).toBeTruthy();

    await vi.advanceTimersByTimeAsync(1);
    await settleUntil(() => expect(screen.getByRole("heading", { name: "Quorivo could not start" })).toBeTruthy());
    expect(nativeLog.lines[1][0]).toBe("error");
    expect(nativeLog.lines[1][1]).toMatch(/^\[Clerk\] Initialization failed\nError: Clerk initialization timed out after 30 seconds\n/);
    expect(nativeLog.lines[2][1]).toMatch(/^\[App\] Render failed\nError: Clerk initialization timed out after 30 seconds\n/);
    expect(document.querySelector("pre")?.textContent).toBe("Clerk initialization timed out after 30 seconds");

    const count = nativeLog.lines.length;
    client.resolve({ publishableKey: "pk_test_x" });
    await vi.advanceTimersByTimeAsync(1_000);
    expect(nativeLog.lines).toHaveLength(count);
    expect(screen.getByRole("heading", { name: "Quorivo could not start" })).toBeTruthy();
  });

  it("carries a rejected plain text into the failure line and leaves the detail empty", async () => {
    mountPoint();
    auth.initializeClerk.mockRejectedValue("Command initialize failed: no keyring");

    await bootstrap();
    await screen.findByRole("heading", { name: "Quorivo could not start" }, { timeout: 5000 });
    expect(nativeLog.lines[1]).toEqual(["error", "[Clerk] Initialization failed\nCommand initialize failed: no keyring"]);
    expect(document.querySelector("pre")?.textContent).toBe("");
  });

  it("treats a synchronous throw of the plugin as a failed start-up", async () => {
    auth.initializeClerk.mockImplementation(() => {
      throw new Error("no bridge");
    });
    await expect(bootstrap()).resolves.toBeUndefined();
    await vi.waitFor(() => expect(nativeLog.lines).toHaveLength(2), { timeout: 5000 });
    expect(nativeLog.lines[1][1]).toMatch(/^\[Clerk\] Initialization failed\nError: no bridge\n/);
  });
});

describe("preloadSqlWasm within bootstrap", () => {
  it("ignores an unsuccessful response without a warning", async () => {
    fetchMock.mockResolvedValue(new Response("missing", { status: 404 }));
    auth.initializeClerk.mockReturnValue(new Promise(() => {}));
    await bootstrap();
    expect(window.__sqlWasmBinary).toBeUndefined();
    expect(console.warn).not.toHaveBeenCalled();
    expect(auth.initializeClerk).toHaveBeenCalledTimes(1);
  });

  it("warns without the error when the fetch throws, and start-up continues", async () => {
    fetchMock.mockRejectedValue(new TypeError("Load failed"));
    auth.initializeClerk.mockReturnValue(new Promise(() => {}));
    await bootstrap();
    expect(window.__sqlWasmBinary).toBeUndefined();
    expect(console.warn).toHaveBeenCalledTimes(1);
    expect(console.warn).toHaveBeenCalledWith("[main] Could not pre-load sql.js WASM");
    expect(auth.initializeClerk).toHaveBeenCalledTimes(1);
  });
});
