// @vitest-environment jsdom
import { render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeAll, describe, expect, it } from "vitest";
import * as curriculum from "@/practice/curriculum";
import type { PracticeLevel, PracticeType } from "@/practice/types";
import { StructurePage } from "./StructurePage";
import { formulaLabel, getLevelTable } from "./structure";

beforeAll(() => {
  globalThis.ResizeObserver ??= class {
    observe() {}
    unobserve() {}
    disconnect() {}
  } as unknown as typeof ResizeObserver;
});

function cards(): HTMLElement[] {
  return Array.from(document.querySelectorAll<HTMLElement>("[data-level]"));
}

function cardTitles(): string[] {
  return cards().map((card) => within(card).getByRole("heading", { level: 3 }).textContent ?? "");
}

/** Each round of a level's card as the lines the user reads, one paragraph a line. */
function shownRounds(level: PracticeLevel): string[][] {
  const card = cards().find((c) => c.dataset.level === level);
  if (!card) throw new Error(`no ${level} card`);
  return within(card)
    .getAllByRole("listitem")
    .map((row) => Array.from(row.querySelectorAll("p"), (p) => p.textContent ?? ""));
}

async function showType(type: PracticeType) {
  const user = userEvent.setup();
  await user.click(screen.getByRole("tab", { name: type }));
}

describe("StructurePage", () => {
  it.each([
    ["Listening", "Prefoundation", 1, ["Round 1", "1d × 3, 5, 7 rows", "None"]],
    ["Listening", "Prefoundation", 5, ["Round 5", "1d × 7, 9, 12 rows", "Small Friends (±)"]],
    ["Listening", "Foundation", 1, ["Round 1", "1d × 3, 5, 7 rows", "Small Friends (±) · Big Friends · Mixed Friends"]],
    ["Flash", "Construction", 7, ["Round 7", "3d × 9, 12 rows", "1d × 50 rows"]],
    ["Flash", "Foundation", 9, ["Round 9", "3d × 17, 20, 22, 25 rows"]],
  ] as const)("%s %s round %d shows %j", async (type, level, round, lines) => {
    render(<StructurePage />);
    if (type === "Flash") await showType("Flash");
    expect(shownRounds(level)[round - 1]).toEqual(lines);
  });

  it("shows three Listening cards, then two Flash cards with no formula lines, one row per round of the tables", async () => {
    render(<StructurePage />);
    expect(screen.getByRole("tab", { name: "Listening" }).getAttribute("aria-selected")).toBe("true");
    expect(cardTitles()).toEqual(["Prefoundation", "Foundation", "Construction"]);
    expect(shownRounds("Prefoundation")).toHaveLength(9);
    expect(shownRounds("Construction")).toHaveLength(12);
    expect(screen.getByText(/^Numbers are spoken aloud\./)).toBeTruthy();

    await showType("Flash");
    expect(cardTitles()).toEqual(["Foundation", "Construction"]);
    expect(shownRounds("Foundation")).toHaveLength(9);
    expect(shownRounds("Construction")).toHaveLength(12);
    expect(screen.getByText(/^Numbers flash on screen one by one\./)).toBeTruthy();
    expect(screen.queryByText(/^Numbers are spoken aloud\./)).toBeNull();
    expect(document.body.textContent).not.toMatch(/Friends|None/);
  });

  it("starts again on Listening when the page is shown anew", async () => {
    const first = render(<StructurePage />);
    await showType("Flash");
    expect(cardTitles()).toHaveLength(2);
    first.unmount();
    render(<StructurePage />);
    expect(cardTitles()).toEqual(["Prefoundation", "Foundation", "Construction"]);
  });
});

describe("getLevelTable", () => {
  it("hands out the generator's own tables, not copies", () => {
    expect(getLevelTable("Listening", "Prefoundation")).toBe(curriculum.LISTENING_PREFOUNDATION);
    expect(getLevelTable("Listening", "Foundation")).toBe(curriculum.LISTENING_FOUNDATION);
    expect(getLevelTable("Listening", "Construction")).toBe(curriculum.LISTENING_CONSTRUCTION);
    expect(getLevelTable("Flash", "Foundation")).toBe(curriculum.FLASH_FOUNDATION);
    expect(getLevelTable("Flash", "Construction")).toBe(curriculum.FLASH_CONSTRUCTION);
  });
});

describe("formulaLabel", () => {
  it.each([
    [{ formula: "Small Friends", subtraction: true }, "Small Friends (±)"],
    [{ formula: "Big Friends", subtraction: false }, "Big Friends"],
    [{ formula: "None", subtraction: true }, "None (±)"],
  ] as const)("%j reads %s", (spec, label) => {
    expect(formulaLabel(spec)).toBe(label);
  });
});
