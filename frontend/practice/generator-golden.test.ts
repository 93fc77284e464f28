// The generator's draws and results for seeded sources, as recorded before its lookups were precomputed.
import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import { buildQuestions } from "./generator";
import { GOLDEN_CASES } from "./generator-golden-cases";
import { seeded } from "./test-random";

interface Golden {
  seed: number;
  draws: number;
  questions?: number[][];
  rounds?: number[];
  error?: string;
}

const golden = JSON.parse(readFileSync(new URL("./generator.golden.json", import.meta.url), "utf8")) as Golden[];

describe("generator against its recorded draws", () => {
  it.each(GOLDEN_CASES.map((c, i) => [`${c.settings.mode} ${JSON.stringify(c.settings)}`, c, golden[i]!] as const))(
    "%s",
    (_name, { seed, settings }, expected) => {
      expect(expected.seed).toBe(seed);
      const random = seeded(seed);
      let outcome: Omit<Golden, "seed">;
      try {
        const set = buildQuestions(settings, random);
        outcome = { draws: random.count, questions: set.questions, rounds: set.rounds };
      } catch (e) {
        outcome = { draws: random.count, error: (e as Error).message };
      }
      const recorded: Omit<Golden, "seed"> = expected.error
        ? { draws: expected.draws, error: expected.error }
        : { draws: expected.draws, questions: expected.questions, rounds: expected.rounds };
      expect(outcome).toEqual(recorded);
    },
  );
});
