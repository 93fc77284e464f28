// @vitest-environment jsdom
import { createRef, useState, type ComponentType, type RefObject } from "react";
import { describe, expect, it } from "vitest";
import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from "./card";
import { Input } from "./input";
import { Skeleton } from "./skeleton";
import { Switch } from "./switch";
import { Tabs, TabsList, TabsTrigger } from "./tabs";

type Plain = ComponentType<{ className?: string; ref?: RefObject<HTMLElement | null>; "data-testid"?: string }>;

/** The classes of the component rendered with this class, and the element itself. */
function renderWith(Component: Plain, className?: string) {
  const ref = createRef<HTMLElement>();
  const view = render(<Component ref={ref} className={className} data-testid="c" />);
  const element = screen.getByTestId("c");
  const classes = element.className.split(" ");
  return { element, ref, classes, unmount: view.unmount };
}

describe("plain kit components", () => {
  // Each override conflicts with one of the component's own classes.
  it.each([
    ["Card", Card, "DIV", "rounded-none"],
    ["CardHeader", CardHeader, "DIV", "p-0"],
    ["CardTitle", CardTitle, "H3", "tracking-wide"],
    ["CardDescription", CardDescription, "P", "text-xs"],
    ["CardContent", CardContent, "DIV", "p-0"],
    ["Skeleton", Skeleton, "DIV", "rounded-none"],
  ] as [string, Plain, string, string][])(
    "%s renders its element, forwards the ref and lets the caller's class replace the one it conflicts with",
    (_name, Component, tag, override) => {
      const plain = renderWith(Component);
      plain.unmount();
      const { element, ref, classes } = renderWith(Component, override);
      expect(element.tagName).toBe(tag);
      expect(ref.current).toBe(element);
      expect(classes.filter((c) => !plain.classes.includes(c))).toEqual([override]);
      expect(classes.at(-1)).toBe(override);
      const replaced = plain.classes.filter((c) => !classes.includes(c));
      expect(replaced.length).toBeGreaterThan(0);
    },
  );

  it("Input passes its type, and the caller's height replaces its own", () => {
    render(<Input type="number" placeholder="Plain" />);
    const plain = screen.getByPlaceholderText("Plain").className.split(" ");
    render(<Input type="number" placeholder="Answer" className="h-12" />);
    const input = screen.getByPlaceholderText("Answer");
    expect(input).toHaveProperty("type", "number");
    const classes = input.className.split(" ");
    expect(classes.filter((c) => !plain.includes(c))).toEqual(["h-12"]);
    expect(plain.filter((c) => !classes.includes(c))).toEqual([plain.find((c) => /^h-\d+$/.test(c))]);
  });
});

describe("Switch", () => {
  function Controlled() {
    const [checked, setChecked] = useState(false);
    return <Switch aria-label="Sound" checked={checked} onCheckedChange={setChecked} />;
  }

  it("turns on and off from clicks and keys, moving its thumb", async () => {
    render(<Controlled />);
    const track = screen.getByRole("switch", { name: "Sound" });
    const thumb = track.firstElementChild as HTMLElement;
    expect(track.getAttribute("data-state")).toBe("unchecked");
    expect(thumb.getAttribute("data-state")).toBe("unchecked");

    await userEvent.click(track);
    expect(track.getAttribute("aria-checked")).toBe("true");
    expect(thumb.getAttribute("data-state")).toBe("checked");

    track.focus();
    await userEvent.keyboard(" ");
    expect(track.getAttribute("aria-checked")).toBe("false");
    expect(thumb.getAttribute("data-state")).toBe("unchecked");
  });
});

describe("Tabs", () => {
  it("marks the trigger whose value equals the Tabs value as active", async () => {
    function Controlled() {
      const [value, setValue] = useState("a");
      return (
        <Tabs value={value} onValueChange={setValue}>
          <TabsList>
            <TabsTrigger value="a">A</TabsTrigger>
            <TabsTrigger value="b">B</TabsTrigger>
          </TabsList>
        </Tabs>
      );
    }
    render(<Controlled />);
    const [a, b] = screen.getAllByRole("tab");
    expect(a.getAttribute("data-state")).toBe("active");
    expect(b.getAttribute("data-state")).toBe("inactive");
    await userEvent.click(b);
    expect(b.getAttribute("data-state")).toBe("active");
    expect(a.getAttribute("data-state")).toBe("inactive");
  });
});
