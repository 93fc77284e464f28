import { describe, expect, it } from "vitest";
import { displayName, initials, primaryEmail, type MenuUser } from "./user-display";

describe("user display", () => {
  it.each<[string, MenuUser | null | undefined, string, string, string | undefined]>([
    ["first name with a blank", { firstName: "Mary Ann", username: "mann" }, "Mary Ann", "MA", undefined],
    ["two leading blanks", { firstName: "  bob" }, "  bob", "B", undefined],
    ["username when no first name", { firstName: null, username: "j.doe" }, "j.doe", "J", undefined],
    ["username when first name absent", { username: "kim" }, "kim", "K", undefined],
    ["null user", null, "User", "U", undefined],
    ["undefined user", undefined, "User", "U", undefined],
    ["empty first name is kept", { firstName: "", username: "x" }, "", "", undefined],
    ["neither name", { firstName: null, username: null }, "User", "U", undefined],
    ["three parts cut to two", { firstName: "ana maria lucia" }, "ana maria lucia", "AM", undefined],
    ["trailing and double blanks", { firstName: "li  wei " }, "li  wei ", "LW", undefined],
    ["upper-casing before the cut", { firstName: "ßa" }, "ßa", "SS", undefined],
    ["astral first letter", { firstName: "𝒜lice bob" }, "𝒜lice bob", "𝒜B", undefined],
    [
      "first e-mail address",
      { firstName: "Sam", emailAddresses: [{ emailAddress: "sam@x.example" }, { emailAddress: "other@x.example" }] },
      "Sam",
      "S",
      "sam@x.example",
    ],
    ["no e-mail addresses", { firstName: "Sam", emailAddresses: [] }, "Sam", "S", undefined],
  ])("%s", (_label, user, name, letters, email) => {
    expect(displayName(user)).toBe(name);
    expect(initials(displayName(user))).toBe(letters);
    expect(primaryEmail(user)).toBe(email);
  });
});
