// @vitest-environment jsdom
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { BrowserRouter, MemoryRouter, useLocation, useNavigationType } from "react-router";
import { TooltipProvider } from "@/ui/tooltip";
import { SettingsContext, type SettingsContextValue } from "@/db/SettingsProvider";
import { DEFAULT_SETTINGS } from "@/db/settings";

// The hosted service cannot run here: the SDK's two hooks are replaced by a settable state.
type AuthState = { isLoaded: boolean; isSignedIn: boolean; orgRole: string | null; signOut: ReturnType<typeof vi.fn> };
const sdk = vi.hoisted(() => ({
  auth: {} as AuthState,
  user: null as unknown,
}));
vi.mock("@clerk/react", () => ({
  useAuth: () => sdk.auth,
  useUser: () => ({ user: sdk.user, isLoaded: true, isSignedIn: sdk.user !== null }),
  useClerk: () => ({ signOut: sdk.auth.signOut }),
}));

// The sign-in card drives the sign-in flow, which these tests do not exercise.
vi.mock("@/auth/SignInCard", () => ({ SignInCard: () => <form aria-label="Sign in" /> }));

// The screens have suites of their own; here each stands as its heading, so the frame and routes are tested alone.
vi.mock("@/progress/Dashboard", () => ({ Dashboard: () => <h1>Dashboard</h1> }));
vi.mock("@/progress/ProgressPage", () => ({ ProgressPage: () => <h1>Progress</h1> }));
vi.mock("@/progress/SessionDetailPage", () => ({ SessionDetailPage: () => <h1>Session</h1> }));

import { AppRoutes } from "./AppRoutes";

beforeAll(() => {
  // jsdom has no layout; the Radix primitives only need the observer to exist.
  globalThis.ResizeObserver ??= class {
    observe() {}
    unobserve() {}
    disconnect() {}
  } as unknown as typeof ResizeObserver;
});

beforeEach(() => {
  sdk.auth = { isLoaded: true, isSignedIn: true, orgRole: null, signOut: vi.fn(() => Promise.resolve()) };
  sdk.user = { firstName: "Mary Ann", username: "mann", emailAddresses: [{ emailAddress: "mary@veska.example" }] };
});

afterEach(() => vi.restoreAllMocks());

function LocationProbe() {
  const location = useLocation();
  const type = useNavigationType();
  return <output data-testid="probe" data-path={location.pathname} data-key={location.key} data-type={type} />;
}

// Screens that read settings get the defaults; these tests are about the routes and the frame.
const settingsValue: SettingsContextValue = {
  settings: { ...DEFAULT_SETTINGS },
  loading: false,
  settingError: null,
  setSetting: () => Promise.resolve(),
  reloadSettings: () => Promise.resolve(),
  resetToDefaults: () => Promise.resolve(),
};

function renderAt(path: string) {
  return render(
    <MemoryRouter initialEntries={[path]}>
      <SettingsContext.Provider value={settingsValue}>
        <TooltipProvider>
          <AppRoutes />
          <LocationProbe />
        </TooltipProvider>
      </SettingsContext.Provider>
    </MemoryRouter>,
  );
}

function probe() {
  const element = screen.getByTestId("probe");
  return { path: element.dataset.path, key: element.dataset.key, type: element.dataset.type };
}

function sidebar(): HTMLElement {
  return screen.getByRole("complementary");
}

function navTitles(): string[] {
  return within(screen.getByRole("navigation"))
    .getAllByRole("button")
    .map((button) => button.getAttribute("aria-label") ?? button.textContent ?? "");
}

function activeTitles(): string[] {
  return within(screen.getByRole("navigation"))
    .queryAllByRole("button", { current: "page" })
    .map((button) => button.getAttribute("aria-label") ?? button.textContent ?? "");
}

describe("routes", () => {
  it.each([
    ["/", "Dashboard", ["Dashboard"]],
    ["/progress/session/12", "Session", ["Progress"]],
    ["/Progress", "Progress", []],
    ["/settings/", "Settings", ["Settings"]],
    ["/structure", "Structure", []],
    ["/privacy", "Privacy Policy", []],
  ])("%s shows the %s screen inside the frame with %j active", (path, heading, active) => {
    renderAt(path);
    expect(screen.getByRole("heading", { level: 1, name: heading })).toBeTruthy();
    expect(sidebar()).toBeTruthy();
    expect(activeTitles()).toEqual(active);
  });

  it("sends an unknown address to / by replacing the history entry", () => {
    renderAt("/nowhere");
    expect(probe()).toMatchObject({ path: "/", type: "REPLACE" });
    expect(screen.getByRole("heading", { level: 1, name: "Dashboard" })).toBeTruthy();
  });

  it("shows the sign-in page without the frame", () => {
    sdk.auth.isSignedIn = false;
    sdk.user = null;
    renderAt("/sign-in");
    expect(screen.getByRole("form", { name: "Sign in" })).toBeTruthy();
    expect(screen.queryByRole("complementary")).toBeNull();
  });

  it("takes a signed-out user from an unknown address to /sign-in without adding history entries", () => {
    sdk.auth.isSignedIn = false;
    sdk.user = null;
    window.history.replaceState(null, "", "/nowhere");
    const length = window.history.length;
    render(
      <BrowserRouter>
        <TooltipProvider>
          <AppRoutes />
        </TooltipProvider>
      </BrowserRouter>,
    );
    expect(window.location.pathname).toBe("/sign-in");
    expect(window.history.length).toBe(length);
    expect(screen.getByRole("form", { name: "Sign in" })).toBeTruthy();
  });
});

