// The in-page half of the progress page benchmark: bundled and injected by progress-page.bench.ts, it grows
// the history through the automation hook and times a navigation to the progress page inside the page.
import { grow, hook } from "./support/page-hook";

function sidebarButton(title: string): HTMLButtonElement {
  const found = Array.from(document.querySelectorAll<HTMLButtonElement>("aside nav button")).find(
    (b) => b.innerText.trim() === title,
  );
  if (!found) throw new Error(`no sidebar entry ${title}`);
  return found;
}

/** Resolves once the check holds, looking again after every change to the page. */
function when(check: () => boolean, what: string, timeoutMs = 120_000): Promise<void> {
  return new Promise((resolve, reject) => {
    if (check()) return resolve();
    const observer = new MutationObserver(() => {
      if (!check()) return;
      observer.disconnect();
      clearTimeout(timer);
      resolve();
    });
    const timer = setTimeout(() => {
      observer.disconnect();
      reject(new Error(`timed out waiting for ${what}`));
    }, timeoutMs);
    observer.observe(document.body, { childList: true, subtree: true, characterData: true });
  });
}

const nextFrame = () => new Promise<void>((r) => requestAnimationFrame(() => r()));

/**
 * Resolves once the coming frame has been painted. Frame callbacks run before the frame's layout and paint;
 * without a GPU the webview paints on the page's own thread, so a task queued from the callback runs only
 * after the paint.
 */
const framePainted = () =>
  new Promise<void>((r) =>
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => r();
      channel.port2.postMessage(null);
    }),
  );

function progressShows(sessions: string, rows: number): boolean {
  const tile = Array.from(document.querySelectorAll('[data-testid="progress-stat"]')).find(
    (t) => t.querySelector("p")?.textContent === "Sessions",
  );
  return tile?.querySelector("span")?.textContent === sessions && document.querySelectorAll('[data-testid="session-row"]').length === rows;
}

export interface Measured {
  /** From the sidebar click until the page's elements hold the loaded figures and rows. */
  shown: number;
  /** From the sidebar click until the frame that first shows them has been painted. */
  render: number;
  /** loadProgress("30D") alone, right after. */
  load: number;
  sessions: number;
}

const bench = {
  grow,
  /** Intervals between frames of the idle page, for what one frame costs here. */
  async idleFrames(count: number): Promise<number[]> {
    const out: number[] = [];
    let last = performance.now();
    for (let i = 0; i < count; i++) {
      await nextFrame();
      const now = performance.now();
      out.push(now - last);
      last = now;
    }
    return out;
  },
  /**
   * Time from a change that repaints the whole content column (its background, so that nothing is laid out
   * again and no layer is added) until that frame has been painted, on the page now shown.
   */
  async repaint(count: number): Promise<number[]> {
    const main = document.querySelector("main");
    if (!main) throw new Error("no content column");
    const out: number[] = [];
    for (let i = 0; i < count; i++) {
      await nextFrame();
      const t0 = performance.now();
      main.style.backgroundColor = i % 2 ? "" : "#fefefe";
      await framePainted();
      out.push(performance.now() - t0);
    }
    main.style.backgroundColor = "";
    return out;
  },
  /** The same for a change of one heading's colour: what a frame costs when little is painted. */
  async smallRepaint(count: number): Promise<number[]> {
    const heading = document.querySelector("main h1");
    if (!(heading instanceof HTMLElement)) throw new Error("no heading");
    const out: number[] = [];
    for (let i = 0; i < count; i++) {
      await nextFrame();
      const t0 = performance.now();
      heading.style.color = i % 2 ? "" : "#333";
      await framePainted();
      out.push(performance.now() - t0);
    }
    heading.style.color = "";
    return out;
  },
  async measure(): Promise<Measured> {
    // Start from a light screen (a review that finds no session) with nothing loading, so that only the
    // progress page's own work is timed; the dashboard would add its own unmounting.
    history.pushState(null, "", "/progress/session/0");
    dispatchEvent(new PopStateEvent("popstate"));
    await when(() => document.body.innerText.includes("Session not found"), "the review's not-found state");
    const expected = await hook().loadProgress("30D");
    const rows = Math.min(10, expected.practiceHistory.length);
    await nextFrame();
    await nextFrame();

    const t0 = performance.now();
    sidebarButton("Progress").click();
    await when(() => progressShows(expected.overview.sessions.toLocaleString(), rows), "the progress page's figures");
    const shown = performance.now() - t0;
    await framePainted();
    const render = performance.now() - t0;

    const t1 = performance.now();
    await hook().loadProgress("30D");
    const load = performance.now() - t1;
    return { shown, render, load, sessions: expected.overview.sessions };
  },
};

export type PageBench = typeof bench;

(window as unknown as { __quorivoProgressBench: PageBench }).__quorivoProgressBench = bench;
