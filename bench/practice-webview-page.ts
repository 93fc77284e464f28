// The in-page half of the practice webview benchmark: bundled and injected by practice-webview.bench.ts.
// It mounts the app's own FlashPresenter (with its own React copy) and runs the app's generator, timing
// everything inside the page.
import { createElement } from "react";
import { createRoot } from "react-dom/client";
import { FlashPresenter } from "../frontend/practice/FlashPresenter";
import { FLASH_GAP_MS } from "../frontend/practice/flashSchedule";
import { timeLargestSession } from "./support/largest-session";

// Every frame callback first notes its frame's timestamp, so a DOM change can be put on the frame that paints it.
let frameTime = 0;
const realRaf = window.requestAnimationFrame.bind(window);
window.requestAnimationFrame = (cb: FrameRequestCallback) =>
  realRaf((t) => {
    frameTime = t;
    cb(t);
  });

export interface FlashMeasured {
  numbers: number;
  speedMs: number;
  frameMs: number;
  appearMs: number[];
  appearFrames: number[];
  onScreenMs: number[];
  onScreenFrames: number[];
  hidden: number;
  totalMs: number;
  longFrames: number;
}

// The first number comes inside the presenter's own new element.
const holdsNumber = (n: Node) =>
  n instanceof HTMLElement && (n.hasAttribute("data-flash-index") || n.querySelector("[data-flash-index]") !== null);

function nextFrame(): Promise<number> {
  return new Promise((resolve) => realRaf(resolve));
}

const bench = {
  async flash(count: number, speedMs: number): Promise<FlashMeasured> {
    const host = document.createElement("div");
    host.style.cssText = "position:fixed;inset:0;background:#fff;z-index:9999";
    document.body.appendChild(host);
    const numbers = Array.from({ length: count }, (_, i) => (i % 9) + 1);
    const shows: number[] = [];
    const hides: number[] = [];
    let firstShowAt = 0;
    const observer = new MutationObserver((records) => {
      for (const r of records) {
        for (const n of r.addedNodes) if (holdsNumber(n)) {
          if (shows.length === 0) firstShowAt = performance.now();
          shows.push(frameTime);
        }
        for (const n of r.removedNodes) if (holdsNumber(n)) hides.push(frameTime);
      }
    });
    observer.observe(host, { childList: true, subtree: true });
    // Every frame's timestamp, for the frame length and the long frames.
    const frames: number[] = [];
    let watching = true;
    const watch = (t: number) => {
      frames.push(t);
      if (watching) realRaf(watch);
    };
    realRaf(watch);
    await nextFrame();
    await nextFrame();

    const root = createRoot(host);
    let completedAt = 0;
    await new Promise<void>((resolve) => {
      root.render(
        createElement(FlashPresenter, {
          numbers,
          speedMs,
          onComplete: () => {
            completedAt = frameTime;
            resolve();
          },
        }),
      );
    });
    watching = false;
    observer.disconnect();
    root.unmount();
    host.remove();

    // The first number is drawn at mount, outside any frame: the first frame after that paints it.
    const firstPaint = frames.find((t) => t >= firstShowAt) ?? shows[0]!;
    const appearAt = [firstPaint, ...shows.slice(1)];
    const intervals = frames.slice(1).map((t, i) => t - frames[i]!).sort((x, y) => x - y);
    const frameMs = intervals[Math.floor(intervals.length / 2)] ?? 16.7;
    const period = speedMs + FLASH_GAP_MS;
    // An error in frames: milliseconds over the length of the frame the event was drawn in.
    const frameBefore = (t: number) => frames.filter((f) => f < t).pop() ?? t - frameMs;
    const inFrames = (ms: number, at: number) => ms / Math.max(1, at - frameBefore(at));
    const appearMs = appearAt.map((t, k) => t - (firstPaint + k * period));
    const onScreenMs = hides.map((t, k) => t - appearAt[k]! - speedMs);
    return {
      numbers: count,
      speedMs,
      frameMs,
      appearMs,
      appearFrames: appearMs.map((ms, k) => inFrames(ms, appearAt[k]!)),
      onScreenMs,
      onScreenFrames: onScreenMs.map((ms, k) => inFrames(ms, ms >= 0 ? hides[k]! : appearAt[k]!)),
      hidden: hides.length,
      totalMs: completedAt - firstPaint,
      longFrames: intervals.filter((d) => d > 2 * frameMs).length,
    };
  },

  /** Milliseconds of each of `runs` generations of the largest session, after one warm-up. */
  generate: timeLargestSession,
};

export type PracticePageBench = typeof bench;

(window as unknown as { __quorivoPracticeBench: PracticePageBench }).__quorivoPracticeBench = bench;
