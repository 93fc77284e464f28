// Flash timing: every show and blank of a question is due at a fixed offset from one start time, checked on
// every display frame. A late frame shortens what it covers and nothing after it; chained timers would drift.

export const FLASH_GAP_MS = 500;

/** What the screen shows: the number at `index`, or the blank after it. */
export interface FlashView {
  index: number;
  visible: boolean;
}

/** The clock the schedule runs on: display frames while the window is shown, timers while it is hidden. */
export interface FrameClock {
  now(): number;
  requestFrame(callback: (time: number) => void): number;
  cancelFrame(id: number): void;
  setTimer(callback: () => void, ms: number): number;
  clearTimer(id: number): void;
  hidden(): boolean;
  /** Calls back whenever the window is shown or hidden; yields the unsubscribe. */
  onVisibilityChange(callback: () => void): () => void;
}

export const browserFrameClock: FrameClock = {
  now: () => performance.now(),
  requestFrame: (callback) => requestAnimationFrame(callback),
  cancelFrame: (id) => cancelAnimationFrame(id),
  setTimer: (callback, ms) => window.setTimeout(callback, ms),
  clearTimer: (id) => window.clearTimeout(id),
  hidden: () => document.visibilityState === "hidden",
  onVisibilityChange(callback) {
    document.addEventListener("visibilitychange", callback);
    return () => document.removeEventListener("visibilitychange", callback);
  },
};

/**
 * Step 2k shows number k, step 2k + 1 is the blank after it, step 2n is the end. Step s is due at
 * `stepStart(s)` after the start.
 */
function stepStart(step: number, speedMs: number): number {
  const k = Math.floor(step / 2);
  return k * (speedMs + FLASH_GAP_MS) + (step % 2 === 1 ? speedMs : 0);
}

/**
 * Runs one question's presentation: `draw` is called with each view to show, `done` once at the end.
 * The first number is taken as drawn by the caller (it is on screen from the start). Yields a cancel
 * function that drops every pending frame and timer.
 */
export function runFlash(
  count: number,
  speedMs: number,
  clock: FrameClock,
  draw: (view: FlashView) => void,
  done: () => void,
): () => void {
  if (count <= 0) {
    done();
    return () => {};
  }
  const end = 2 * count;
  let step = 0;
  let start: number | null = null;
  let frame: number | null = null;
  let timer: number | null = null;
  let finished = false;

  const clearPending = () => {
    if (frame !== null) clock.cancelFrame(frame);
    if (timer !== null) clock.clearTimer(timer);
    frame = null;
    timer = null;
  };

  // At most one step per tick, so a step whose time a late frame jumped over is still drawn for one frame.
  const tick = (now: number) => {
    if (finished) return;
    if (start === null) start = now;
    if (step < end && now - start >= stepStart(step + 1, speedMs)) {
      step += 1;
      if (step === end) {
        finished = true;
        clearPending();
        unsubscribe();
        done();
        return;
      }
      draw({ index: Math.floor(step / 2), visible: step % 2 === 0 });
    }
    schedule();
  };

  const schedule = () => {
    clearPending();
    if (finished) return;
    if (clock.hidden()) {
      // No frames come while the window is hidden: the next step on a timer, from the same start time.
      const now = clock.now();
      if (start === null) start = now;
      const wait = Math.max(0, start + stepStart(step + 1, speedMs) - now);
      timer = clock.setTimer(() => {
        timer = null;
        tick(clock.now());
      }, wait);
    } else {
      frame = clock.requestFrame((time) => {
        frame = null;
        tick(time);
      });
    }
  };

  const unsubscribe = clock.onVisibilityChange(() => schedule());
  schedule();

  return () => {
    finished = true;
    clearPending();
    unsubscribe();
  };
}
