// @vitest-environment jsdom
import { act, fireEvent, render, screen } from "@testing-library/react";
import { createMemoryRouter, RouterProvider } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeAuth, type FakeAuthSdk } from "./test/fakeAuthSdk";
import { RequireAuth } from "./RequireAuth";
import { SessionLoadingScreen } from "./SessionLoadingScreen";
import { isAdmin } from "./roles";
import { reloadApp } from "./reload";

vi.mock("@clerk/react", async () => (await import("./test/fakeAuthSdk")).fakeClerkReact);
vi.mock("./reload", () => ({ reloadApp: vi.fn() }));

let sdk: FakeAuthSdk;

beforeEach(() => {
  sdk = installFakeAuth([{ username: "student", password: "p", code: "1" }]);
});

afterEach(() => {
  vi.useRealTimers();
  vi.clearAllMocks();
});

function renderGuarded() {
  const router = createMemoryRouter(
    [
      { path: "/", element: <p>Start screen</p> },
      { path: "/sign-in", element: <p>Sign-in screen</p> },
      {
        path: "/progress",
        element: (
          <RequireAuth>
            <p>Progress screen</p>
          </RequireAuth>
        ),
      },
    ],
    { initialEntries: ["/", "/progress"], initialIndex: 1 },
  );
  render(<RouterProvider router={router} />);
  return router;
}

describe("RequireAuth", () => {
  it("shows the loading screen while the SDK loads", () => {
    sdk.loaded = false;
    renderGuarded();
    expect(screen.getByText("Loading your session...")).toBeTruthy();
    expect(screen.queryByText("Progress screen")).toBeNull();
  });

  it("sends a signed-out user to the sign-in page without keeping the guarded address", async () => {
    const router = renderGuarded();
    expect(screen.getByText("Sign-in screen")).toBeTruthy();
    expect(router.state.historyAction).toBe("REPLACE");
    await act(() => router.navigate(-1));
    expect(screen.getByText("Start screen")).toBeTruthy();
  });

  it("counts a session waiting for a task as signed out", () => {
    sdk.session = { id: "sess_1", username: "student", currentTask: { key: "choose-organization" } };
    renderGuarded();
    expect(screen.getByText("Sign-in screen")).toBeTruthy();
  });

  it("shows the guarded page to a signed-in user and leaves when the user signs out", async () => {
    sdk.session = { id: "sess_1", username: "student" };
    renderGuarded();
    expect(screen.getByText("Progress screen")).toBeTruthy();
    await act(() => sdk.clerk.signOut());
    expect(screen.getByText("Sign-in screen")).toBeTruthy();
  });
});

describe("SessionLoadingScreen", () => {
  it("offers a reload from 5000 ms on, not before", () => {
    vi.useFakeTimers();
    render(<SessionLoadingScreen />);
    act(() => vi.advanceTimersByTime(4999));
    expect(screen.queryByText("Taking too long? Your session may be stale.")).toBeNull();
    expect(screen.queryByRole("button", { name: "Reload App" })).toBeNull();
    act(() => vi.advanceTimersByTime(1));
    expect(screen.getByText("Taking too long? Your session may be stale.")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Reload App" }));
    expect(reloadApp).toHaveBeenCalledTimes(1);
  });

  it("starts from zero at each mount", () => {
    vi.useFakeTimers();
    const first = render(<SessionLoadingScreen />);
    act(() => vi.advanceTimersByTime(4000));
    first.unmount();
    render(<SessionLoadingScreen />);
    act(() => vi.advanceTimersByTime(4000));
    expect(screen.queryByText("Taking too long? Your session may be stale.")).toBeNull();
    act(() => vi.advanceTimersByTime(1000));
    expect(screen.getByText("Taking too long? Your session may be stale.")).toBeTruthy();
  });
});

describe("isAdmin", () => {
  it.each<[string | null | undefined, boolean]>([
    ["org:admin", true],
    ["org:member", false],
    ["ORG:ADMIN", false],
    ["Org:Admin", false],
    [" org:admin", false],
    ["admin", false],
    ["", false],
    [null, false],
    [undefined, false],
  ])("%s gives %s", (role, expected) => {
    expect(isAdmin(role)).toBe(expected);
  });
});
