// @vitest-environment jsdom
import { createRef } from "react";
import { describe, expect, it, vi } from "vitest";
import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { Button } from "./button";

function classesOf(element: HTMLElement): string[] {
  return element.className.split(" ");
}

const BASE = ["inline-flex", "items-center", "justify-center", "whitespace-nowrap", "rounded-md", "text-sm", "font-medium", "cursor-pointer"];

describe("Button", () => {
  it("defaults to the default variant and size", () => {
    render(<Button>Go</Button>);
    const button = screen.getByRole("button", { name: "Go" });
    expect(button.tagName).toBe("BUTTON");
    expect(classesOf(button)).toEqual(expect.arrayContaining([...BASE, "bg-primary", "text-primary-foreground", "h-10", "px-4", "py-2"]));
  });

  it.each([
    ["default", ["bg-primary", "text-primary-foreground", "hover:bg-primary/90"]],
    ["destructive", ["bg-destructive", "text-destructive-foreground", "hover:bg-destructive/90"]],
    ["outline", ["border", "border-input", "bg-background", "hover:bg-accent", "hover:text-accent-foreground"]],
    ["secondary", ["bg-secondary", "text-secondary-foreground", "hover:bg-secondary/80"]],
    ["ghost", ["hover:bg-accent", "hover:text-accent-foreground"]],
    ["link", ["text-primary", "underline-offset-4", "hover:underline"]],
  ] as const)("variant %s", (variant, expected) => {
    render(<Button variant={variant}>V</Button>);
    const classes = classesOf(screen.getByRole("button"));
    expect(classes).toEqual(expect.arrayContaining([...BASE, ...expected]));
    if (variant !== "default") expect(classes).not.toContain("bg-primary");
  });

  it.each([
    ["default", ["h-10", "px-4", "py-2"], []],
    ["sm", ["h-9", "px-3"], ["py-2", "h-10"]],
    ["lg", ["h-11", "px-8"], ["py-2", "h-10"]],
    ["icon", ["h-10", "w-10"], ["px-4", "py-2"]],
  ] as const)("size %s", (size, present, absent) => {
    render(<Button size={size}>S</Button>);
    const classes = classesOf(screen.getByRole("button"));
    expect(classes).toEqual(expect.arrayContaining([...present]));
    for (const name of absent) expect(classes).not.toContain(name);
  });

  it("adds nothing for a variant or size outside the tables", () => {
    const odd = { variant: "toString", size: "huge" } as unknown as { variant: "default"; size: "default" };
    render(<Button {...odd}>Odd</Button>);
    const classes = classesOf(screen.getByRole("button"));
    expect(classes).toEqual(expect.arrayContaining(BASE));
    for (const name of ["bg-primary", "h-10", "h-9", "px-4", "hover:bg-accent"]) expect(classes).not.toContain(name);
  });

  it("lets the caller's class replace a conflicting default", () => {
    render(<Button className="h-12 bg-red-500">Tall</Button>);
    const classes = classesOf(screen.getByRole("button"));
    expect(classes).toContain("h-12");
    expect(classes).not.toContain("h-10");
    expect(classes).toContain("bg-red-500");
    expect(classes).not.toContain("bg-primary");
    expect(classes).toContain("hover:bg-primary/90");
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
    expect(classesOf(button)).toEqual(expect.arrayContaining(["disabled:opacity-50", "disabled:pointer-events-none"]));
    await userEvent.click(button);
    expect(onClick).not.toHaveBeenCalled();
  });
});
