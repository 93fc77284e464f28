// @vitest-environment jsdom
import { useState } from "react";
import { describe, expect, it, vi } from "vitest";
import { render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { ONBOARDING_SLIDES, OnboardingDialog } from "./OnboardingDialog";

// The owner reopens the dialog on request, as the dashboard does after a reset of all settings.
function Harness({ setSetting, onClose }: { setSetting: (k: string, v: string) => Promise<void>; onClose?: () => void }) {
  const [open, setOpen] = useState(true);
  return (
    <>
      <button type="button" onClick={() => setOpen(true)}>
        Reopen
      </button>
      <OnboardingDialog
        open={open}
        setSetting={setSetting}
        onOpenChange={(next) => {
          onClose?.();
          setOpen(next);
        }}
      />
    </>
  );
}

function dialog() {
  return screen.getByRole("dialog");
}

function title() {
  return within(dialog()).getByRole("heading").textContent;
}

function currentDot(): number {
  const dots = Array.from(screen.getByTestId("onboarding-dots").children);
  expect(dots).toHaveLength(4);
  const current = dots.filter((d) => d.getAttribute("aria-current") === "step");
  expect(current).toHaveLength(1);
  return dots.indexOf(current[0]);
}

describe("OnboardingDialog", () => {
  it("walks the four slides with Next; the last has Get Started and no Skip", async () => {
    const user = userEvent.setup();
    render(<Harness setSetting={vi.fn(() => Promise.resolve())} />);
    const seen: [string | null, number, boolean][] = [];
    for (let i = 0; i < 4; i++) {
      const skip = within(dialog()).queryByRole("button", { name: "Skip" }) !== null;
      seen.push([title(), currentDot(), skip]);
      if (i < 3) await user.click(within(dialog()).getByRole("button", { name: "Next" }));
    }
    expect(seen).toEqual([
      ["Welcome to Quorivo VESKA!", 0, true],
      ["Choose How You Practice", 1, true],
      ["Track Your Progress", 2, true],
      ["Get Started", 3, false],
    ]);
    expect(within(dialog()).getByText(ONBOARDING_SLIDES[3].body)).toBeTruthy();
    expect(within(dialog()).queryByRole("button", { name: "Next" })).toBeNull();
    expect(within(dialog()).getByRole("button", { name: "Get Started" })).toBeTruthy();
  });

  it.each([
    ["Skip on the second slide", 1, "Skip"],
    ["Get Started on the last slide", 3, "Get Started"],
  ])("%s records completion, then closes, and a later opening starts at the welcome slide", async (_, nexts, button) => {
    const user = userEvent.setup();
    const order: string[] = [];
    const setSetting = vi.fn(async (key: string, value: string) => {
      order.push(`set ${key}=${value}`);
    });
    render(<Harness setSetting={setSetting} onClose={() => order.push("closed")} />);
    for (let i = 0; i < nexts; i++) await user.click(screen.getByRole("button", { name: "Next" }));
    await user.click(screen.getByRole("button", { name: button }));

    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(order).toEqual(["set onboarding_completed=true", "closed"]);

    await user.click(screen.getByRole("button", { name: "Reopen" }));
    expect(title()).toBe("Welcome to Quorivo VESKA!");
    expect(currentDot()).toBe(0);
  });

  it("waits for the save before closing, and a second press records nothing more", async () => {
    const user = userEvent.setup();
    let release!: () => void;
    const setSetting = vi.fn(() => new Promise<void>((r) => (release = r)));
    render(<Harness setSetting={setSetting} />);
    await user.click(screen.getByRole("button", { name: "Skip" }));
    await user.click(screen.getByRole("button", { name: "Skip" }));
    expect(screen.getByRole("dialog")).toBeTruthy();
    release();
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(setSetting).toHaveBeenCalledTimes(1);
  });

  it("Escape and a press outside leave it open", async () => {
    const user = userEvent.setup();
    const setSetting = vi.fn(() => Promise.resolve());
    render(<Harness setSetting={setSetting} />);
    await user.keyboard("{Escape}");
    await user.click(dialog().parentElement!);
    expect(title()).toBe("Welcome to Quorivo VESKA!");
    expect(setSetting).not.toHaveBeenCalled();
  });

  it("shows nothing while closed", () => {
    render(<OnboardingDialog open={false} onOpenChange={() => undefined} setSetting={() => Promise.resolve()} />);
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});
