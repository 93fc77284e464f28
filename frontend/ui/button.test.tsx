// @vitest-environment jsdom
import { createRef } from "react";
import { describe, expect, it, vi } from "vitest";
import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { Button, BUTTON_SIZES, BUTTON_VARIANTS, type ButtonProps } from "./button";

/** The classes of a button rendered with these props. */
function classesOf(props: ButtonProps = {}): string[] {
  const view = render(<Button {...props}>x</Button>);
  const classes = screen.getByRole("button").className.split(" ");
  view.unmount();
  return classes;
}

const common = (lists: string[][]) => lists.reduce((shared, list) => shared.filter((c) => list.includes(c)));

describe("Button", () => {
  it("is a native button in the default variant and size when given neither", () => {
    const view = render(<Button>Go</Button>);
    expect(screen.getByRole("button", { name: "Go" }).tagName).toBe("BUTTON");
    view.unmount();
    expect(classesOf()).toEqual(classesOf({ variant: "default", size: "default" }));
  });

  it.each([
    ["variant", Object.keys(BUTTON_VARIANTS)],
    ["size", Object.keys(BUTTON_SIZES)],
  ] as const)("gives each %s a look of its own over one shared base", (prop, values) => {
    const looks = values.map((value) => classesOf({ [prop]: value }));
    expect(new Set(looks.map((l) => [...l].sort().join(" "))).size).toBe(values.length);
    expect(common(looks).length).toBeGreaterThan(0);
  });

  it("adds nothing for a variant or size outside the tables", () => {
    const odd = classesOf({ variant: "toString", size: "huge" } as unknown as ButtonProps);
    const known = [
      ...Object.keys(BUTTON_VARIANTS).map((variant) => classesOf({ variant } as ButtonProps)),
      ...Object.keys(BUTTON_SIZES).map((size) => classesOf({ size } as ButtonProps)),
    ];
    for (const classes of known) {
      expect(classes).toEqual(expect.arrayContaining(odd));
      expect(odd.length).toBeLessThan(classes.length);
    }
  });

  it("lets the caller's class replace the default it conflicts with, and keeps the rest", () => {
    const defaults = classesOf();
    const height = defaults.find((c) => /^h-\d+$/.test(c))!;
    const colour = defaults.find((c) => /^bg-/.test(c))!;
    const classes = classesOf({ className: "h-12 bg-red-500" });
    expect(classes).toEqual(expect.arrayContaining(["h-12", "bg-red-500"]));
    expect(classes).not.toContain(height);
    expect(classes).not.toContain(colour);
    expect(classes).toEqual(expect.arrayContaining(defaults.filter((c) => c !== height && c !== colour)));
  });

  it("forwards its ref and further props, and a disabled button ignores clicks", async () => {
    const ref = createRef<HTMLButtonElement>();
    const onClick = vi.fn();
    render(
      <Button ref={ref} disabled onClick={onClick} type="submit" aria-label="Send">
        x
      </Button>,
    );
    const button = screen.getByRole("button", { name: "Send" });
    expect(ref.current).toBe(button);
    expect(button).toHaveProperty("type", "submit");
    await userEvent.click(button);
    expect(onClick).not.toHaveBeenCalled();
  });
});
