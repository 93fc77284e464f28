// @vitest-environment jsdom
import { act, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { FlashPresenter } from "./FlashPresenter";
import { FLASH_GAP_MS, runFlash, type FlashView, type FrameClock } from "./flashSchedule";
import { ListeningPresenter } from "./ListeningPresenter";
import { speechPause, speechRate, spokenText, type SpeechEnv } from "./speech";

afterEach(() => {
  vi.useRealTimers();
});

// A clock whose frames come only when the test says so; timers run on the test's own time line too.
class TestClock implements FrameClock {
  time = 0;
  isHidden = false;
  private frames = new Map<number, (t: number) => void>();
  private timers = new Map<number, { at: number; cb: () => void }>();
  private listeners = new Set<() => void>();
  private nextId = 1;
  now = () => this.time;
  requestFrame = (cb: (t: number) => void) => {
    const id = this.nextId++;
    this.frames.set(id, cb);
    return id;
  };
  cancelFrame = (id: number) => void this.frames.delete(id);
  setTimer = (cb: () => void, ms: number) => {
    const id = this.nextId++;
    this.timers.set(id, { at: this.time + ms, cb });
    return id;
  };
  clearTimer = (id: number) => void this.timers.delete(id);
  hidden = () => this.isHidden;
  onVisibilityChange = (cb: () => void) => {
    this.listeners.add(cb);
    return () => void this.listeners.delete(cb);
  };
  pending = () => this.frames.size + this.timers.size;
  /** One display frame at time t. */
  frame(t: number) {
    this.time = t;
    const due = [...this.frames.values()];
    this.frames.clear();
    for (const cb of due) cb(t);
  }
  /** Runs the timers in time order until none is left (frames are not delivered). */
  runTimers(limit = 10_000) {
    for (let i = 0; i < limit && this.timers.size > 0; i++) {
      const [id, next] = [...this.timers.entries()].sort((a, b) => a[1].at - b[1].at)[0]!;
      this.timers.delete(id);
      this.time = Math.max(this.time, next.at);
      next.cb();
    }
  }
  setHidden(hidden: boolean) {
    this.isHidden = hidden;
    for (const cb of [...this.listeners]) cb();
  }
}

interface Drawn extends FlashView {
  at: number;
}

function flash(count: number, speedMs: number, clock: TestClock) {
  const drawn: Drawn[] = [{ index: 0, visible: true, at: 0 }];
  let doneAt: number | null = null;
  const cancel = runFlash(count, speedMs, clock, (view) => drawn.push({ ...view, at: clock.time }), () => {
    expect(doneAt).toBeNull();
    doneAt = clock.time;
  });
  return { drawn, cancel, doneAt: () => doneAt };
}

/** Frames every `interval` ms from 0 up to `until`, except the ranges skipped (late frames). */
function frames(clock: TestClock, until: number, interval: number, skip: [number, number][] = []) {
  for (let t = 0; t <= until; t += interval) {
    if (skip.some(([a, b]) => t > a && t < b)) continue;
    clock.frame(t);
  }
}

const appearances = (drawn: Drawn[]) => drawn.filter((d) => d.visible);
const hides = (drawn: Drawn[]) => drawn.filter((d) => !d.visible);

describe("Flash schedule", () => {
  it.each([
    ["Faster", 100],
    ["Normal", 500],
    ["Slower", 1000],
  ])("50 numbers at %s stay on schedule from one start time, within one frame", (_name, speedMs) => {
    const clock = new TestClock();
    const frameMs = 1000 / 60;
    const period = speedMs + FLASH_GAP_MS;
    const run = flash(50, speedMs, clock);
    frames(clock, 50 * period + 100, frameMs);
    const shown = appearances(run.drawn);
    expect(shown.map((d) => d.index)).toEqual([...Array(50).keys()]);
    for (const [k, d] of shown.entries()) {
      expect(d.at - k * period).toBeGreaterThanOrEqual(0);
      expect(d.at - k * period).toBeLessThan(frameMs);
      const hidden = hides(run.drawn)[k]!;
      expect(hidden.index).toBe(k);
      expect(Math.abs(hidden.at - d.at - speedMs)).toBeLessThan(frameMs);
    }
    expect(run.doneAt()! - 50 * period).toBeLessThan(frameMs);
    expect(clock.pending()).toBe(0);
  });

  it("takes 4200 ms for 7 numbers at Faster", () => {
    const clock = new TestClock();
    const run = flash(7, 100, clock);
    frames(clock, 5000, 10);
    expect(run.doneAt()).toBe(4200);
  });

  it("a late frame shortens only what it covers", () => {
    const clock = new TestClock();
    const run = flash(4, 500, clock);
    // No frame from 950 to 1080: number 1 was due at 1000.
    frames(clock, 4100, 10, [[950, 1080]]);
    const shown = appearances(run.drawn);
    expect(shown.map((d) => d.at)).toEqual([0, 1080, 2000, 3000]);
    // Its blank still comes on time, so only number 1 is shorter; nothing after it moves.
    expect(hides(run.drawn).map((d) => d.at)).toEqual([500, 1500, 2500, 3500]);
    expect(run.doneAt()).toBe(4000);
  });

  it("a frame later than a whole number's time still draws that number for one frame, then catches up", () => {
    const clock = new TestClock();
    const run = flash(4, 100, clock);
    // Faster: number 1 is due from 600 to 700 and its blank from 700; the frame after 590 comes at 1250.
    frames(clock, 2500, 10, [[590, 1250]]);
    const steps = run.drawn.map((d) => `${d.index}${d.visible ? "+" : "-"}@${d.at}`);
    expect(steps).toEqual(["0+@0", "0-@100", "1+@1250", "1-@1260", "2+@1270", "2-@1300", "3+@1800", "3-@1900"]);
    expect(run.doneAt()).toBe(2400);
  });

  it("shows equal numbers in a row as two flashes with a blank between them", () => {
    const clock = new TestClock();
    const onComplete = vi.fn();
    render(<FlashPresenter numbers={[4, 4]} speedMs={100} onComplete={onComplete} clock={clock} />);
    const seen: string[] = [];
    const look = () => seen.push(document.querySelector("[data-flash-index]")?.textContent ?? "");
    look();
    for (let t = 0; t <= 1200; t += 50) {
      act(() => clock.frame(t));
      if (seen[seen.length - 1] !== (document.querySelector("[data-flash-index]")?.textContent ?? "")) look();
    }
    expect(seen).toEqual(["4", "", "4", ""]);
    expect(onComplete).toHaveBeenCalledTimes(1);
  });

  it("starts again from the first number when given a new list", () => {
    const clock = new TestClock();
    const onComplete = vi.fn();
    const view = render(<FlashPresenter numbers={[1, 2]} speedMs={100} onComplete={onComplete} clock={clock} />);
    for (let t = 0; t <= 650; t += 50) act(() => clock.frame(t));
    expect(document.querySelector("[data-flash-index]")?.textContent).toBe("2");
    view.rerender(<FlashPresenter numbers={[7, 8]} speedMs={100} onComplete={onComplete} clock={clock} />);
    expect(document.querySelector("[data-flash-index]")?.textContent).toBe("7");
    // The new list runs its own schedule from its own first frame.
    for (let t = 700; t <= 2000; t += 50) act(() => clock.frame(t));
    expect(onComplete).toHaveBeenCalledTimes(1);
    expect(clock.pending()).toBe(0);
  });

  it("finishes on timers while the window is hidden, on the same schedule", () => {
    const clock = new TestClock();
    const run = flash(5, 300, clock);
    frames(clock, 900, 16);
    clock.setHidden(true);
    clock.runTimers();
    expect(appearances(run.drawn).map((d) => d.at)).toEqual([0, 800, 1600, 2400, 3200]);
    expect(run.doneAt()).toBe(4000);
    expect(clock.pending()).toBe(0);
  });

  it("goes back to frames when the window is shown again", () => {
    const clock = new TestClock();
    clock.isHidden = true;
    const run = flash(3, 500, clock);
    clock.runTimers(2);
    expect(appearances(run.drawn).map((d) => d.at)).toEqual([0, 1000]);
    clock.setHidden(false);
    for (let t = 1000; t <= 3100; t += 20) clock.frame(t);
    expect(appearances(run.drawn).map((d) => d.at)).toEqual([0, 1000, 2000]);
    expect(run.doneAt()).toBe(3000);
  });

  it("reports an empty question at once, and a cancel drops every pending frame and timer", () => {
    const clock = new TestClock();
    expect(flash(0, 100, clock).doneAt()).toBe(0);
    const run = flash(3, 100, clock);
    clock.frame(0);
    run.cancel();
    expect(clock.pending()).toBe(0);
    clock.setHidden(true);
    expect(clock.pending()).toBe(0);
    expect(run.doneAt()).toBeNull();
  });
});

// Records every utterance and its time; the test ends each one when it chooses.
function speechDouble() {
  vi.useFakeTimers();
  const spoken: { text: string; rate: number; pitch: number; volume: number; at: number; u: SpeechSynthesisUtterance }[] = [];
  const cancels: number[] = [];
  let inEndHandler = false;
  const synth = {
    cancel: () => void cancels.push(Date.now()),
    speak: (u: SpeechSynthesisUtterance) => {
      // Speaking from inside an end handler hangs the webview's queue.
      expect(inEndHandler).toBe(false);
      spoken.push({ text: u.text, rate: u.rate, pitch: u.pitch, volume: u.volume, at: Date.now(), u });
    },
  };
  const env: SpeechEnv = {
    synth,
    makeUtterance: (text) => ({ text }) as unknown as SpeechSynthesisUtterance,
    setTimer: (cb, ms) => setTimeout(cb, ms) as unknown as number,
    clearTimer: (id) => clearTimeout(id),
  };
  const fire = (kind: "onstart" | "onend" | "onerror", i: number) =>
    act(() => {
      inEndHandler = kind !== "onstart";
      (spoken[i]!.u[kind] as unknown as () => void)?.();
      inEndHandler = false;
    });
  const tick = (ms: number) => {
    act(() => {
      vi.advanceTimersByTime(ms);
    });
  };
  return { env, spoken, cancels, fire, tick };
}

describe("ListeningPresenter", () => {
  it.each([
    [1000, 0.85, 300],
    [800, 0.85, 240],
    [500, 1, 150],
    [300, 1.2, 90],
    [100, 1.2, 30],
  ])("at %i ms per number speaks at rate %f with a pause of %i ms", (speedMs, rate, pause) => {
    expect(speechRate(speedMs)).toBe(rate);
    expect(speechPause(speedMs)).toBeCloseTo(pause, 9);
  });

  it.each([
    [5, "5"],
    [-3, "minus 3"],
    [1200, "1200"],
    [-45, "minus 45"],
  ])("speaks %i as %j", (n, text) => {
    expect(spokenText(n)).toBe(text);
  });

  it("at Normal: first number after 100 ms, each next 150 ms after the end, the answer 650 ms after the last", () => {
    const { env, spoken, cancels, fire, tick } = speechDouble();
    const onComplete = vi.fn();
    const t0 = Date.now();
    render(<ListeningPresenter question={[5, -3, 12]} speedMs={500} onComplete={onComplete} speech={env} />);
    expect(cancels).toEqual([t0]);
    tick(99);
    expect(spoken).toHaveLength(0);
    tick(1);
    expect(spoken.map((s) => [s.text, s.at - t0, s.rate, s.pitch, s.volume])).toEqual([["5", 100, 1, 1, 1]]);
    fire("onstart", 0);
    expect(document.querySelector("[data-speaking]")!.getAttribute("data-speaking")).toBe("true");
    tick(700);
    fire("onend", 0);
    expect(document.querySelector("[data-speaking]")!.getAttribute("data-speaking")).toBe("false");
    tick(149);
    expect(spoken).toHaveLength(1);
    tick(1);
    expect(spoken[1]!.at - t0).toBe(950);
    // A failed utterance is skipped like one that ended.
    tick(300);
    fire("onerror", 1);
    tick(150);
    expect(spoken.map((s) => s.text)).toEqual(["5", "minus 3", "12"]);
    tick(40);
    fire("onend", 2);
    tick(649);
    expect(onComplete).not.toHaveBeenCalled();
    tick(1);
    expect(onComplete).toHaveBeenCalledTimes(1);
    tick(10_000);
    expect(onComplete).toHaveBeenCalledTimes(1);
    expect(spoken).toHaveLength(3);
  });

  it("silences speech at once when removed mid-utterance, and speaks nothing later", () => {
    const { env, spoken, cancels, fire, tick } = speechDouble();
    const onComplete = vi.fn();
    const view = render(<ListeningPresenter question={[5, 6, 7]} speedMs={500} onComplete={onComplete} speech={env} />);
    tick(100);
    fire("onstart", 0);
    view.unmount();
    expect(cancels).toHaveLength(2);
    fire("onend", 0);
    tick(10_000);
    expect(spoken.map((s) => s.text)).toEqual(["5"]);
    expect(onComplete).not.toHaveBeenCalled();
  });

  it("without speech synthesis, or with no numbers, reports completion at once", () => {
    const onComplete = vi.fn();
    const { env } = speechDouble();
    render(<ListeningPresenter question={[1, 2]} speedMs={500} onComplete={onComplete} speech={{ ...env, synth: null }} />);
    render(<ListeningPresenter question={[]} speedMs={500} onComplete={onComplete} speech={env} />);
    expect(onComplete).toHaveBeenCalledTimes(2);
    expect(screen.getAllByText("Listening...")).toHaveLength(2);
  });
});
