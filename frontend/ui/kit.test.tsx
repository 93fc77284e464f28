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

describe("plain kit components", () => {
  it.each([
    ["Card", Card, "DIV", "rounded-xl", ["border", "bg-card", "shadow-sm"], ["rounded-lg"]],
    ["CardHeader", CardHeader, "DIV", "p-2", ["flex", "flex-col", "space-y-1.5"], ["p-6"]],
    ["CardTitle", CardTitle, "H3", "tracking-wide", ["text-2xl", "font-semibold", "leading-none"], ["tracking-tight"]],
    ["CardDescription", CardDescription, "P", "text-xs", ["text-muted-foreground"], ["text-sm"]],
    ["CardContent", CardContent, "DIV", "p-2", [], ["p-6", "pt-0"]],
    ["Skeleton", Skeleton, "DIV", "rounded-full", ["animate-pulse", "bg-muted"], ["rounded-md"]],
  ] as [string, ComponentType<{ className?: string; ref?: RefObject<HTMLElement | null>; "data-testid"?: string }>, string, string, string[], string[]][])(
    "%s renders its element, forwards the ref and lets the caller's class win",
    (_name, Component, tag, override, kept, dropped) => {
      const ref = createRef<HTMLElement>();
      render(<Component ref={ref} className={override} data-testid="c" />);
      const element = screen.getByTestId("c");
      expect(element.tagName).toBe(tag);
      expect(ref.current).toBe(element);
      const classes = element.className.split(" ");
      expect(classes).toEqual(expect.arrayContaining([...kept, override]));
      expect(classes[classes.length - 1]).toBe(override);
      for (const name of dropped) expect(classes).not.toContain(name);
    },
  );

  it("Input passes its type and keeps the kit's look", () => {
    render(<Input type="number" placeholder="Answer" className="h-12" />);
    const input = screen.getByPlaceholderText("Answer");
    expect(input).toHaveProperty("type", "number");
    expect(input.className.split(" ")).toEqual(expect.arrayContaining(["h-12", "border-input", "placeholder:text-muted-foreground"]));
    expect(input.className.split(" ")).not.toContain("h-10");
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
    expect(track.className).toContain("data-[state=checked]:bg-primary");
    expect(track.className).toContain("data-[state=unchecked]:bg-input");
    expect(thumb.className).toContain("data-[state=checked]:translate-x-5");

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
    expect(b.className).toContain("data-[state=active]:bg-background");
    await userEvent.click(b);
    expect(b.getAttribute("data-state")).toBe("active");
    expect(a.getAttribute("data-state")).toBe("inactive");
  });
});
