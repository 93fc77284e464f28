// @vitest-environment jsdom
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { MemoryRouter, Route, Routes, useLocation } from "react-router";
import { getDatabase } from "@/db/database";
import { resetSettings } from "@/db/settings";
import { SettingsProvider } from "@/db/SettingsProvider";
import { stubStorage } from "@/db/test-support";
import { Dashboard } from "./Dashboard";
import { daysAgo, insertRow } from "./test-sessions";

// The hosted sign-in service cannot run here: the signed-in user is a settable value.
const sdk = vi.hoisted(() => ({ user: null as { firstName: string | null } | null }));
vi.mock("@clerk/react", () => ({ useUser: () => ({ user: sdk.user, isLoaded: true, isSignedIn: true }) }));

// The machine is shared and often busy: waits end as soon as the page shows what they expect, so bound them loosely.
vi.setConfig({ testTimeout: 60_000 });

beforeAll(() => {
  stubStorage();
});

beforeEach(async () => {
  sdk.user = { firstName: "Mary" };
  const db = await getDatabase();
  await db.execAsync("DELETE FROM practice_answers");
  await db.execAsync("DELETE FROM practice_sessions");
  await db.execAsync("UPDATE user_settings SET value = 'true' WHERE key = 'onboarding_completed'");
});

afterEach(() => vi.restoreAllMocks());

function Where() {
  return <output data-testid="where">{useLocation().pathname}</output>;
}

function renderDashboard() {
  return render(
    <SettingsProvider>
      <MemoryRouter initialEntries={["/"]}>
        <Routes>
          <Route path="/" element={<Dashboard />} />
          <Route path="*" element={<Where />} />
        </Routes>
      </MemoryRouter>
    </SettingsProvider>,
  );
}

/** Each tile as [label, value, sub]. */
function tiles(): [string, string, string][] {
  return screen.getAllByTestId("dashboard-stat").map((tile) => {
    const [value] = Array.from(tile.querySelectorAll("span"), (s) => s.textContent ?? "");
    const [label, sub] = Array.from(tile.querySelectorAll("p"), (p) => p.textContent ?? "");
    return [label, value, sub];
  });
}

async function settledTiles() {
  await waitFor(() => expect(tiles()[0][1]).not.toBe("..."));
  return tiles();
}

async function storedOnboarding() {
  const db = await getDatabase();
  return (await db.getFirstAsync<{ value: string }>("SELECT value FROM user_settings WHERE key = 'onboarding_completed'"))
    ?.value;
}

describe("Dashboard tiles", () => {
  it('read "..." while the first load runs, with the empty figures\' subs', async () => {
    renderDashboard();
    expect(tiles()).toEqual([
      ["Streak", "...", "Start today"],
      ["Listening", "...", "No sessions"],
      ["Flash", "...", "No sessions"],
      ["Sessions", "...", "Total sessions"],
    ]);
    await settledTiles();
  });

  it.each([
    [
      "no sessions",
      [],
      [
        ["Streak", "0 days", "Start today"],
        ["Listening", "--", "No sessions"],
        ["Flash", "--", "No sessions"],
        ["Sessions", "0", "Total sessions"],
      ],
    ],
    [
      "one day of practice, numbers not grouped",
      [
        { finishedAt: daysAgo(0), answered: 1234, correct: 617 },
        { finishedAt: daysAgo(0, 9), type: "Flash", answered: 8, correct: 1 },
      ],
      [
        ["Streak", "1 day", "Keep going"],
        ["Listening", "50%", "1234 answered"],
        ["Flash", "13%", "8 answered"],
        ["Sessions", "2", "Total sessions"],
      ],
    ],
    [
      "twelve days in a row, today not yet",
      Array.from({ length: 12 }, (_, i) => ({ finishedAt: daysAgo(i + 1), type: "Flash" as const, answered: 3 })),
      [
        ["Streak", "12 days", "Keep going"],
        ["Listening", "--", "No sessions"],
        ["Flash", "100%", "36 answered"],
        ["Sessions", "12", "Total sessions"],
      ],
    ],
    [
      "Listening sessions ended before any answer",
      [
        { finishedAt: daysAgo(0), answered: 0 },
        { finishedAt: daysAgo(1), answered: 0 },
      ],
      [
        ["Streak", "0 days", "Start today"],
        ["Listening", "--", "No sessions"],
        ["Flash", "--", "No sessions"],
        ["Sessions", "2", "Total sessions"],
      ],
    ],
    [
      "only sessions older than 30 days: Sessions counts the last 30 days",
      [
        { finishedAt: daysAgo(31), answered: 5 },
        { finishedAt: daysAgo(400), type: "Flash", answered: 5 },
      ],
      [
        ["Streak", "0 days", "Start today"],
        ["Listening", "--", "No sessions"],
        ["Flash", "--", "No sessions"],
        ["Sessions", "0", "Total sessions"],
      ],
    ],
  ] as const)("%s", async (_, rows, expected) => {
    for (const row of rows) await insertRow(row);
    renderDashboard();
    expect(await settledTiles()).toEqual(expected);
  });

  it("keeps the held figures when the load fails, without an error text", async () => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => undefined);
    await insertRow({ finishedAt: daysAgo(0), answered: 4, settingsJson: "{damaged" });
    renderDashboard();
    await waitFor(() => expect(logged).toHaveBeenCalled());
    expect(tiles()).toEqual([
      ["Streak", "0 days", "Start today"],
      ["Listening", "--", "No sessions"],
      ["Flash", "--", "No sessions"],
      ["Sessions", "0", "Total sessions"],
    ]);
    expect(screen.queryByText(/Unable/)).toBeNull();
  });
});

