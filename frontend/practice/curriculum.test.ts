import { describe, expect, it } from "vitest";
import {
  FLASH_CONSTRUCTION,
  FLASH_FOUNDATION,
  LISTENING_CONSTRUCTION,
  LISTENING_FOUNDATION,
  LISTENING_PREFOUNDATION,
  SPEED_MS,
  getListeningLevel,
} from "./curriculum";
import type { LevelTable } from "./types";

// One line per round: exercises as digits x rows, then the formulas with (±) for subtraction.
function describeTable(table: LevelTable): string[] {
  return table.map((round) => {
    const exercises = round.exercises.map((e) => `${e.digits}x${e.rows.join(",")}`).join(" ; ");
    const formulas = round.formulas?.map((f) => f.formula + (f.subtraction ? " (±)" : "")).join(", ");
    return formulas === undefined ? exercises : `${exercises} | ${formulas}`;
  });
}

const rowsValues = (table: LevelTable) => table.flatMap((r) => r.exercises.flatMap((e) => e.rows)).length;

const FOUNDATION = ["1x3,5,7", "1x9,12,15", "2x3,5,7", "1x20,25", "2x9,12,15", "2x20,25", "3x3,5,7", "3x9,12,15", "3x17,20,22,25"];
const CONSTRUCTION = [
  "1x5,7,9,12,15",
  "2x5,7",
  "1x17,20",
  "2x9,12,15",
  "3x5,7",
  "2x17,20",
  "3x9,12 ; 1x50",
  "4x5,7",
  "3x15,17,20",
  "4x9,12,15,17",
  "4x20,25",
  "5x5,7,9",
];
const FRIENDS = " | Small Friends (±), Big Friends, Mixed Friends";

describe("curriculum tables", () => {
  it.each([
    ["FLASH_FOUNDATION", FLASH_FOUNDATION, FOUNDATION, 26],
    ["LISTENING_FOUNDATION", LISTENING_FOUNDATION, FOUNDATION.map((r) => r + FRIENDS), 26],
    ["FLASH_CONSTRUCTION", FLASH_CONSTRUCTION, CONSTRUCTION, 33],
    ["LISTENING_CONSTRUCTION", LISTENING_CONSTRUCTION, CONSTRUCTION.map((r) => r + FRIENDS), 33],
    [
      "LISTENING_PREFOUNDATION",
      LISTENING_PREFOUNDATION,
      [
        "1x3,5,7 | None",
        "1x9,12,15 | None",
        "1x5,7,9 | Small Friends",
        "1x12,15 | Small Friends",
        "1x7,9,12 | Small Friends (±)",
        "2x3,5,7 | Small Friends",
        "2x3,5,7 | Small Friends (±)",
        "2x9,12,15 | Small Friends (±)",
        "2x17,20 | Small Friends (±)",
      ],
      25,
    ],
  ] as const)("%s holds its rounds", (_, table, rounds, values) => {
    expect(describeTable(table)).toEqual(rounds);
    expect(rowsValues(table)).toBe(values);
  });

  it("Flash rounds carry no formulas field at all", () => {
    for (const round of [...FLASH_FOUNDATION, ...FLASH_CONSTRUCTION]) expect("formulas" in round).toBe(false);
  });

  it("is shared read-only", () => {
    expect(() => (LISTENING_FOUNDATION[0].exercises[0].rows as number[]).push(9)).toThrow(TypeError);
    expect(() => ((SPEED_MS as Record<string, number>).Normal = 1)).toThrow(TypeError);
    expect(LISTENING_FOUNDATION[0].exercises[0].rows).toEqual([3, 5, 7]);
  });
});

describe("getListeningLevel", () => {
  it.each([
    ["Prefoundation", LISTENING_PREFOUNDATION],
    ["Foundation", LISTENING_FOUNDATION],
    ["Construction", LISTENING_CONSTRUCTION],
    ["foundation", undefined],
    ["CONSTRUCTION", undefined],
    ["Foundation ", undefined],
    ["Flash", undefined],
    ["", undefined],
  ])("%j gives %s", (word, table) => {
    expect(getListeningLevel(word)).toBe(table);
  });
});
