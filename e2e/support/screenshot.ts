// Screenshots for looking at screens by hand: only when QUORIVO_SHOTS names a folder.
import { mkdirSync } from "node:fs";
import path from "node:path";
import type { Browser } from "./app";

export async function screenshotIfAsked(browser: Browser, name: string): Promise<void> {
  const dir = process.env.QUORIVO_SHOTS;
  if (!dir) return;
  mkdirSync(dir, { recursive: true });
  // A still page never repaints without acceleration and the driver waits for a frame: keep one coming.
  await browser.execute(() => {
    const el = document.createElement("div");
    el.id = "__screenshot_repaint";
    el.style.cssText = "position:fixed;right:0;bottom:0;width:1px;height:1px;opacity:.01;animation:spin 1s linear infinite";
    document.body.appendChild(el);
  });
  try {
    await browser.saveScreenshot(path.join(dir, `${name}.png`));
  } finally {
    await browser.execute(() => document.getElementById("__screenshot_repaint")?.remove());
  }
}
