// The host's start-up, window and log, driven through the real binary.
import { afterEach, describe, expect, it } from "vitest";
import { eventually, removeDataHome, runAppDirect, startApp, freshDataHome, type RunningApp } from "./support/app";
import { invokeFromPage } from "./support/commands";

const STARTUP_LINE = /^\[\d{4}-\d{2}-\d{2}\]\[\d{2}:\d{2}:\d{2}\]\[quorivo_desktop_lib\]\[INFO\] Quorivo startup complete$/m;

describe("host", () => {
  let app: RunningApp | undefined;
  afterEach(async () => {
    await app?.stop();
    if (app) removeDataHome(app.dataHome);
    app = undefined;
  });

  it("starts once, logs the start-up line, opens the window at 1200 x 800 titled Quorivo VESKA", async () => {
    app = await startApp();
    const { browser } = app;
    await eventually(async () => (await browser.getTitle()) === "Quorivo VESKA", "page title");
    await eventually(() => STARTUP_LINE.test(app!.logFile()), "start-up line in the log file");
    expect(app.output().match(/Quorivo startup complete/g)).toHaveLength(1);
    expect(app.output()).toMatch(STARTUP_LINE);
    expect(app.logFile().match(/Quorivo startup complete/g)).toHaveLength(1);

    const inner = await browser.execute(() => [window.innerWidth, window.innerHeight]);
    expect(inner).toEqual([1200, 800]);
    const title = await invokeFromPage(browser, "plugin:window|title");
    expect(title).toEqual({ ok: true, value: "Quorivo VESKA" });
  });

  it("keeps the window at least 900 x 600 and allows larger sizes", async () => {
    app = await startApp();
    const { browser } = app;
    await browser.setWindowRect(null, null, 500, 400);
    const small = await eventually(async () => {
      const size = await browser.execute(() => [window.innerWidth, window.innerHeight]);
      return size[0] < 1200 ? size : undefined;
    }, "the shrink to apply");
    expect(small).toEqual([900, 600]);
    await browser.setWindowRect(null, null, 1400, 1000);
    await eventually(async () => (await browser.execute(() => window.innerWidth)) > 1200, "grow");
  });

  it("ends with exit code 0 when its window closes", async () => {
    app = await startApp();
    await eventually(async () => (await app!.browser.getTitle()) === "Quorivo VESKA", "page title");
    await app.browser.closeWindow().catch(() => undefined);
    await eventually(() => app!.exitCode() !== undefined, "the app to exit");
    expect(app.exitCode()).toBe(0);
  });

  it("uses the built-in key when VITE_CLERK_PUBLISHABLE_KEY is empty", async () => {
    app = await startApp({ env: { VITE_CLERK_PUBLISHABLE_KEY: "" } });
    await eventually(() => /Quorivo startup complete/.test(app!.output()), "start-up line");
  });
});

describe("host start-up failures", () => {
  it("exits 101 with the message when the key has a leading blank", async () => {
    const dataHome = freshDataHome();
    try {
      const r = await runAppDirect(
        { XDG_DATA_HOME: dataHome, VITE_CLERK_PUBLISHABLE_KEY: " pk_test_MTI3LjAuMC4xOjQ0MzEk" },
        { expectEnd: [101] },
      );
      expect(r.code).toBe(101);
      expect(r.stderr.trim()).toBe("error while running Quorivo VESKA: Publishable key not valid.");
      expect(r.stdout).not.toMatch(/Quorivo startup complete/);
    } finally {
      removeDataHome(dataHome);
    }
  });
});
