import { describe, expect, it } from "vitest";
import {
  BIG_FRIENDS_SPEC,
  FLASH_CONSTRUCTION,
  FLASH_FOUNDATION,
  FORMULAS,
  FRIENDS_SPECS,
  MIXED_FRIENDS_SPEC,
  ROWS_BY_DIGITS,
  SMALL_FRIENDS_SPEC,
  getListeningLevel,
} from "./curriculum";
import {
  BIG_FRIENDS_MOVES,
  DIRECT_MOVES,
  MIXED_FRIENDS_MOVES,
  SMALL_FRIENDS_MOVES,
  buildCustomQuestions,
  buildQuestion,
  buildQuestions,
  formulaNumber,
  generateQuestion,
  randomNumber,
  randomQuestion,
  type RandomSource,
} from "./generator";
import { baseSeed, constant, scripted, seeded } from "./test-random";
import type {
  CustomPracticeSettings,
  FormulaName,
  FormulaSpec,
  LevelTable,
  PracticeLevel,
  PracticeSettings,
  PracticeType,
  QuestionSet,
} from "./types";

// ---------------------------------------------------------------------------------------------
// Independent rod model: a rod shows a five-bead and four one-beads; these predicates say which
// single-rod changes each kind of move allows, from the bead positions alone.
// ---------------------------------------------------------------------------------------------

type MoveKind = "Direct" | "Small Friends" | "Big Friends" | "Mixed Friends";

function isDirect(digit: number, change: number): boolean {
  const ones = digit % 5;
  const fiveSet = digit >= 5;
  const size = Math.abs(change);
  if (change > 0) {
    if (size <= 4) return ones + size <= 4;
    if (size === 5) return !fiveSet;
    return !fiveSet && ones + (size - 5) <= 4;
  }
  if (size <= 4) return ones >= size;
  if (size === 5) return fiveSet;
  return fiveSet && ones >= size - 5;
}

function isSmallFriends(digit: number, change: number): boolean {
  if (Math.abs(change) > 4) return false;
  if (change > 0) return digit >= 1 && digit <= 4 && digit + change >= 5;
  return digit >= 5 && digit <= 8 && digit + change < 5;
}

// Subtracting across ten adds the complement on the rod; mixed when that addition needs a five-complement.
function isMixedFriends(digit: number, change: number): boolean {
  return change < 0 && digit + change < 0 && isSmallFriends(digit, 10 + change);
}

function isBigFriends(digit: number, change: number): boolean {
  return (digit + change > 9 || digit + change < 0) && !isMixedFriends(digit, change);
}

function moveKind(digit: number, change: number): MoveKind | null {
  if (change === 0 || Math.abs(change) > 9) return null;
  if (isDirect(digit, change)) return "Direct";
  if (isSmallFriends(digit, change)) return "Small Friends";
  if (isMixedFriends(digit, change)) return "Mixed Friends";
  if (isBigFriends(digit, change)) return "Big Friends";
  return null;
}

function rodDigit(total: number, rod: number): number {
  return Math.floor(total / 10 ** rod) % 10;
}

function digitCount(value: number): number {
  return String(Math.abs(value)).length;
}

// ---------------------------------------------------------------------------------------------
// Independent checker of one question and of a whole session.
// ---------------------------------------------------------------------------------------------

interface Exercise {
  round: number;
  digits: number;
  rows: number;
  specs: readonly FormulaSpec[];
}

function checkRandomQuestion(numbers: readonly number[], exercise: Exercise, allowNegative: boolean): string[] {
  const problems: string[] = [];
  let total = 0;
  numbers.forEach((number, row) => {
    if (number === 0) problems.push(`row ${row} is 0`);
    if (digitCount(number) !== exercise.digits) problems.push(`row ${row} ${number} has wrong digit count`);
    if (number < 0 && !allowNegative) problems.push(`row ${row} ${number} negative without subtraction`);
    total += number;
    if (total < 0) problems.push(`total ${total} below 0 after row ${row}`);
  });
  return problems;
}

