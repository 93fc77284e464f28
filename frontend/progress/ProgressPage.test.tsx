// @vitest-environment jsdom
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { MemoryRouter, Route, Routes, useLocation } from "react-router";
import { getDatabase } from "@/db/database";
import { CREATE_PRACTICE_TABLES } from "@/db/database";
import { getSession } from "@/db/sessions";
import { stubStorage } from "@/db/test-support";
import { TooltipProvider } from "@/ui/tooltip";
import { ProgressPage } from "./ProgressPage";
import { daysAgo, insertRow, plain, result, save } from "./test-sessions";

// The machine is shared and often busy: waits end as soon as the page shows what they expect, so bound them loosely.
vi.setConfig({ testTimeout: 60_000 });

beforeAll(() => {
  stubStorage();
  globalThis.ResizeObserver ??= class {
    observe() {}
    unobserve() {}
    disconnect() {}
  } as unknown as typeof ResizeObserver;
});

beforeEach(async () => {
  const db = await getDatabase();
  await db.execAsync("DELETE FROM practice_answers");
  await db.execAsync("DELETE FROM practice_sessions");
});

afterEach(() => vi.restoreAllMocks());

function Where() {
  return <output data-testid="where">{useLocation().pathname}</output>;
}

function renderPage() {
  const user = userEvent.setup();
  render(
    <TooltipProvider>
      <MemoryRouter initialEntries={["/progress"]}>
        <Routes>
          <Route path="/progress" element={<ProgressPage />} />
          <Route path="*" element={<Where />} />
        </Routes>
      </MemoryRouter>
    </TooltipProvider>,
  );
  return user;
}

/** The headline tiles as label: value. */
function headline(): Record<string, string> {
  return Object.fromEntries(
    screen.getAllByTestId("progress-stat").map((tile) => [tile.querySelector("p")!.textContent, tile.querySelector("span")!.textContent]),
  );
}

function typeBoxes(): string[] {
  return screen.getAllByTestId("type-box").map((box) => box.textContent ?? "");
}

function rows(): HTMLElement[] {
  return screen.queryAllByTestId("session-row");
}

function bars(): string[] {
  return screen.queryAllByTestId("activity-bar").map((b) => b.style.height);
}

const emptyState = () => screen.queryByText("Start a session");
const errorCard = () => screen.queryByText("Unable to load progress");

