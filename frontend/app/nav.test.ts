import { describe, expect, it } from "vitest";
import { MORE_NAV_ITEMS, PRACTICE_NAV_ITEMS, isNavItemActive, visibleMoreItems } from "./nav";

const ALL = [...PRACTICE_NAV_ITEMS, ...MORE_NAV_ITEMS];

function activeTitles(pathname: string): string[] {
  return ALL.filter((item) => isNavItemActive(item.href, pathname)).map((item) => item.title);
}

describe("active navigation item", () => {
  it.each([
    ["/", ["Dashboard"]],
    ["/listening", ["Listening"]],
    ["/flash", ["Flash"]],
    ["/progress", ["Progress"]],
    ["/progress/session/12", ["Progress"]],
    ["/updates", ["Updates"]],
    ["/admin", ["Admin"]],
    ["/settings", ["Settings"]],
    ["/settings/", ["Settings"]],
    ["/Progress", []],
    ["/structure", []],
    ["/contact", []],
    ["/terms", []],
    ["/privacy", []],
    ["/sign-in", []],
    // A plain prefix test: this is the rule, not an accident.
    ["/flashcards", ["Flash"]],
  ])("%s marks %j", (pathname, expected) => {
    expect(activeTitles(pathname)).toEqual(expected);
  });
});

describe("More items", () => {
  it.each([
    [true, ["Updates", "Admin", "Settings"]],
    [false, ["Updates", "Settings"]],
  ])("for an administrator: %s", (admin, titles) => {
    expect(visibleMoreItems(admin).map((item) => item.title)).toEqual(titles);
  });
});