function checkAbacusQuestion(numbers: readonly number[], exercise: Exercise): string[] {
  const problems: string[] = [];
  const onlyNone = exercise.specs.length === 1 && exercise.specs[0].formula === "None";
  const candidates = onlyNone
    ? []
    : exercise.specs.filter((spec) => ["Small Friends", "Big Friends", "Mixed Friends"].includes(spec.formula));
  let total = 0;
  let formulaNumbers = 0;
  numbers.forEach((number, row) => {
    const where = `row ${row} (${number}) from total ${total}`;
    if (number === 0 || !Number.isInteger(number)) {
      problems.push(`${where}: not a non-zero whole number`);
      return;
    }
    const magnitude = String(Math.abs(number));
    if (magnitude.length !== exercise.digits) problems.push(`${where}: ${magnitude.length} digits`);
    if (magnitude.includes("0")) problems.push(`${where}: contains a 0 digit`);
    const sign = Math.sign(number);
    const kinds = new Set<MoveKind>();
    for (let rod = 0; rod < exercise.digits; rod++) {
      const change = sign * (Math.floor(Math.abs(number) / 10 ** rod) % 10);
      const kind = moveKind(rodDigit(total, rod), change);
      if (kind === null) problems.push(`${where}: rod ${rod} change ${change} illegal on digit ${rodDigit(total, rod)}`);
      else kinds.add(kind);
    }
    kinds.delete("Direct");
    if (kinds.size > 1) problems.push(`${where}: mixes ${[...kinds].join(" and ")}`);
    const [formula] = [...kinds];
    if (formula) {
      formulaNumbers++;
      if (row === 0) problems.push(`${where}: formula move on the first row`);
      const spec = candidates.find((candidate) => candidate.formula === formula);
      if (!spec) problems.push(`${where}: ${formula} move without that formula`);
      else if (formula === "Mixed Friends" ? sign > 0 : sign < 0 && !spec.subtraction)
        problems.push(`${where}: ${formula} number with a forbidden sign`);
    }
    total += number;
    if (total < 0) problems.push(`${where}: total falls to ${total}`);
  });
  if (numbers.length > 0 && numbers[0] <= 0) problems.push(`first number ${numbers[0]} not positive`);
  if (candidates.length > 0 && formulaNumbers === 0) problems.push("no formula number");
  return problems;
}

function checkQuestion(numbers: readonly number[], exercise: Exercise): string[] {
  const problems: string[] = [];
  if (numbers.length !== exercise.rows) problems.push(`${numbers.length} numbers, expected ${exercise.rows}`);
  const single = exercise.specs.length === 1 ? exercise.specs[0] : undefined;
  if (single?.formula === "All") return problems.concat(checkRandomQuestion(numbers, exercise, single.subtraction));
  return problems.concat(checkAbacusQuestion(numbers, exercise));
}

// The session plan, walked from the curriculum in its own order.
function planOf(settings: PracticeSettings): Exercise[] {
  const plan: Exercise[] = [];
  const walk = (table: LevelTable, specsOf: (round: number) => readonly FormulaSpec[]) =>
    table.forEach((round, index) =>
      round.exercises.forEach((exercise) =>
        exercise.rows.forEach((rows) => {
          for (let i = 0; i < settings.numQuestions; i++)
            plan.push({ round: index + 1, digits: exercise.digits, rows, specs: specsOf(index) });
        }),
      ),
    );
  if (settings.mode === "Custom") {
    for (const rows of settings.rows)
      for (let i = 0; i < settings.numQuestions; i++)
        plan.push({
          round: 1,
          digits: settings.digits,
          rows,
          specs: [{ formula: settings.formula, subtraction: settings.subtraction }],
        });
  } else if (settings.practiceType === "Listening") {
    const table = getListeningLevel(settings.level)!;
    walk(table, (index) => table[index].formulas!);
  } else {
    walk(settings.level === "Foundation" ? FLASH_FOUNDATION : FLASH_CONSTRUCTION, () => [
      { formula: "All", subtraction: false },
    ]);
  }
  return plan;
}