describe("ProgressPage", () => {
  it("shows the empty figures until the first load, then the empty state over 30 stubs", async () => {
    renderPage();
    expect(headline()).toEqual({ Streak: "0d", Accuracy: "0%", Answered: "0", Sessions: "0" });
    expect(typeBoxes()).toEqual(["Listening0%0 answered · 0 sessions", "Flash0%0 answered · 0 sessions"]);
    expect(bars()).toEqual([]);
    expect(screen.getByText("No sessions yet")).toBeTruthy();
    expect(emptyState()).toBeNull();

    await screen.findByText("Start a session");
    expect(screen.getByText("Your stats will appear after your first saved practice session.")).toBeTruthy();
    expect(bars()).toEqual(Array(30).fill("2%"));
    expect(headline()).toEqual({ Streak: "0d", Accuracy: "0%", Answered: "0", Sessions: "0" });
    expect(screen.getByText("No sessions yet")).toBeTruthy();
  });

  it.each([
    ["Listening", "/listening"],
    ["Flash", "/flash"],
  ])("the empty state's %s button goes to %s", async (name, path) => {
    const user = renderPage();
    await screen.findByText("Start a session");
    await user.click(screen.getByRole("button", { name }));
    expect(screen.getByTestId("where").textContent).toBe(path);
  });

  it("follows the range: sessions older than 7 days leave 7D empty and show under 30D and All", async () => {
    await insertRow({ finishedAt: daysAgo(10), answered: 6, correct: 3 });
    await insertRow({ finishedAt: daysAgo(45), type: "Flash", answered: 4, correct: 4 });
    const user = renderPage();
    await waitFor(() => expect(headline().Sessions).toBe("1"));
    expect(emptyState()).toBeNull();
    expect(bars()).toHaveLength(30);

    await user.click(screen.getByRole("tab", { name: "7D" }));
    await screen.findByText("Start a session");
    expect(headline()).toEqual({ Streak: "0d", Accuracy: "0%", Answered: "0", Sessions: "0" });
    expect(screen.getByText("No sessions yet")).toBeTruthy();
    expect(bars()).toHaveLength(7);

    await user.click(screen.getByRole("tab", { name: "All" }));
    await waitFor(() => expect(headline().Sessions).toBe("2"));
    expect(emptyState()).toBeNull();
    expect(headline()).toEqual({ Streak: "0d", Accuracy: "70%", Answered: "10", Sessions: "2" });
    expect(typeBoxes()).toEqual(["Listening50%6 answered · 1 sessions", "Flash100%4 answered · 1 sessions"]);
    expect(rows()).toHaveLength(2);
    expect(screen.getByRole("tab", { name: "All" }).getAttribute("data-state")).toBe("active");
  });

  it("groups the headline counts but not the type boxes' counts", async () => {
    await insertRow({ finishedAt: daysAgo(0), type: "Flash", answered: 12_345, correct: 12_345 });
    renderPage();
    await waitFor(() => expect(headline().Answered).toBe("12,345"));
    expect(typeBoxes()[1]).toBe("Flash100%12345 answered · 1 sessions");
    expect(headline().Streak).toBe("1d");
  });

  it("shows a failed load with its text above the figures, and Try again loads again", async () => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => undefined);
    await insertRow({ finishedAt: daysAgo(1), answered: 5, settingsJson: "{damaged" });
    const user = renderPage();
    await screen.findByText("Unable to load progress");
    const card = screen.getByText("Unable to load progress").closest("[role=alert]") as HTMLElement;
    expect(within(card).getByText(/JSON/)).toBeTruthy();
    expect(logged).toHaveBeenCalledWith("Progress load error:", expect.stringContaining("JSON"), expect.any(SyntaxError));
    expect(emptyState()).toBeNull();

    await (await getDatabase()).execAsync("UPDATE practice_sessions SET settings_json = ?", [
      JSON.stringify({ mode: "Structured", level: "Construction", practiceType: "Listening", numQuestions: 2, speed: "Slow" }),
    ]);
    await user.click(within(card).getByRole("button", { name: "Try again" }));
    await waitFor(() => expect(errorCard()).toBeNull());
    await waitFor(() => expect(headline().Answered).toBe("5"));
    expect(rows()).toHaveLength(1);
  });

  it("lists a row's type, time, settings, accuracy and counts, and opens its review", async () => {
    const at = new Date(2024, 11, 14, 20, 5).getTime();
    const id = await save(at, {
      settings: {
        mode: "Custom",
        practiceType: "Flash",
        digits: 3,
        rows: [3],
        formula: "None",
        subtraction: false,
        numQuestions: 2,
        speed: "Fast",
      },
      results: [result([100, 200]), ...Array.from({ length: 7 }, () => result([1, 2], 4))],
      total: 10,
      endedEarly: true,
    });
    const user = renderPage();
    await screen.findByText("Start a session");
    await user.click(screen.getByRole("tab", { name: "All" }));
    await waitFor(() => expect(rows()).toHaveLength(1));
    const row = rows()[0];
    const open = within(row).getAllByRole("button")[0];
    expect(plain(open.textContent)).toBe("FlashEnded earlyDec 14, 8:05 PM · Custom · 3d · Fast13%1/8");
    await user.click(open);
    expect(screen.getByTestId("where").textContent).toBe(`/progress/session/${id}`);
  });

  it("shows 10 of 15 sessions; a delete refills the list to 10 and lowers the figures, without opening the review", async () => {
    const ids: number[] = [];
    for (let i = 0; i < 15; i++) ids.push(await save(daysAgo(0, 0) + i * 60_000, { results: [result([1, 2]), result([3, 4])] }));
    const user = renderPage();
    await waitFor(() => expect(rows()).toHaveLength(10));
    expect(headline()).toMatchObject({ Sessions: "15", Answered: "30" });

    const newest = ids[14];
    await user.click(within(rows()[0]).getByRole("button", { name: "Delete session" }));
    await waitFor(() => expect(headline().Sessions).toBe("14"));
    expect(headline().Answered).toBe("28");
    expect(rows()).toHaveLength(10);
    expect(screen.queryByTestId("where")).toBeNull();
    expect(await getSession(newest)).toBeNull();
    const left = await (await getDatabase()).getAllAsync("SELECT id FROM practice_answers WHERE session_id = ?", [newest]);
    expect(left).toEqual([]);
  });

  it("keeps the row and the figures after a failed delete and says why, until a delete succeeds", async () => {
    await save(daysAgo(0, 1));
    await save(daysAgo(0, 2));
    const user = renderPage();
    await waitFor(() => expect(rows()).toHaveLength(2));
    const db = await getDatabase();
    await db.execAsync("DROP TABLE practice_answers");
    try {
      await user.click(within(rows()[0]).getByRole("button", { name: "Delete session" }));
      const line = await screen.findByText(/^Could not delete the session: /);
      expect(line.textContent).toContain("no such table: practice_answers");
      expect(rows()).toHaveLength(2);
      expect(headline().Sessions).toBe("2");
    } finally {
      await db.execAsync(CREATE_PRACTICE_TABLES);
    }
    await user.click(within(rows()[0]).getByRole("button", { name: "Delete session" }));
    await waitFor(() => expect(rows()).toHaveLength(1));
    expect(screen.queryByText(/^Could not delete the session/)).toBeNull();
  });
});
