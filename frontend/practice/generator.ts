// Question generator: numbers are built rod by rod from the moves the running total's digits allow.
import { FLASH_CONSTRUCTION, FLASH_FOUNDATION, getListeningLevel } from "./curriculum";
import type {
  CustomPracticeSettings,
  FormulaName,
  FormulaSpec,
  LevelTable,
  PracticeLevel,
  PracticeSettings,
  PracticeType,
  Question,
  QuestionSet,
} from "./types";

/** Uniform draws from [0, 1). */
export type RandomSource = () => number;

type Sign = 1 | -1;

/** Indexed by a rod's digit (0 to 9): the signed single-digit changes one kind of move allows. */
type RodMoveTable = readonly (readonly number[])[];

/** Maps a rod's digit and the rod's index to the changes that rod may take. */
type OptionRule = (digit: number, rod: number) => readonly number[];

interface GeneratedQuestion {
  numbers: number[];
  total: number;
}

export const MAX_ATTEMPTS = 1000;
const TRY_FORMULA_ABOVE = 0.4;
const FORMULA_ROD_ABOVE = 0.5;
const NEGATIVE_ABOVE = 0.5;

const UNABLE_TO_GENERATE = "Unable to generate question";
const CUSTOM_REQUIRES_ROWS = "Custom practice requires rows";
const FLASH_NO_PREFOUNDATION = "Flash practice does not support Prefoundation level";

function table(rows: number[][]): RodMoveTable {
  return Object.freeze(rows.map((row) => Object.freeze(row)));
}

export const DIRECT_MOVES: RodMoveTable = table([
  [1, 2, 3, 4, 5, 6, 7, 8, 9],
  [-1, 1, 2, 3, 5, 6, 7, 8],
  [-2, -1, 1, 2, 5, 6, 7],
  [-3, -2, -1, 1, 5, 6],
  [-4, -3, -2, -1, 5],
  [-5, 1, 2, 3, 4],
  [-6, -5, -1, 1, 2, 3],
  [-7, -6, -5, -2, -1, 1, 2],
  [-8, -7, -6, -5, -3, -2, -1, 1],
  [-9, -8, -7, -6, -5, -4, -3, -2, -1],
]);

export const SMALL_FRIENDS_MOVES: RodMoveTable = table([
  [],
  [4],
  [3, 4],
  [2, 3, 4],
  [1, 2, 3, 4],
  [-1, -2, -3, -4],
  [-2, -3, -4],
  [-3, -4],
  [-4],
  [],
]);

export const BIG_FRIENDS_MOVES: RodMoveTable = table([
  [-1, -2, -3, -4, -5, -6, -7, -8, -9],
  [-2, -3, -4, -5, -7, -8, -9, 9],
  [-3, -4, -5, -8, -9, 8, 9],
  [-4, -5, -9, 7, 8, 9],
  [-5, 6, 7, 8, 9],
  [-6, -7, -8, -9, 5, 6, 7, 8, 9],
  [-7, -8, -9, 4, 5, 6, 7, 8, 9],
  [-8, -9, 3, 4, 5, 6, 7, 8, 9],
  [-9, 2, 3, 4, 5, 6, 7, 8, 9],
  [1, 2, 3, 4, 5, 6, 7, 8, 9],
]);

export const MIXED_FRIENDS_MOVES: RodMoveTable = table([
  [],
  [-6],
  [-6, -7],
  [-6, -7, -8],
  [-6, -7, -8, -9],
  [],
  [],
  [],
  [],
  [],
]);

const BOTH_SIGNS: readonly Sign[] = Object.freeze([1, -1] as Sign[]);
const NEGATIVE_ONLY: readonly Sign[] = Object.freeze([-1] as Sign[]);
const POSITIVE_ONLY: readonly Sign[] = Object.freeze([1] as Sign[]);

const FLASH_SPECS: readonly FormulaSpec[] = Object.freeze([
  Object.freeze<FormulaSpec>({ formula: "All", subtraction: false }),
]);