function checkSession(settings: PracticeSettings, set: QuestionSet): string[] {
  const plan = planOf(settings);
  const problems: string[] = [];
  if (set.questions.length !== plan.length) problems.push(`${set.questions.length} questions, expected ${plan.length}`);
  if (set.rounds.length !== set.questions.length) problems.push("rounds and questions differ in length");
  plan.forEach((exercise, index) => {
    const question = set.questions[index];
    if (!question) return;
    if (set.rounds[index] !== exercise.round) problems.push(`question ${index}: round ${set.rounds[index]}`);
    for (const problem of checkQuestion(question, exercise))
      problems.push(`question ${index} [${question.join(", ")}]: ${problem}`);
  });
  return problems;
}

const replay = (seed: number) => `seed ${seed} (replay with PRACTICE_SEED=${seed})`;

function structured(practiceType: PracticeType, level: PracticeLevel, numQuestions: number): PracticeSettings {
  return { mode: "Structured", level, practiceType, numQuestions, speed: "Normal" };
}

function custom(
  digits: number,
  rows: number[],
  formula: FormulaName,
  subtraction: boolean,
  numQuestions: number,
  practiceType: PracticeType = "Listening",
): CustomPracticeSettings {
  return { mode: "Custom", practiceType, digits, rows, formula, subtraction, numQuestions, speed: "Normal" };
}

const SEED = baseSeed();
const SEEDS = Array.from({ length: 4 }, (_, i) => (SEED + i * 7919) >>> 0);

// ---------------------------------------------------------------------------------------------

describe("rod tables", () => {
  it("match the bead rules of the rod model, digit by digit", () => {
    const tables: [MoveKind, readonly (readonly number[])[]][] = [
      ["Direct", DIRECT_MOVES],
      ["Small Friends", SMALL_FRIENDS_MOVES],
      ["Big Friends", BIG_FRIENDS_MOVES],
      ["Mixed Friends", MIXED_FRIENDS_MOVES],
    ];
    for (const [kind, table] of tables) {
      expect(table).toHaveLength(10);
      for (let digit = 0; digit <= 9; digit++) {
        const expected: number[] = [];
        for (let change = -9; change <= 9; change++) if (moveKind(digit, change) === kind) expected.push(change);
        expect([...table[digit]].sort((a, b) => a - b), `${kind} on digit ${digit}`).toEqual(expected);
      }
    }
  });
});