describe("AppLayout", () => {
  it.each([
    ["org:admin", ["Dashboard", "Listening", "Flash", "Progress", "Updates", "Admin", "Settings"]],
    ["org:member", ["Dashboard", "Listening", "Flash", "Progress", "Updates", "Settings"]],
    ["ORG:ADMIN", ["Dashboard", "Listening", "Flash", "Progress", "Updates", "Settings"]],
    [null, ["Dashboard", "Listening", "Flash", "Progress", "Updates", "Settings"]],
  ])("role %j lists %j", (role, titles) => {
    sdk.auth.orgRole = role;
    renderAt("/");
    expect(navTitles()).toEqual(titles);
    expect(within(sidebar()).getByText("Practice")).toBeTruthy();
    expect(within(sidebar()).getByText("More")).toBeTruthy();
  });

  it("follows a role change on the next render", () => {
    const view = renderAt("/");
    expect(navTitles()).not.toContain("Admin");
    sdk.auth = { ...sdk.auth, orgRole: "org:admin" };
    view.rerender(
      <MemoryRouter initialEntries={["/"]}>
        <TooltipProvider>
          <AppRoutes />
          <LocationProbe />
        </TooltipProvider>
      </MemoryRouter>,
    );
    expect(navTitles()).toContain("Admin");
  });

  it("navigates with a new history entry, also to the address already shown", async () => {
    const user = userEvent.setup();
    renderAt("/listening");
    const before = probe();
    await user.click(screen.getByRole("button", { name: "Listening" }));
    const after = probe();
    expect(after).toMatchObject({ path: "/listening", type: "PUSH" });
    expect(after.key).not.toBe(before.key);
    expect(screen.getByRole("heading", { level: 1, name: "Listening Practice" })).toBeTruthy();

    await user.click(screen.getByRole("button", { name: "Progress" }));
    expect(probe()).toMatchObject({ path: "/progress", type: "PUSH" });
    expect(activeTitles()).toEqual(["Progress"]);
  });

  it("collapses to icons with tooltips and the logo, keeps that across screens, and expands again", async () => {
    const user = userEvent.setup();
    renderAt("/");
    await user.click(screen.getByRole("button", { name: "Collapse sidebar" }));

    expect(within(sidebar()).queryByText("Practice")).toBeNull();
    expect(within(sidebar()).queryByText("More")).toBeNull();
    expect(within(sidebar()).queryByText("Quorivo")).toBeNull();
    expect(within(screen.getByRole("navigation")).queryByText("Flash")).toBeNull();
    const logo = screen.getByRole("img", { name: "Quorivo VESKA" });
    expect(logo.getAttribute("src")).toBe("/images/icon.png");
    expect(sidebar().className).toContain("w-[68px]");

    await user.hover(screen.getByRole("button", { name: "Flash" }));
    expect((await screen.findByRole("tooltip", {}, { timeout: 5000 })).textContent).toBe("Flash");
    await user.unhover(screen.getByRole("button", { name: "Flash" }));

    await user.click(screen.getByRole("button", { name: "Flash" }));
    expect(probe().path).toBe("/flash");
    expect(screen.getByRole("button", { name: "Expand sidebar" })).toBeTruthy();

    await user.click(screen.getByRole("button", { name: "Expand sidebar" }));
    expect(sidebar().className).toContain("w-[240px]");
    expect(within(sidebar()).getByText("Practice")).toBeTruthy();
    expect(within(screen.getByRole("navigation")).getByText("Flash")).toBeTruthy();
  });
});

describe("UserMenu", () => {
  it("shows initials, name and e-mail, and signs out from the menu", async () => {
    const user = userEvent.setup();
    renderAt("/");
    const trigger = screen.getByRole("button", { name: /Mary Ann/ });
    expect(trigger.textContent).toContain("MA");
    expect(trigger.textContent).toContain("mary@veska.example");
    expect(screen.queryByRole("menu")).toBeNull();

    await user.click(trigger);
    const menu = screen.getByRole("menu");
    expect(within(menu).getByText("Mary Ann")).toBeTruthy();
    expect(within(menu).getByText("mary@veska.example")).toBeTruthy();

    await user.click(within(menu).getByRole("menuitem", { name: "Sign Out" }));
    expect(screen.queryByRole("menu")).toBeNull();
    expect(sdk.auth.signOut).toHaveBeenCalledTimes(1);
    expect(sdk.auth.signOut).toHaveBeenCalledWith();
  });

  it("closes on a click outside without signing out", async () => {
    const user = userEvent.setup();
    renderAt("/");
    await user.click(screen.getByRole("button", { name: /Mary Ann/ }));
    await user.click(screen.getByTestId("user-menu-backdrop"));
    expect(screen.queryByRole("menu")).toBeNull();
    expect(sdk.auth.signOut).not.toHaveBeenCalled();
  });

  it("shows User and no e-mail line for a missing user", () => {
    sdk.user = null;
    renderAt("/");
    const trigger = screen.getByRole("button", { name: /User/ });
    expect(trigger.textContent).toBe("UUser");
  });

  it("never shows the menu while collapsed, nor arms it for later", async () => {
    const user = userEvent.setup();
    renderAt("/");
    await user.click(screen.getByRole("button", { name: "Collapse sidebar" }));
    const avatar = screen.getByRole("button", { name: "Mary Ann" });
    expect(avatar.textContent).toBe("MA");
    await user.click(avatar);
    expect(screen.queryByRole("menu")).toBeNull();
    await user.click(screen.getByRole("button", { name: "Expand sidebar" }));
    expect(screen.queryByRole("menu")).toBeNull();
  });
});