// From here to buildQuestions: the generator's named steps (formulaMoves, formulaSigns, digitAt,
// withSign, pickRandom, buildNumber, movesNumber, directNumber, and the per-type question lists).
// They keep their exported names so each step can be read and checked on its own, although the
// screens reach them only through buildQuestions.
export function formulaMoves(formula: FormulaName): RodMoveTable | undefined {
  switch (formula) {
    case "Small Friends":
      return SMALL_FRIENDS_MOVES;
    case "Big Friends":
      return BIG_FRIENDS_MOVES;
    case "Mixed Friends":
      return MIXED_FRIENDS_MOVES;
    default:
      return undefined;
  }
}

/** Signs a formula number may take, + before -. */
export function formulaSigns(spec: FormulaSpec): readonly Sign[] {
  if (spec.formula === "Mixed Friends") return NEGATIVE_ONLY;
  return spec.subtraction ? BOTH_SIGNS : POSITIVE_ONLY;
}

/** The total's digit at a place value (1, 10, 100, ...); the total is never negative here. */
export function digitAt(total: number, placeValue: number): number {
  return Math.floor(total / placeValue) % 10;
}

export function withSign(changes: readonly number[], sign: Sign): number[] {
  return changes.filter((change) => Math.sign(change) === sign);
}

export function pickRandom<T>(list: readonly T[], random: RandomSource = Math.random): T {
  return list[Math.floor(random() * list.length)];
}

/**
 * Every rod reads the digit the total had before the number, so a carry from one rod's
 * change never alters what the next rod reads.
 */
export function buildNumber(
  digits: number,
  total: number,
  sign: Sign,
  options: OptionRule,
  random: RandomSource = Math.random,
): number | null {
  let magnitude = 0;
  for (let rod = 0, place = 1; rod < digits; rod++, place *= 10) {
    const list = options(digitAt(total, place), rod);
    if (list.length === 0) return null;
    magnitude += Math.abs(pickRandom(list, random)) * place;
  }
  return sign * magnitude;
}

// The changes of each sign per digit, worked out once per table: generation asks for them millions of times
// for the largest session. Lists keep the table's order, so every pick draws exactly as a filter would.
interface SignedMoves {
  plus: readonly (readonly number[])[];
  minus: readonly (readonly number[])[];
}

const signedCache = new WeakMap<RodMoveTable, SignedMoves>();

function signedMoves(moves: RodMoveTable): SignedMoves {
  let found = signedCache.get(moves);
  if (!found) {
    found = { plus: moves.map((list) => withSign(list, 1)), minus: moves.map((list) => withSign(list, -1)) };
    signedCache.set(moves, found);
  }
  return found;
}

const ofSign = (moves: SignedMoves, sign: Sign) => (sign === 1 ? moves.plus : moves.minus);

const MAX_DIGITS_READ = 16;
// One scratch list of the rods' digits; generation is single-threaded and never re-entered.
const rodScratch = new Array<number>(MAX_DIGITS_READ).fill(0);

function readRods(digits: number, total: number): number[] {
  for (let rod = 0, place = 1; rod < digits; rod++, place *= 10) rodScratch[rod] = digitAt(total, place);
  return rodScratch;
}

function pickIn(list: readonly number[], random: RandomSource): number {
  return list[Math.floor(random() * list.length)];
}

export function movesNumber(
  digits: number,
  total: number,
  moves: RodMoveTable,
  signs: readonly Sign[],
  random: RandomSource = Math.random,
): number | null {
  const table = signedMoves(moves);
  const rods = readRods(digits, total);
  const feasible: Sign[] = [];
  for (const sign of signs) {
    const lists = ofSign(table, sign);
    let ok = true;
    for (let rod = 0; rod < digits && ok; rod++) ok = lists[rods[rod]].length > 0;
    if (ok) feasible.push(sign);
  }
  if (feasible.length === 0) return null;
  const sign = pickRandom(feasible, random);
  const lists = ofSign(table, sign);
  let magnitude = 0;
  for (let rod = 0, place = 1; rod < digits; rod++, place *= 10) {
    magnitude += Math.abs(pickIn(lists[rods[rod]], random)) * place;
  }
  return sign * magnitude;
}