describe("generated sessions obey the rod model", () => {
  const levels: [PracticeType, PracticeLevel][] = [
    ["Listening", "Prefoundation"],
    ["Listening", "Foundation"],
    ["Listening", "Construction"],
    ["Flash", "Foundation"],
    ["Flash", "Construction"],
  ];

  it.each(levels)("%s %s", (practiceType, level) => {
    for (const seed of SEEDS) {
      const settings = structured(practiceType, level, 3);
      const set = buildQuestions(settings, seeded(seed));
      expect(checkSession(settings, set), replay(seed)).toEqual([]);
    }
  });

  const spread: [number, FormulaName, boolean][] = [];
  for (let digits = 1; digits <= 5; digits++)
    for (const formula of FORMULAS)
      for (const subtraction of [false, true])
        if (!(formula === "Mixed Friends" && digits === 1)) spread.push([digits, formula, subtraction]);

  it.each(spread)("Custom %i digits, %s, subtraction %s, over every rows choice", (digits, formula, subtraction) => {
    for (const seed of SEEDS) {
      const random = seeded(seed);
      // Long Mixed Friends questions run out of attempts now and then by design; take them one rows value at a time.
      const sessions =
        formula === "Mixed Friends"
          ? ROWS_BY_DIGITS[digits].map((rows) => custom(digits, [rows], formula, subtraction, 2))
          : [custom(digits, [...ROWS_BY_DIGITS[digits]].reverse(), formula, subtraction, 2)];
      for (const settings of sessions) {
        let set: QuestionSet;
        try {
          set = buildQuestions(settings, random);
        } catch (error) {
          expect(formula === "Mixed Friends" && settings.rows[0] >= 15 && (error as Error).message, replay(seed)).toBe("Unable to generate question");
          continue;
        }
        expect(checkSession(settings, set), replay(seed)).toEqual([]);
        if (digits === 1 && formula === "None") {
          const totals = set.questions.flatMap((q) => q.map((_, i) => q.slice(0, i + 1).reduce((a, b) => a + b)));
          expect(Math.max(...totals), replay(seed)).toBeLessThanOrEqual(9);
        }
      }
    }
  });

  it("Flash Custom sessions are direct numbers of either sign", () => {
    for (const seed of SEEDS) {
      const settings = custom(2, [5, 9, 12], "None", false, 10, "Flash");
      const set = buildQuestions(settings, seeded(seed));
      expect(checkSession(settings, set), replay(seed)).toEqual([]);
      expect(set.questions.flat().some((n) => n < 0), replay(seed)).toBe(true);
    }
  });

  it("direct numbers take either sign whatever the subtraction flag says; formula numbers keep it", () => {
    for (const seed of SEEDS) {
      const none = buildQuestions(custom(1, [9, 12], "None", false, 10), seeded(seed));
      expect(none.questions.flat().some((n) => n < 0), replay(seed)).toBe(true);

      const small = buildQuestions(custom(1, [9, 12], "Small Friends", false, 10), seeded(seed));
      expect(small.questions.flat().some((n) => n < 0), replay(seed)).toBe(true);
      expect(checkSession(custom(1, [9, 12], "Small Friends", false, 10), small), replay(seed)).toEqual([]);
    }
  });

  it("Mixed Friends numbers are negative even with subtraction off", () => {
    for (const seed of SEEDS) {
      const random = seeded(seed);
      for (let i = 0; i < 50; i++) {
        const { numbers } = generateQuestion(2, 7, [MIXED_FRIENDS_SPEC], random);
        let total = 0;
        const mixed = numbers.filter((number) => {
          const sign = Math.sign(number);
          const uses = [0, 1].some(
            (rod) => moveKind(rodDigit(total, rod), sign * (Math.floor(Math.abs(number) / 10 ** rod) % 10)) === "Mixed Friends",
          );
          total += number;
          return uses;
        });
        expect(mixed.length, replay(seed)).toBeGreaterThan(0);
        expect(mixed.every((n) => n < 0), replay(seed)).toBe(true);
      }
    }
  });

  it("plain random numbers keep their digit count and may hold 0 digits", () => {
    const seed = SEEDS[0];
    const set = buildQuestions(structured("Flash", "Construction", 2), seeded(seed));
    const numbers = set.questions.flat();
    expect(numbers.every((n) => n > 0), replay(seed)).toBe(true);
    expect(numbers.some((n) => String(n).includes("0")), replay(seed)).toBe(true);
  });

  it("a Flash structured session draws exactly once per number (no retries, no sign draws)", () => {
    const random = seeded(SEEDS[0]);
    const set = buildQuestions(structured("Flash", "Foundation", 2), random);
    expect(random.count).toBe(set.questions.flat().length);
  });

  it("'All' with subtraction discards the whole attempt when the total would fall below 0", () => {
    for (const seed of SEEDS) {
      const random = seeded(seed);
      let sawNegative = false;
      for (let i = 0; i < 200; i++) {
        const attempt = randomQuestion(1, 50, true, random);
        if (attempt === null) continue;
        expect(checkRandomQuestion(attempt.numbers, { round: 1, digits: 1, rows: 50, specs: [] }, true), replay(seed)).toEqual([]);
        expect(attempt.numbers).toHaveLength(50);
        sawNegative ||= attempt.numbers.some((n) => n < 0);
      }
      expect(sawNegative, replay(seed)).toBe(true);
    }
  });
});

