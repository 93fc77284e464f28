// Question generation timings: the largest structured session, and long Mixed Friends questions.
// Run: npx tsx bench/practice.bench.ts
import { performance } from "node:perf_hooks";
import { LISTENING_CONSTRUCTION, MIXED_FRIENDS_SPEC } from "../frontend/practice/curriculum";
import { MAX_ATTEMPTS, buildQuestion } from "../frontend/practice/generator";
import type { FormulaSpec } from "../frontend/practice/types";
import { timeLargestSession } from "./support/largest-session";

const ms = (value: number) => `${value.toFixed(2)} ms`;

function stats(samples: number[]) {
  const sorted = [...samples].sort((a, b) => a - b);
  return {
    min: sorted[0],
    median: sorted[Math.floor(sorted.length / 2)],
    max: sorted[sorted.length - 1],
  };
}

// generateQuestion's loop, counting the attempts it takes.
function attemptsFor(digits: number, rows: number, specs: readonly FormulaSpec[]): number | null {
  for (let attempt = 1; attempt <= MAX_ATTEMPTS; attempt++) {
    if (buildQuestion(digits, rows, specs)) return attempt;
  }
  return null;
}

function largestSession() {
  const runs = 20;
  const { times, questions: size, numbers } = timeLargestSession(runs);
  const t = stats(times);
  console.log(`Listening Construction, 30 per rows value: ${size} questions, ${numbers} numbers`);
  console.log(`  buildQuestions over ${runs} runs: min ${ms(t.min)}, median ${ms(t.median)}, max ${ms(t.max)}`);

  // Attempts per question, exercise by exercise, over the same plan.
  let questions = 0;
  let attempts = 0;
  let worst = { label: "", rate: 1 };
  LISTENING_CONSTRUCTION.forEach((round, index) => {
    for (const exercise of round.exercises) {
      for (const rows of exercise.rows) {
        let here = 0;
        for (let i = 0; i < 200; i++) here += attemptsFor(exercise.digits, rows, round.formulas ?? []) ?? MAX_ATTEMPTS;
        questions += 200;
        attempts += here;
        const rate = 200 / here;
        if (rate < worst.rate) worst = { label: `round ${index + 1}, ${exercise.digits} x ${rows}`, rate };
      }
    }
  });
  console.log(`  attempts per question: mean ${(attempts / questions).toFixed(2)} over ${questions} questions`);
  console.log(`  lowest success rate per attempt: ${(worst.rate * 100).toFixed(1)}% (${worst.label})`);
}

function mixedFriends() {
  const count = 1000;
  let attempts = 0;
  let failures = 0;
  const start = performance.now();
  for (let i = 0; i < count; i++) {
    const taken = attemptsFor(2, 25, [MIXED_FRIENDS_SPEC]);
    if (taken === null) {
      failures++;
      attempts += MAX_ATTEMPTS;
    } else {
      attempts += taken;
    }
  }
  const elapsed = performance.now() - start;
  console.log(`Mixed Friends, 2 digits, 25 rows: ${count} questions`);
  console.log(`  total ${ms(elapsed)}, ${ms(elapsed / count)} per question`);
  console.log(`  attempts ${attempts} (${(attempts / count).toFixed(1)} per question), success ${((100 * (count - failures)) / attempts).toFixed(2)}% per attempt`);
  console.log(`  failures ${failures} of ${count} (about one question in ${failures ? Math.round(count / failures) : "∞"})`);
}

largestSession();
mixedFriends();
