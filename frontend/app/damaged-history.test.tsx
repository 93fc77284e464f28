// @vitest-environment jsdom
// A stored history that cannot be opened reaches the error screen through the settings provider.
import { render, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { freshStorage, legacyText, type MemoryStorage } from "@/db/test-support";

let provider: typeof import("@/db/SettingsProvider");
let storage: MemoryStorage;

beforeEach(async () => {
  storage = freshStorage().localStorage;
  provider = await import("@/db/SettingsProvider");
});

afterEach(() => {
  vi.restoreAllMocks();
});

describe("a damaged history at start", () => {
  it("hands a stored history that cannot be opened to the error screen, never the defaults, and keeps it", async () => {
    const junk = legacyText(new TextEncoder().encode("no database here ".repeat(20)));
    storage.setItem("veska-desktop-db", junk);
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const { ErrorBoundary } = await import("./ErrorBoundary");
    function Probe() {
      const { settings } = provider.useSettings();
      return <p>{`onboarding ${String(settings.onboarding_completed)}`}</p>;
    }
    const view = render(
      <ErrorBoundary>
        <provider.SettingsProvider>
          <Probe />
        </provider.SettingsProvider>
      </ErrorBoundary>,
    );
    await waitFor(() => expect(view.getByRole("heading").textContent).toBe("Your practice history could not be opened"));
    expect(view.getByText(/^Nothing was changed/)).toBeTruthy();
    expect(view.container.querySelector("pre")?.textContent).toBe("file is not a database");
    expect(view.getByRole("button", { name: "Reload app" })).toBeTruthy();
    expect(view.queryByText(/^onboarding/)).toBeNull();
    expect(storage.getItem("veska-desktop-db")).toBe(junk);
  });
});