describe("session size and order", () => {
  it.each([
    ["Listening", "Prefoundation", 2, 50],
    ["Listening", "Foundation", 2, 52],
    ["Listening", "Construction", 2, 66],
    ["Flash", "Foundation", 2, 52],
    ["Flash", "Construction", 2, 66],
    ["Listening", "Construction", 5, 165],
  ] as const)("%s %s with %i per rows value holds %i questions", (practiceType, level, perRows, size) => {
    const set = buildQuestions(structured(practiceType, level, perRows), seeded(SEED));
    expect(set.questions).toHaveLength(size);
    expect(set.rounds).toHaveLength(size);
  });

  it("Custom rows 3, 5, 7 with 5 per rows value holds 15 questions, all round 1", () => {
    const set = buildQuestions(custom(1, [3, 5, 7], "None", false, 5), seeded(SEED));
    expect(set.questions.map((q) => q.length)).toEqual([...Array(5).fill(3), ...Array(5).fill(5), ...Array(5).fill(7)]);
    expect(set.rounds).toEqual(Array(15).fill(1));
  });

  it("Custom rows picked 7 then 3 give the 7-row questions first", () => {
    const set = buildQuestions(custom(2, [7, 3], "Small Friends", true, 2), seeded(SEED));
    expect(set.questions.map((q) => q.length)).toEqual([7, 7, 3, 3]);
  });

  it("Construction round 7 gives 3-digit 9-row, 3-digit 12-row, then 1-digit 50-row questions", () => {
    for (const practiceType of ["Listening", "Flash"] as const) {
      const set = buildQuestions(structured(practiceType, "Construction", 2), seeded(SEED));
      const round7 = set.questions.filter((_, i) => set.rounds[i] === 7);
      expect(round7.map((q) => [q.length, digitCount(q[0])])).toEqual([
        [9, 3],
        [9, 3],
        [12, 3],
        [12, 3],
        [50, 1],
        [50, 1],
      ]);
      // Rounds come in order, each contiguous.
      expect(set.rounds).toEqual([...set.rounds].sort((a, b) => a - b));
      expect(set.rounds[set.rounds.length - 1]).toBe(12);
    }
  });
});

describe("fixed draws", () => {
  it("randomNumber spans exactly the digit count and turns negative only above 0.5", () => {
    expect(randomNumber(3, false, constant(0))).toBe(100);
    expect(randomNumber(3, false, constant(0.999999))).toBe(999);
    expect(randomNumber(1, true, scripted([0.99, 0.5]))).toBe(9);
    expect(randomNumber(1, true, scripted([0.99, 0.5000001]))).toBe(-9);
    const noSign = constant(0.9);
    randomNumber(2, false, noSign);
    expect(noSign.count).toBe(1);
  });

  it("a later row tries a formula only on a draw above 0.4", () => {
    // 1 digit, Small Friends, 3 rows. Row 0: sign, pick 4 (index 3 of 1..9).
    // Tried: +1 from 4 under Small Friends (sign, forced rod, pick); row 2 direct +1 (try draw, sign, pick).
    expect(buildQuestion(1, 3, [SMALL_FRIENDS_SPEC], scripted([0, 0.35, 0.41, 0, 0, 0, 0, 0, 0]))?.numbers).toEqual([4, 1, 1]);
    // Not tried: direct +5 to 9; the last row must use the formula, none is open from 9, so a direct
    // number comes and the attempt fails for want of a formula number.
    const notTried = scripted([0, 0.35, 0.4, 0, 0, 0, 0]);
    expect(buildQuestion(1, 3, [SMALL_FRIENDS_SPEC], notTried)).toBeNull();
    expect(notTried.count).toBe(7);
  });

  it("a formula number's free rod takes the formula list only on a draw above 0.5", () => {
    // From 44: forced rod 0 (+1 by Small Friends); rod 1 may take +5 (direct) or +1..+4 (formula).
    expect(formulaNumber(2, 44, SMALL_FRIENDS_MOVES, [1], scripted([0, 0, 0, 0.5, 0]))).toBe(51);
    expect(formulaNumber(2, 44, SMALL_FRIENDS_MOVES, [1], scripted([0, 0, 0, 0.51, 0]))).toBe(11);
  });

  it("a Big Friends carry changes what the next number reads", () => {
    // From 1, +9 by Big Friends gives 10; the next 1-digit number reads units 0, so only + is open.
    const question = buildQuestion(1, 3, [BIG_FRIENDS_SPEC], scripted([0, 0, 0.9, 0, 0, 0.99, 0, 0.99, 0.99]));
    expect(question?.numbers.slice(0, 2)).toEqual([1, 9]);
    expect(question!.numbers[2]).toBeGreaterThan(0);
    expect(checkQuestion(question!.numbers, { round: 1, digits: 1, rows: 3, specs: [BIG_FRIENDS_SPEC] })).toEqual([]);
  });

  it("every order of the formula candidates gets tried first", () => {
    // From 4 on 1 digit, Small (+1..+4) and Big (+6..+9) are both open: the row's number shows which came first.
    const firsts = new Set<string>();
    const random = seeded(SEED);
    for (let i = 0; i < 400; i++) {
      const q = buildQuestion(1, 2, [SMALL_FRIENDS_SPEC, BIG_FRIENDS_SPEC, MIXED_FRIENDS_SPEC], wrapFirstRow(random, 4));
      // Mixed Friends from 4 on one digit takes the total below 0, failing the attempt.
      const second = q?.numbers[1];
      firsts.add(second === undefined ? "Mixed Friends" : second >= 6 ? "Big Friends" : "Small Friends");
    }
    expect([...firsts].sort(), replay(SEED)).toEqual(["Big Friends", "Mixed Friends", "Small Friends"]);
  });
});

