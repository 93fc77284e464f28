// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";

const plugin = vi.hoisted(() => ({ info: vi.fn(), error: vi.fn(), registerLogWrapper: vi.fn() }));
vi.mock("@/platform/log", () => plugin);
const reload = vi.hoisted(() => ({ reloadPage: vi.fn() }));
vi.mock("./reload", () => reload);

import { ErrorBoundary } from "./ErrorBoundary";

function Thrower({ value }: { value: unknown }): never {
  throw value;
}

let consoleError: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  plugin.error.mockResolvedValue(undefined);
  plugin.info.mockResolvedValue(undefined);
  consoleError = vi.spyOn(console, "error").mockImplementation(() => {});
});

afterEach(() => {
  vi.restoreAllMocks();
  plugin.error.mockReset();
  plugin.info.mockReset();
  reload.reloadPage.mockReset();
});

function reports(): string[] {
  return consoleError.mock.calls
    .map((args: unknown[]) => args[0])
    .filter((first: unknown): first is string => typeof first === "string" && first.startsWith("[App] Render failed"));
}

describe("ErrorBoundary", () => {
  it("renders its children unchanged while nothing throws", () => {
    render(
      <ErrorBoundary>
        <p>screen</p>
      </ErrorBoundary>,
    );
    expect(screen.getByText("screen")).toBeTruthy();
    expect(plugin.error).not.toHaveBeenCalled();
  });

  it("reports an error to the console and the native log and shows the error screen", async () => {
    const error = new Error("Unable to generate question");
    render(
      <ErrorBoundary>
        <p>sidebar</p>
        <Thrower value={error} />
      </ErrorBoundary>,
    );

    const [report] = reports();
    expect(report).toMatch(/^\[App\] Render failed\nError: Unable to generate question\n/);
    expect(report.startsWith(`[App] Render failed\nError: Unable to generate question\n${error.stack}\nComponent stack:\n`)).toBe(true);
    expect(report.slice(report.indexOf("Component stack:\n"))).toContain("Thrower");
    expect(plugin.error).toHaveBeenCalledWith(report);

    // The whole tree is replaced, not just the failing child.
    expect(screen.queryByText("sidebar")).toBeNull();
    expect(screen.getByRole("heading", { level: 1, name: "Quorivo could not start" })).toBeTruthy();
    expect(screen.getByText("The app encountered an unexpected error while loading. Reload to try again.")).toBeTruthy();
    const detail = document.querySelector("pre");
    expect(detail?.textContent).toBe("Unable to generate question");
    expect(detail?.style.whiteSpace).toBe("pre-wrap");

    await userEvent.click(screen.getByRole("button", { name: "Reload app" }));
    expect(reload.reloadPage).toHaveBeenCalledTimes(1);
  });

  it("reports a thrown text as itself and leaves the detail block empty", () => {
    render(
      <ErrorBoundary>
        <Thrower value="initialize: no publishable key" />
      </ErrorBoundary>,
    );
    const [report] = reports();
    expect(report).toMatch(/^\[App\] Render failed\ninitialize: no publishable key\nComponent stack:\n/);
    expect(plugin.error).toHaveBeenCalledWith(report);
    expect(screen.getByRole("heading", { name: "Quorivo could not start" })).toBeTruthy();
    expect(document.querySelector("pre")?.textContent).toBe("");
  });

  it("treats a thrown null as a failure too", () => {
    render(
      <ErrorBoundary>
        <Thrower value={null} />
      </ErrorBoundary>,
    );
    expect(reports()[0]).toMatch(/^\[App\] Render failed\nnull\nComponent stack:\n/);
    expect(screen.getByRole("heading", { name: "Quorivo could not start" })).toBeTruthy();
  });

  it("keeps the error screen once shown, even when the children would now render", () => {
    const { rerender } = render(
      <ErrorBoundary>
        <Thrower value={new Error("first")} />
      </ErrorBoundary>,
    );
    rerender(
      <ErrorBoundary>
        <p>fine now</p>
      </ErrorBoundary>,
    );
    expect(screen.queryByText("fine now")).toBeNull();
    expect(document.querySelector("pre")?.textContent).toBe("first");
  });
});
