// @vitest-environment jsdom
import { beforeAll, describe, expect, it } from "vitest";
import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { TooltipProvider } from "@/ui/tooltip";
import { ActivityChart } from "./ActivityChart";
import type { ActivityDay } from "./stats";

beforeAll(() => {
  globalThis.ResizeObserver ??= class {
    observe() {}
    unobserve() {}
    disconnect() {}
  } as unknown as typeof ResizeObserver;
});

const day = (label: string, answered: number, n: number): ActivityDay => ({
  day: `2026-12-${String(n).padStart(2, "0")}`,
  label,
  sessions: answered > 0 ? 1 : 0,
  answered,
});

function renderChart(days: ActivityDay[]) {
  render(
    <TooltipProvider>
      <ActivityChart days={days} />
    </TooltipProvider>,
  );
  return screen.getAllByTestId("activity-bar").map((bar) => bar.style.height);
}

describe("ActivityChart", () => {
  it.each([
    ["40 and 10 answers: full and a quarter, empty days as stubs", [40, 10, 0], ["100%", "25%", "2%"]],
    ["one answer in the window", [0, 1, 0], ["2%", "100%", "2%"]],
    ["a window without answers", [0, 0, 0], ["2%", "2%", "2%"]],
    ["a count under the stub's height still gets the stub", [1, 100, 60], ["2%", "100%", "60%"]],
  ])("%s", (_, counts, heights) => {
    expect(renderChart(counts.map((c, i) => day(`Mon ${i + 1}`, c, i + 1)))).toEqual(heights);
  });

  it("labels each column with the weekday only and shows the full label with the count in the tooltip", async () => {
    const user = userEvent.setup();
    renderChart([day("Sun 13", 3, 13), day("Mon 14", 25, 14)]);
    const labels = Array.from(screen.getByTestId("activity-chart").querySelectorAll("span"), (s) => s.textContent);
    expect(labels).toEqual(["Sun", "Mon"]);
    await user.hover(screen.getAllByTestId("activity-bar")[1]);
    const tooltip = await screen.findByRole("tooltip", {}, { timeout: 5000 });
    expect(tooltip.textContent).toBe("Mon 14: 25 questions");
  });

  it("draws no columns for the empty window held before the first load", () => {
    render(<ActivityChart days={[]} />);
    expect(screen.getByTestId("activity-chart").children).toHaveLength(0);
  });
});
