// Shared practice vocabulary: the words are shown to the student and stored exactly as written.

export type PracticeType = "Listening" | "Flash";
export type PracticeMode = "Structured" | "Custom";
export type PracticeLevel = "Prefoundation" | "Foundation" | "Construction";
export type PracticeSpeed = "Slower" | "Slow" | "Normal" | "Fast" | "Faster";
export type FormulaName = "None" | "All" | "Small Friends" | "Big Friends" | "Mixed Friends";

// Key order matters: settings are stored as JSON text with keys in declaration order.
export interface StructuredPracticeSettings {
  mode: "Structured";
  level: PracticeLevel;
  practiceType: PracticeType;
  /** Questions per rows value, not per session. */
  numQuestions: number;
  speed: PracticeSpeed;
}

export interface CustomPracticeSettings {
  mode: "Custom";
  practiceType: PracticeType;
  digits: number;
  /** In the order the student picked them. */
  rows: number[];
  formula: FormulaName;
  subtraction: boolean;
  /** Questions per rows value, not per session. */
  numQuestions: number;
  speed: PracticeSpeed;
}

export type PracticeSettings = StructuredPracticeSettings | CustomPracticeSettings;

export interface FormulaSpec {
  formula: FormulaName;
  subtraction: boolean;
}

export interface RoundExercise {
  /** 1 to 5: every number of the question has exactly this many digits. */
  digits: number;
  /** Numbers per question, worked through in list order. */
  rows: readonly number[];
}

export interface LevelRound {
  exercises: readonly RoundExercise[];
  /** Present in the Listening tables only. */
  formulas?: readonly FormulaSpec[];
}

/** Rounds in order; a round's number is its 1-based position. */
export type LevelTable = readonly LevelRound[];

/** Signed whole numbers in presentation order, none 0; the answer is their sum. */
export type Question = number[];

export interface QuestionSet {
  questions: Question[];
  /** 1-based curriculum round of each question; Custom sessions carry 1. */
  rounds: number[];
}
