// Random sources for tests: reproducible, countable and scripted stand-ins for Math.random.

type Draws = (() => number) & { count: number };

/** mulberry32: a small seeded PRNG giving uniform draws in [0, 1). */
export function seeded(seed: number): Draws {
  let state = seed >>> 0;
  const next = (() => {
    next.count++;
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  }) as Draws;
  next.count = 0;
  return next;
}

export function constant(value: number): Draws {
  const next = (() => {
    next.count++;
    return value;
  }) as Draws;
  next.count = 0;
  return next;
}

/** Plays the given draws in order and fails loudly when asked for one more. */
export function scripted(values: readonly number[]): Draws {
  const next = (() => {
    if (next.count >= values.length) throw new Error(`draw ${next.count + 1} asked for, only ${values.length} scripted`);
    return values[next.count++];
  }) as Draws;
  next.count = 0;
  return next;
}

/** A base seed per run, overridable with PRACTICE_SEED to replay a failure. */
export function baseSeed(): number {
  const fromEnv = process.env.PRACTICE_SEED;
  return fromEnv ? Number(fromEnv) >>> 0 : (Date.now() ^ (Math.random() * 0x100000000)) >>> 0;
}
