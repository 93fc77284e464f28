// Timing the generation of the largest session the app offers (Listening Construction at 30 per rows value),
// shared by the Node benchmark and the webview's page half.
import { buildQuestions } from "../../frontend/practice/generator";
import type { StructuredPracticeSettings } from "../../frontend/practice/types";

/** Milliseconds of each of `runs` generations, after one warm-up, with the size of the session generated. */
export function timeLargestSession(runs: number): { times: number[]; questions: number; numbers: number } {
  const settings: StructuredPracticeSettings = {
    mode: "Structured",
    level: "Construction",
    practiceType: "Listening",
    numQuestions: 30,
    speed: "Normal",
  };
  buildQuestions(settings); // warm-up
  const times: number[] = [];
  let questions = 0;
  let numbers = 0;
  for (let i = 0; i < runs; i++) {
    const t0 = performance.now();
    const set = buildQuestions(settings);
    times.push(performance.now() - t0);
    questions = set.questions.length;
    numbers = set.questions.reduce((n, q) => n + q.length, 0);
  }
  return { times, questions, numbers };
}
