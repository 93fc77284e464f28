import { describe, expect, it } from "vitest";
import { MORE_NAV_ITEMS, PRACTICE_NAV_ITEMS, isAdminRole, isNavItemActive, visibleMoreItems } from "./nav";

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

describe("administrator entries", () => {
  it.each([
    ["org:admin", true],
    ["org:member", false],
    ["ORG:ADMIN", false],
    ["org:admin ", false],
    [null, false],
    [undefined, false],
  ])("role %j is admin: %s", (role, expected) => {
    expect(isAdminRole(role)).toBe(expected);
    const titles = visibleMoreItems(isAdminRole(role)).map((item) => item.title);
    expect(titles).toEqual(expected ? ["Updates", "Admin", "Settings"] : ["Updates", "Settings"]);
  });
});