describe("Dashboard", () => {
  it("greets by first name, or without one", async () => {
    const view = renderDashboard();
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Welcome back, Mary");
    await settledTiles();
    view.unmount();
    sdk.user = { firstName: null };
    renderDashboard();
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Welcome back");
    await settledTiles();
  });

  it.each([
    ["Listening Practice", "/listening"],
    ["Flash Practice", "/flash"],
    ["Structure", "/structure"],
    ["Updates & Social", "/updates"],
    ["View all", "/progress"],
  ])("%s goes to %s", async (name, path) => {
    const user = userEvent.setup();
    renderDashboard();
    await settledTiles();
    await user.click(screen.getByRole("button", { name: new RegExp(`^${name}`) }));
    expect(screen.getByTestId("where").textContent).toBe(path);
  });

  it("opens the onboarding once the settings say it is not completed; Skip keeps it away on the next visit", async () => {
    await (await getDatabase()).execAsync("UPDATE user_settings SET value = 'false' WHERE key = 'onboarding_completed'");
    const user = userEvent.setup();
    const view = renderDashboard();
    const dialog = await screen.findByRole("dialog");
    expect(within(dialog).getByRole("heading").textContent).toBe("Welcome to Quorivo VESKA!");
    await user.click(within(dialog).getByRole("button", { name: "Skip" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(await storedOnboarding()).toBe("true");
    view.unmount();

    renderDashboard();
    await settledTiles();
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("shows the onboarding again after all settings are reset", async () => {
    await resetSettings();
    renderDashboard();
    expect(await screen.findByRole("dialog")).toBeTruthy();
  });

  it("stays closed for this visit when recording completion fails, and opens again on the next", async () => {
    const db = await getDatabase();
    await db.execAsync("UPDATE user_settings SET value = 'false' WHERE key = 'onboarding_completed'");
    const user = userEvent.setup();
    const view = renderDashboard();
    const dialog = await screen.findByRole("dialog");
    // A read-only settings table: every save of the setting fails.
    await db.execAsync(
      "CREATE TRIGGER no_settings BEFORE UPDATE ON user_settings BEGIN SELECT RAISE(ABORT, 'read only'); END; CREATE TRIGGER no_settings_insert BEFORE INSERT ON user_settings BEGIN SELECT RAISE(ABORT, 'read only'); END;",
    );
    try {
      await user.click(within(dialog).getByRole("button", { name: "Skip" }));
      await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
      expect(await storedOnboarding()).toBe("false");
      await settledTiles();
      expect(screen.queryByRole("dialog")).toBeNull();
      view.unmount();
    } finally {
      await db.execAsync("DROP TRIGGER no_settings; DROP TRIGGER no_settings_insert;");
    }
    renderDashboard();
    expect(await screen.findByRole("dialog")).toBeTruthy();
  });
});
