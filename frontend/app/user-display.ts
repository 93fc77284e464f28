// What the user menu shows of the signed-in user.
export interface MenuUser {
  firstName?: string | null;
  username?: string | null;
  emailAddresses?: ReadonlyArray<{ emailAddress: string }> | null;
}

export function displayName(user: MenuUser | null | undefined): string {
  return user?.firstName ?? user?.username ?? "User";
}

export function primaryEmail(user: MenuUser | null | undefined): string | undefined {
  return user?.emailAddresses?.[0]?.emailAddress;
}

// First character of every blank-separated part, upper-cased, at most two; counted in code points.
export function initials(name: string): string {
  const letters = name
    .split(" ")
    .map((part) => Array.from(part)[0] ?? "")
    .join("")
    .toUpperCase();
  return Array.from(letters).slice(0, 2).join("");
}
