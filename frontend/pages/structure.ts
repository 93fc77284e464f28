// The structure page's texts and the shown form of the curriculum, read from the generator's own tables.
import { FLASH_CONSTRUCTION, FLASH_FOUNDATION, getListeningLevel } from "@/practice/curriculum";
import type { FormulaSpec, LevelRound, LevelTable, PracticeLevel, PracticeType } from "@/practice/types";

export const STRUCTURE_INTRO =
  "Each level contains rounds of exercises designed to progressively build your mental math abilities. Numbers are displayed one at a time, add them as you go and submit your answer at the end.";

export const PRACTICE_TYPE_INTROS: Readonly<Record<PracticeType, string>> = Object.freeze({
  Listening: "Numbers are spoken aloud. Listen carefully, calculate in your head, and type your answer when prompted.",
  Flash: "Numbers flash on screen one by one. Watch closely, calculate mentally, and submit your answer.",
});

// The level cards' texts by type, under their documented name; screens read them through levelDescription.
// Flash has no Prefoundation card, so it has no text for it.
export const LEVEL_DESCRIPTIONS: Readonly<{
  Listening: Readonly<Record<PracticeLevel, string>>;
  Flash: Readonly<Record<Exclude<PracticeLevel, "Prefoundation">, string>>;
}> = Object.freeze({
  Listening: Object.freeze({
    Prefoundation: "Single and double-digit addition with no formulas. Introduction to Small Friends for simple carries.",
    Foundation: "Single through triple-digit addition and subtraction using Small Friends, Big Friends, and Mixed Friends.",
    Construction: "Mastery-level practice across all digit ranges and formula types.",
  }),
  Flash: Object.freeze({
    Foundation: "Visual flash practice progressing from single to triple-digit numbers with increasing row counts.",
    Construction: "Advanced flash exercises with up to 5-digit numbers and high row counts.",
  }),
});

export function levelDescription(type: PracticeType, level: PracticeLevel): string | undefined {
  return (LEVEL_DESCRIPTIONS[type] as Readonly<Partial<Record<PracticeLevel, string>>>)[level];
}

/** The level's rounds; Flash has no Prefoundation table, and the page never asks for one. */
export function getLevelTable(type: PracticeType, level: PracticeLevel): LevelTable | undefined {
  if (type === "Listening") return getListeningLevel(level);
  return level === "Foundation" ? FLASH_FOUNDATION : FLASH_CONSTRUCTION;
}

export function formulaLabel(spec: FormulaSpec): string {
  return spec.subtraction ? `${spec.formula} (±)` : spec.formula;
}

/** One line per exercise: "3d × 17, 20, 22, 25 rows". */
export function exerciseLines(round: LevelRound): string[] {
  return round.exercises.map((exercise) => `${exercise.digits}d × ${exercise.rows.join(", ")} rows`);
}

/** The round's formulas joined by middle dots, or nothing when the round carries none. */
export function formulaLine(round: LevelRound): string | undefined {
  if (!round.formulas || round.formulas.length === 0) return undefined;
  return round.formulas.map(formulaLabel).join(" · ");
}
