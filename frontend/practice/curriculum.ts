// Curriculum tables and setup choices shared by the generator, the setup form and the structure page.
import type {
  FormulaName,
  FormulaSpec,
  LevelRound,
  LevelTable,
  PracticeLevel,
  PracticeSpeed,
  PracticeType,
} from "./types";

// Everything here is shared by reference, so it is frozen all the way down.
function deepFreeze<T>(value: T): T {
  if (value !== null && typeof value === "object" && !Object.isFrozen(value)) {
    Object.freeze(value);
    for (const inner of Object.values(value)) deepFreeze(inner);
  }
  return value;
}

export const LEVELS: readonly PracticeLevel[] = deepFreeze(["Prefoundation", "Foundation", "Construction"]);

export const SPEEDS: readonly PracticeSpeed[] = deepFreeze(["Slower", "Slow", "Normal", "Fast", "Faster"]);

export const SPEED_MS: Readonly<Record<PracticeSpeed, number>> = deepFreeze({
  Slower: 1000,
  Slow: 800,
  Normal: 500,
  Fast: 300,
  Faster: 100,
});

export const FORMULAS: readonly FormulaName[] = deepFreeze([
  "None",
  "All",
  "Small Friends",
  "Big Friends",
  "Mixed Friends",
]);

export const QUESTION_COUNTS: readonly string[] = deepFreeze(["2", "5", "10", "15", "20", "25", "30"]);

export const LEVELS_BY_TYPE: Readonly<Record<PracticeType, readonly PracticeLevel[]>> = deepFreeze({
  Listening: ["Prefoundation", "Foundation", "Construction"],
  Flash: ["Foundation", "Construction"],
});

export const ROWS_BY_DIGITS: Readonly<Record<number, readonly number[]>> = deepFreeze({
  1: [3, 5, 7, 9, 12, 15, 17, 20, 25, 50],
  2: [3, 5, 7, 9, 12, 15, 17, 20, 25],
  3: [3, 5, 7, 9, 12, 15, 17, 20, 22, 25],
  4: [5, 7, 9, 12, 15, 17, 20, 25],
  5: [5, 7, 9],
});

export const NO_FORMULA_SPEC: FormulaSpec = deepFreeze({ formula: "None", subtraction: false });
export const SMALL_FRIENDS_SPEC: FormulaSpec = deepFreeze({ formula: "Small Friends", subtraction: false });
export const SMALL_FRIENDS_SUB_SPEC: FormulaSpec = deepFreeze({ formula: "Small Friends", subtraction: true });
export const BIG_FRIENDS_SPEC: FormulaSpec = deepFreeze({ formula: "Big Friends", subtraction: false });
export const MIXED_FRIENDS_SPEC: FormulaSpec = deepFreeze({ formula: "Mixed Friends", subtraction: false });

export const FRIENDS_SPECS: readonly FormulaSpec[] = deepFreeze([
  SMALL_FRIENDS_SUB_SPEC,
  BIG_FRIENDS_SPEC,
  MIXED_FRIENDS_SPEC,
]);

// [digits, rows values] per exercise, one inner list per round.
type RoundPlan = readonly (readonly [number, readonly number[]])[];

function rounds(plan: readonly RoundPlan[], formulas?: readonly FormulaSpec[]): LevelTable {
  return deepFreeze(
    plan.map((exercises): LevelRound => {
      const round: LevelRound = { exercises: exercises.map(([digits, rows]) => ({ digits, rows })) };
      // Flash rounds carry no formulas field at all.
      if (formulas) round.formulas = formulas;
      return round;
    }),
  );
}

const FOUNDATION_PLAN: readonly RoundPlan[] = [
  [[1, [3, 5, 7]]],
  [[1, [9, 12, 15]]],
  [[2, [3, 5, 7]]],
  [[1, [20, 25]]],
  [[2, [9, 12, 15]]],
  [[2, [20, 25]]],
  [[3, [3, 5, 7]]],
  [[3, [9, 12, 15]]],
  [[3, [17, 20, 22, 25]]],
];

const CONSTRUCTION_PLAN: readonly RoundPlan[] = [
  [[1, [5, 7, 9, 12, 15]]],
  [[2, [5, 7]]],
  [[1, [17, 20]]],
  [[2, [9, 12, 15]]],
  [[3, [5, 7]]],
  [[2, [17, 20]]],
  [
    [3, [9, 12]],
    [1, [50]],
  ],
  [[4, [5, 7]]],
  [[3, [15, 17, 20]]],
  [[4, [9, 12, 15, 17]]],
  [[4, [20, 25]]],
  [[5, [5, 7, 9]]],
];

export const FLASH_FOUNDATION: LevelTable = rounds(FOUNDATION_PLAN);
export const LISTENING_FOUNDATION: LevelTable = rounds(FOUNDATION_PLAN, FRIENDS_SPECS);
export const FLASH_CONSTRUCTION: LevelTable = rounds(CONSTRUCTION_PLAN);
export const LISTENING_CONSTRUCTION: LevelTable = rounds(CONSTRUCTION_PLAN, FRIENDS_SPECS);

export const LISTENING_PREFOUNDATION: LevelTable = deepFreeze(
  (
    [
      [1, [3, 5, 7], NO_FORMULA_SPEC],
      [1, [9, 12, 15], NO_FORMULA_SPEC],
      [1, [5, 7, 9], SMALL_FRIENDS_SPEC],
      [1, [12, 15], SMALL_FRIENDS_SPEC],
      [1, [7, 9, 12], SMALL_FRIENDS_SUB_SPEC],
      [2, [3, 5, 7], SMALL_FRIENDS_SPEC],
      [2, [3, 5, 7], SMALL_FRIENDS_SUB_SPEC],
      [2, [9, 12, 15], SMALL_FRIENDS_SUB_SPEC],
      [2, [17, 20], SMALL_FRIENDS_SUB_SPEC],
    ] as const
  ).map(([digits, rows, spec]): LevelRound => ({ exercises: [{ digits, rows }], formulas: [spec] })),
);

/** The Listening table of a level; the match is exact, so any other word gives none. */
export function getListeningLevel(level: string): LevelTable | undefined {
  switch (level) {
    case "Prefoundation":
      return LISTENING_PREFOUNDATION;
    case "Foundation":
      return LISTENING_FOUNDATION;
    case "Construction":
      return LISTENING_CONSTRUCTION;
    default:
      return undefined;
  }
}
