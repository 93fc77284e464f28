// @vitest-environment jsdom
import { act, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fetchAdminPosts, fetchPosts } from "./endpoints";
import { SessionGuard } from "./SessionGuard";
import { FakeHost } from "./test/fakeHost";

// The client object of the SDK as useClerk hands it out; a new sign-out function can be handed over.
const sdk = vi.hoisted(() => ({ client: { signOut: (() => Promise.resolve()) as () => Promise<void> } }));
vi.mock("@clerk/react", () => ({ useClerk: () => sdk.client }));

let host: FakeHost;
const warnings: unknown[] = [];

beforeEach(() => {
  host = new FakeHost();
  host.install();
  host.json("GET /admin/posts", { detail: "Token expired" }, 401).json("GET /posts", { detail: "Unauthorized" }, 401);
  warnings.length = 0;
  vi.spyOn(console, "log").mockImplementation(() => undefined);
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  vi.spyOn(console, "warn").mockImplementation((line: unknown) => void warnings.push(line));
});

afterEach(() => {
  host.uninstall();
  vi.restoreAllMocks();
});

const token = async () => "tok";

describe("SessionGuard", () => {
  // Runs first: the handler slot is empty until a guard mounts.
  it("lets a 401 before any guard mounted sign nobody out", async () => {
    await expect(fetchAdminPosts(token)).rejects.toMatchObject({ status: 401 });
    expect(warnings).not.toContain("[API] Session expired, triggering sign-out");
  });

  it("signs out on a 401 to an administration call, not on a public one", async () => {
    const signOut = vi.fn(() => Promise.resolve());
    sdk.client = { signOut };
    const { container } = render(<SessionGuard />);
    expect(container.innerHTML).toBe("");

    await expect(fetchPosts()).rejects.toMatchObject({ status: 401 });
    expect(signOut).not.toHaveBeenCalled();

    await expect(fetchAdminPosts(async () => null)).rejects.toMatchObject({ message: "Token expired (401)", status: 401 });
    expect(signOut).toHaveBeenCalledTimes(1);
    expect(warnings).toEqual([
      "[API] No auth token available",
      "[API] Session expired, triggering sign-out",
      "[SessionGuard] Signing out due to expired/invalid session",
    ]);
  });

  it("registers again when the SDK hands over a new sign-out function, and does not wait for it", async () => {
    const first = vi.fn(() => Promise.resolve());
    sdk.client = { signOut: first };
    const { rerender } = render(<SessionGuard />);
    let finish!: () => void;
    const second = vi.fn(() => new Promise<void>((resolve) => (finish = resolve)));
    sdk.client = { signOut: second };
    rerender(<SessionGuard />);

    await expect(fetchAdminPosts(token)).rejects.toMatchObject({ status: 401 });
    expect(first).not.toHaveBeenCalled();
    expect(second).toHaveBeenCalledTimes(1);
    await act(async () => finish());
  });
});
