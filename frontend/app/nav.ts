// The sidebar's entries and the rule that marks one active.
import type { LucideIcon } from "lucide-react";
import { ChartColumn, LayoutDashboard, Newspaper, Settings, Shield, Volume2, Zap } from "lucide-react";

export interface NavItem {
  title: string;
  href: string;
  icon: LucideIcon;
  adminOnly?: boolean;
}

export const PRACTICE_NAV_ITEMS: readonly NavItem[] = [
  { title: "Dashboard", href: "/", icon: LayoutDashboard },
  { title: "Listening", href: "/listening", icon: Volume2 },
  { title: "Flash", href: "/flash", icon: Zap },
  { title: "Progress", href: "/progress", icon: ChartColumn },
];

export const MORE_NAV_ITEMS: readonly NavItem[] = [
  { title: "Updates", href: "/updates", icon: Newspaper },
  { title: "Admin", href: "/admin", icon: Shield, adminOnly: true },
  { title: "Settings", href: "/settings", icon: Settings },
];

// A plain, case-sensitive prefix test, unlike route matching: "/Progress" shows the page with nothing active.
export function isNavItemActive(href: string, pathname: string): boolean {
  return href === "/" ? pathname === "/" : pathname.startsWith(href);
}

export function visibleMoreItems(isAdmin: boolean): NavItem[] {
  return MORE_NAV_ITEMS.filter((item) => !item.adminOnly || isAdmin);
}
