// Speaking a question with the webview's speech synthesis. The next number is always spoken from the pause
// timer: speaking from inside the previous utterance's end handler hangs this webview's speech queue.

const FIRST_NUMBER_DELAY_MS = 100;
const AFTER_LAST_MS = 500;

/** Speech rate of a speed: 1.2 below 400 ms per number, 1 below 600, else 0.85. */
export function speechRate(speedMs: number): number {
  return speedMs < 400 ? 1.2 : speedMs < 600 ? 1 : 0.85;
}

/** The wait after each spoken number: the smaller of 0.3 x speedMs and 400 ms. */
export function speechPause(speedMs: number): number {
  return Math.min(0.3 * speedMs, 400);
}

/** "minus " and the magnitude for a negative number, else its plain digits. */
export function spokenText(n: number): string {
  return n < 0 ? `minus ${String(-n)}` : String(n);
}

interface SpeechPort {
  cancel(): void;
  speak(utterance: SpeechSynthesisUtterance): void;
}

export interface SpeechEnv {
  synth: SpeechPort | null;
  makeUtterance: (text: string) => SpeechSynthesisUtterance;
  setTimer: (callback: () => void, ms: number) => number;
  clearTimer: (id: number) => void;
}

export function browserSpeechEnv(): SpeechEnv {
  const offered = typeof window !== "undefined" && "speechSynthesis" in window && typeof SpeechSynthesisUtterance !== "undefined";
  return {
    synth: offered ? window.speechSynthesis : null,
    makeUtterance: (text) => new SpeechSynthesisUtterance(text),
    setTimer: (callback, ms) => window.setTimeout(callback, ms),
    clearTimer: (id) => window.clearTimeout(id),
  };
}

/**
 * Speaks the numbers in order and calls `done` once after the last pause and 500 ms more; `speaking`
 * reports each utterance's start and end. Yields a stop function that drops the timer and silences speech.
 */
export function speakQuestion(
  numbers: readonly number[],
  speedMs: number,
  env: SpeechEnv,
  speaking: (on: boolean) => void,
  done: () => void,
): () => void {
  const { synth } = env;
  if (!synth || numbers.length === 0) {
    done();
    return () => {};
  }
  let stopped = false;
  let timer: number | null = null;
  const rate = speechRate(speedMs);
  const pause = speechPause(speedMs);
  const later = (callback: () => void, ms: number) => {
    timer = env.setTimer(() => {
      timer = null;
      if (!stopped) callback();
    }, ms);
  };

  const speak = (i: number) => {
    const utterance = env.makeUtterance(spokenText(numbers[i]));
    utterance.rate = rate;
    utterance.pitch = 1;
    utterance.volume = 1;
    let over = false;
    const finish = () => {
      if (over || stopped) return;
      over = true;
      speaking(false);
      later(() => (i + 1 < numbers.length ? speak(i + 1) : later(done, AFTER_LAST_MS)), pause);
    };
    utterance.onstart = () => {
      if (!stopped && !over) speaking(true);
    };
    utterance.onend = finish;
    // A failed utterance is skipped like one that ended.
    utterance.onerror = finish;
    synth.speak(utterance);
  };

  synth.cancel();
  later(() => speak(0), FIRST_NUMBER_DELAY_MS);

  return () => {
    stopped = true;
    if (timer !== null) env.clearTimer(timer);
    timer = null;
    synth.cancel();
  };
}
