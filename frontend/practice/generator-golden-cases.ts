// Sessions whose every random draw is pinned by generator.golden.json (recorded from a seeded source), so a
// faster generator can be checked to draw and build exactly as before.
import type { PracticeSettings } from "./types";

const custom = (practiceType: "Listening" | "Flash", digits: number, rows: number[], formula: string, subtraction: boolean, numQuestions: number) =>
  ({ mode: "Custom", practiceType, digits, rows, formula, subtraction, numQuestions, speed: "Normal" }) as PracticeSettings;

export const GOLDEN_CASES: { seed: number; settings: PracticeSettings }[] = [
  { seed: 1, settings: { mode: "Structured", level: "Construction", practiceType: "Listening", numQuestions: 1, speed: "Normal" } },
  { seed: 2, settings: { mode: "Structured", level: "Foundation", practiceType: "Listening", numQuestions: 1, speed: "Normal" } },
  { seed: 3, settings: { mode: "Structured", level: "Prefoundation", practiceType: "Listening", numQuestions: 1, speed: "Normal" } },
  { seed: 4, settings: { mode: "Structured", level: "Foundation", practiceType: "Flash", numQuestions: 1, speed: "Normal" } },
  { seed: 5, settings: custom("Listening", 2, [25, 15], "Mixed Friends", false, 2) },
  { seed: 6, settings: custom("Listening", 4, [25], "Big Friends", true, 2) },
  { seed: 7, settings: custom("Listening", 1, [50], "All", true, 2) },
  { seed: 8, settings: custom("Listening", 3, [9, 3], "Small Friends", false, 3) },
  { seed: 9, settings: custom("Flash", 5, [7], "None", false, 3) },
  { seed: 10, settings: custom("Listening", 1, [3], "Mixed Friends", false, 1) },
];