// Forces the first row of a 1-digit question to the given digit, then hands over to `random`.
function wrapFirstRow(random: RandomSource, digit: number): RandomSource {
  const forced = [0, (digit - 1) / 9 + 0.01];
  let index = 0;
  return () => (index < forced.length ? forced[index++] : random());
}

describe("failures", () => {
  it("Custom with no rows refuses before drawing anything", () => {
    const random = seeded(SEED);
    expect(() => buildQuestions(custom(2, [], "None", false, 5), random)).toThrow(
      new Error("Custom practice requires rows"),
    );
    expect(random.count).toBe(0);
  });

  it("Flash Prefoundation is refused", () => {
    expect(() => buildQuestions(structured("Flash", "Prefoundation", 2), seeded(SEED))).toThrow(
      new Error("Flash practice does not support Prefoundation level"),
    );
  });

  it.each([0, 0.99])("1-digit Mixed Friends gives up after exactly 1000 attempts (constant draw %s)", (value) => {
    const one = constant(value);
    expect(buildQuestion(1, 3, [MIXED_FRIENDS_SPEC], one)).toBeNull();
    expect(one.count).toBeGreaterThan(0);

    const all = constant(value);
    expect(() => generateQuestion(1, 3, [MIXED_FRIENDS_SPEC], all)).toThrow(new Error("Unable to generate question"));
    expect(all.count).toBe(1000 * one.count);
  });

  it("1-digit Mixed Friends sessions always fail", () => {
    for (const seed of SEEDS) {
      for (const subtraction of [false, true]) {
        expect(() => buildCustomQuestions(custom(1, [3, 50], "Mixed Friends", subtraction, 2), seeded(seed)), replay(seed)).toThrow(
          new Error("Unable to generate question"),
        );
      }
    }
  });

  it("FRIENDS_SPECS ask for at least one formula number per question", () => {
    const random = seeded(SEED);
    for (let i = 0; i < 200; i++) {
      const { numbers } = generateQuestion(1, 3, FRIENDS_SPECS, random);
      expect(checkQuestion(numbers, { round: 1, digits: 1, rows: 3, specs: FRIENDS_SPECS }), replay(SEED)).toEqual([]);
    }
  });
});