export function directNumber(digits: number, total: number, random: RandomSource = Math.random): number | null {
  return movesNumber(digits, total, DIRECT_MOVES, BOTH_SIGNS, random);
}

/** A number with the formula's move on at least one rod and the same sign on every rod. */
export function formulaNumber(
  digits: number,
  total: number,
  formula: RodMoveTable,
  signs: readonly Sign[],
  random: RandomSource = Math.random,
): number | null {
  const formulaTable = signedMoves(formula);
  const directTable = signedMoves(DIRECT_MOVES);
  const rods = readRods(digits, total);
  const feasible: Sign[] = [];
  for (const sign of signs) {
    const formulaLists = ofSign(formulaTable, sign);
    const directLists = ofSign(directTable, sign);
    let every = true;
    let some = false;
    for (let rod = 0; rod < digits && every; rod++) {
      const hasFormula = formulaLists[rods[rod]].length > 0;
      every = hasFormula || directLists[rods[rod]].length > 0;
      some ||= hasFormula;
    }
    if (every && some) feasible.push(sign);
  }
  if (feasible.length === 0) return null;
  const sign = pickRandom(feasible, random);
  const formulaLists = ofSign(formulaTable, sign);
  const directLists = ofSign(directTable, sign);
  const formulaRods: number[] = [];
  for (let rod = 0; rod < digits; rod++) if (formulaLists[rods[rod]].length > 0) formulaRods.push(rod);
  const forced = pickRandom(formulaRods, random);
  let magnitude = 0;
  for (let rod = 0, place = 1; rod < digits; rod++, place *= 10) {
    const formulaList = formulaLists[rods[rod]];
    const directList = directLists[rods[rod]];
    let list: readonly number[];
    if (rod === forced || directList.length === 0) list = formulaList;
    else if (formulaList.length === 0) list = directList;
    else list = random() > FORMULA_ROD_ABOVE ? formulaList : directList;
    if (list.length === 0) return null;
    magnitude += Math.abs(pickIn(list, random)) * place;
  }
  return sign * magnitude;
}

function shuffled<T>(list: readonly T[], random: RandomSource): T[] {
  const result = [...list];
  for (let i = result.length - 1; i > 0; i--) {
    const j = Math.floor(random() * (i + 1));
    [result[i], result[j]] = [result[j], result[i]];
  }
  return result;
}

/** One attempt at an abacus question; null when the attempt fails. */
export function buildQuestion(
  digits: number,
  rows: number,
  specs: readonly FormulaSpec[],
  random: RandomSource = Math.random,
): GeneratedQuestion | null {
  const candidates = specs.flatMap((spec) => {
    const moves = spec.formula === "None" ? undefined : formulaMoves(spec.formula);
    return moves ? [{ moves, signs: formulaSigns(spec) }] : [];
  });
  const numbers: number[] = [];
  let total = 0;
  let formulaUsed = false;

  for (let row = 0; row < rows; row++) {
    let tryFormula = false;
    if (row > 0 && candidates.length > 0) {
      tryFormula = row === rows - 1 && !formulaUsed ? true : random() > TRY_FORMULA_ABOVE;
    }
    let number: number | null = null;
    if (tryFormula) {
      for (const candidate of shuffled(candidates, random)) {
        number = formulaNumber(digits, total, candidate.moves, candidate.signs, random);
        if (number !== null) {
          formulaUsed = true;
          break;
        }
      }
    }
    if (number === null) number = directNumber(digits, total, random);
    if (number === null) return null;
    numbers.push(number);
    total += number;
    if (total < 0) return null;
  }
  if (candidates.length > 0 && !formulaUsed) return null;
  return { numbers, total };
}

/** A magnitude of exactly `digits` digits (zero digits allowed), negative on a draw above 0.5 when allowed. */
export function randomNumber(digits: number, allowNegative: boolean, random: RandomSource = Math.random): number {
  const low = 10 ** (digits - 1);
  const magnitude = low + Math.floor(random() * (10 ** digits - low));
  return allowNegative && random() > NEGATIVE_ABOVE ? -magnitude : magnitude;
}

