// @vitest-environment jsdom
import { beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { render, screen } from "@testing-library/react";
import { MemoryRouter, Route, Routes } from "react-router";
import { getDatabase } from "@/db/database";
import { deleteSession } from "@/db/sessions";
import { stubStorage } from "@/db/test-support";
import { SessionDetailPage } from "./SessionDetailPage";
import { plain, result, save } from "./test-sessions";

// The machine is shared and often busy: waits end as soon as the page shows what they expect, so bound them loosely.
vi.setConfig({ testTimeout: 60_000 });

beforeAll(() => {
  stubStorage();
});

beforeEach(async () => {
  const db = await getDatabase();
  await db.execAsync("DELETE FROM practice_answers");
  await db.execAsync("DELETE FROM practice_sessions");
});

function renderReview(id: string | number) {
  render(
    <MemoryRouter initialEntries={[`/progress/session/${id}`]}>
      <Routes>
        <Route path="/progress/session/:id" element={<SessionDetailPage />} />
      </Routes>
    </MemoryRouter>,
  );
}

function tiles(): [string, string][] {
  return screen.getAllByTestId("review-stat").map((t) => {
    const [value, label] = Array.from(t.querySelectorAll("p"), (p) => p.textContent ?? "");
    return [label, value];
  });
}

/** Each answer box as its lines: heading and pill, numbers, the two answers. */
function answers(): string[][] {
  return screen.getAllByTestId("review-answer").map((box) => [
    box.firstElementChild!.textContent ?? "",
    box.children[1].textContent ?? "",
    ...Array.from(box.children[2].children, (c) => c.textContent ?? ""),
  ]);
}

const at = new Date(2026, 11, 14, 20, 5).getTime();

describe("SessionDetailPage", () => {
  it("shows placeholders while loading, then the session with every answer in order", async () => {
    const id = await save(at, {
      results: [result([7, -2, 15], 20), result([7, -2, 15], 21), result([5, -3, 12])],
      total: 4,
      durationMs: 125_000,
    });
    renderReview(id);
    expect(screen.getByTestId("review-loading").children).toHaveLength(2);

    await screen.findByText("Practice Complete");
    expect(screen.queryByTestId("review-loading")).toBeNull();
    expect(screen.getByText("67%")).toBeTruthy();
    expect(screen.getByText("2 of 3 answered correctly")).toBeTruthy();
    expect(screen.getByText((_, el) => el?.tagName === "P" && plain(el.textContent).startsWith("Listening · "))).toBeTruthy();
    expect(tiles()).toEqual([
      ["Answered", "3"],
      ["Correct", "2"],
      ["Missed", "1"],
      ["Remaining", "1"],
    ]);
    expect(answers()).toEqual([
      ["Question 1Correct", "7, -2, 15", "Your answer20", "Answer20"],
      ["Question 2Missed", "7, -2, 15", "Your answer21", "Answer20"],
      ["Question 3Correct", "5, -3, 12", "Your answer14", "Answer14"],
    ]);
  });

  it("a session ended before its first answer", async () => {
    const id = await save(at, { results: [], total: 6, endedEarly: true, durationMs: 400 });
    renderReview(id);
    await screen.findByText("Practice Exited Early");
    expect(screen.getByText("0%")).toBeTruthy();
    expect(screen.getByText("0 of 0 answered correctly")).toBeTruthy();
    expect(tiles()).toEqual([
      ["Answered", "0"],
      ["Correct", "0"],
      ["Missed", "0"],
      ["Remaining", "6"],
    ]);
    expect(screen.getByText("No answers submitted.")).toBeTruthy();
    expect(screen.queryAllByTestId("review-answer")).toHaveLength(0);
  });

  it("the header line names the type, the finish time and the duration", async () => {
    const id = await save(at, { durationMs: 125_000 });
    renderReview(id);
    await screen.findByText("Practice Complete");
    const line = screen.getByText((_, el) => el?.tagName === "P" && (el.textContent ?? "").startsWith("Listening · "));
    const expected = `Listening · ${new Date(at).toLocaleString(undefined, { weekday: "short" })}`;
    expect(plain(line.textContent).startsWith(expected)).toBe(true);
    expect(plain(line.textContent).endsWith(" · 2m 5s")).toBe(true);
  });

  it.each([
    ["a deleted session", async () => String(await deleteAfterSave())],
    ["an id that matches no session", async () => "987654"],
    ["an id that does not begin with a number", async () => "abc"],
  ])("%s is not found", async (_, id) => {
    renderReview(await id());
    await screen.findByText("Session not found");
    expect(screen.getByText("This practice session is no longer available.")).toBeTruthy();
  });

  it("reads the id from its leading digits", async () => {
    const id = await save(at);
    renderReview(`${id}-extra`);
    expect(await screen.findByText("Practice Complete")).toBeTruthy();
  });

  it("leaves the loading state with the failure's text when the session cannot be read", async () => {
    const id = await save(at);
    await (await getDatabase()).execAsync("UPDATE practice_answers SET question_json = '[1,' WHERE session_id = ?", [id]);
    renderReview(id);
    await screen.findByText("Unable to load session");
    expect(screen.queryByTestId("review-loading")).toBeNull();
    expect(screen.getByText(/JSON/)).toBeTruthy();
  });
});

async function deleteAfterSave(): Promise<number> {
  const id = await save(at);
  await deleteSession(id);
  return id;
}