/** One attempt at a plain random question; null as soon as the total falls below 0. */
export function randomQuestion(
  digits: number,
  rows: number,
  allowNegative: boolean,
  random: RandomSource = Math.random,
): GeneratedQuestion | null {
  const numbers: number[] = [];
  let total = 0;
  for (let row = 0; row < rows; row++) {
    const number = randomNumber(digits, allowNegative, random);
    numbers.push(number);
    total += number;
    if (total < 0) return null;
  }
  return { numbers, total };
}

export function generateQuestion(
  digits: number,
  rows: number,
  specs: readonly FormulaSpec[],
  random: RandomSource = Math.random,
): GeneratedQuestion {
  const single = specs.length === 1 ? specs[0] : undefined;
  let attempt: () => GeneratedQuestion | null;
  if (single?.formula === "All") attempt = () => randomQuestion(digits, rows, single.subtraction, random);
  else if (single?.formula === "None") attempt = () => buildQuestion(digits, rows, [], random);
  else attempt = () => buildQuestion(digits, rows, specs, random);

  for (let i = 0; i < MAX_ATTEMPTS; i++) {
    const question = attempt();
    if (question) return question;
  }
  throw new Error(UNABLE_TO_GENERATE);
}

function walkTable(
  levelTable: LevelTable,
  numQuestions: number,
  specsOf: (roundIndex: number) => readonly FormulaSpec[],
  random: RandomSource,
): QuestionSet {
  const questions: Question[] = [];
  const rounds: number[] = [];
  levelTable.forEach((round, index) => {
    const specs = specsOf(index);
    for (const exercise of round.exercises) {
      for (const rows of exercise.rows) {
        for (let i = 0; i < numQuestions; i++) {
          questions.push(generateQuestion(exercise.digits, rows, specs, random).numbers);
          rounds.push(index + 1);
        }
      }
    }
  });
  return { questions, rounds };
}

export function buildListeningQuestions(
  levelTable: LevelTable,
  numQuestions: number,
  random: RandomSource = Math.random,
): QuestionSet {
  return walkTable(levelTable, numQuestions, (index) => levelTable[index].formulas ?? [], random);
}

export function buildFlashQuestions(
  levelTable: LevelTable,
  numQuestions: number,
  random: RandomSource = Math.random,
): QuestionSet {
  return walkTable(levelTable, numQuestions, () => FLASH_SPECS, random);
}

export function buildStructuredQuestions(
  level: PracticeLevel,
  practiceType: PracticeType,
  numQuestions: number,
  random: RandomSource = Math.random,
): QuestionSet {
  if (practiceType === "Listening") {
    // A level word outside the curriculum has no table, hence no questions.
    return buildListeningQuestions(getListeningLevel(level) ?? [], numQuestions, random);
  }
  if (level === "Prefoundation") throw new Error(FLASH_NO_PREFOUNDATION);
  const levelTable = level === "Foundation" ? FLASH_FOUNDATION : FLASH_CONSTRUCTION;
  return buildFlashQuestions(levelTable, numQuestions, random);
}

export function buildCustomQuestions(
  settings: CustomPracticeSettings,
  random: RandomSource = Math.random,
): QuestionSet {
  if (settings.rows.length === 0) throw new Error(CUSTOM_REQUIRES_ROWS);
  const specs: readonly FormulaSpec[] = [{ formula: settings.formula, subtraction: settings.subtraction }];
  const questions: Question[] = [];
  const rounds: number[] = [];
  for (const rows of settings.rows) {
    for (let i = 0; i < settings.numQuestions; i++) {
      questions.push(generateQuestion(settings.digits, rows, specs, random).numbers);
      rounds.push(1);
    }
  }
  return { questions, rounds };
}

export function buildQuestions(settings: PracticeSettings, random: RandomSource = Math.random): QuestionSet {
  if (settings.mode === "Custom") return buildCustomQuestions(settings, random);
  return buildStructuredQuestions(settings.level, settings.practiceType, settings.numQuestions, random);
}
