// Frame of the signed-in screens: the dark sidebar with navigation and user menu, and the scrolling content column.
import { useState } from "react";
import { Outlet, useLocation, useNavigate } from "react-router";
import { useAuth, useUser } from "@clerk/react";
import { isAdmin as isAdminRole } from "@/auth";
import { Button } from "@/ui/button";
import { cn } from "@/ui/cn";
import { ScrollArea } from "@/ui/scroll-area";
import { Tooltip, TooltipContent, TooltipTrigger } from "@/ui/tooltip";
import { PRACTICE_NAV_ITEMS, isNavItemActive, visibleMoreItems, type NavItem } from "./nav";
import { UserMenu } from "./UserMenu";

function MenuGlyph() {
  return (
    <svg width="16" height="16" viewBox="0 0 16 16" fill="none" stroke="currentColor" strokeWidth="1.5" strokeLinecap="round" aria-hidden="true">
      <path d="M3 4h10M3 8h10M3 12h10" />
    </svg>
  );
}

function GroupHeading({ collapsed, title, className }: { collapsed: boolean; title: string; className?: string }) {
  return (
    <div className={cn("mb-2 px-3", className)}>
      {!collapsed && <p className="text-xs font-semibold uppercase tracking-wider text-sidebar-foreground/50">{title}</p>}
    </div>
  );
}

function NavButton({ item, active, collapsed, onSelect }: { item: NavItem; active: boolean; collapsed: boolean; onSelect: () => void }) {
  const Icon = item.icon;
  const button = (
    <button
      type="button"
      onClick={onSelect}
      aria-current={active ? "page" : undefined}
      aria-label={collapsed ? item.title : undefined}
      className={cn(
        "flex items-center gap-3 rounded-md px-3 py-2 text-sm font-medium transition-colors",
        active
          ? "bg-sidebar-accent text-sidebar-accent-foreground"
          : "text-sidebar-foreground/70 hover:bg-sidebar-accent/50 hover:text-sidebar-foreground",
        collapsed && "justify-center px-2",
      )}
    >
      <Icon className="h-5 w-5 shrink-0" aria-hidden="true" />
      {!collapsed && <span>{item.title}</span>}
    </button>
  );
  if (!collapsed) return button;
  return (
    <Tooltip delayDuration={300}>
      <TooltipTrigger asChild>{button}</TooltipTrigger>
      <TooltipContent side="right">{item.title}</TooltipContent>
    </Tooltip>
  );
}

export function AppLayout() {
  const location = useLocation();
  const navigate = useNavigate();
  const { signOut, orgRole } = useAuth();
  const { user } = useUser();
  const isAdmin = isAdminRole(orgRole);
  const [collapsed, setCollapsed] = useState(false);

  const renderItem = (item: NavItem) => (
    <NavButton
      key={item.href}
      item={item}
      active={isNavItemActive(item.href, location.pathname)}
      collapsed={collapsed}
      onSelect={() => navigate(item.href)}
    />
  );

  return (
    <div className="flex h-screen overflow-hidden bg-background">
      <aside
        className={cn(
          "flex flex-col border-r border-border bg-sidebar text-sidebar-foreground transition-all duration-200",
          collapsed ? "w-[68px]" : "w-[240px]",
        )}
      >
        <div
          className={cn(
            "flex h-14 shrink-0 items-center border-b border-sidebar-accent",
            collapsed ? "justify-center px-1" : "justify-between px-4",
          )}
        >
          {collapsed ? (
            <button type="button" aria-label="Expand sidebar" onClick={() => setCollapsed(false)} className="transition-opacity hover:opacity-80">
              <img src="/images/icon.png" alt="Quorivo VESKA" className="h-10 w-10" />
            </button>
          ) : (
            <>
              <span className="text-lg font-bold tracking-tight">
                Quorivo <span className="text-blue-400">VESKA</span>
              </span>
              <Button
                variant="ghost"
                size="icon"
                aria-label="Collapse sidebar"
                className="h-8 w-8 text-sidebar-foreground hover:bg-sidebar-accent"
                onClick={() => setCollapsed(true)}
              >
                <MenuGlyph />
              </Button>
            </>
          )}
        </div>

        <ScrollArea className="flex-1 px-3 py-4">
          <nav className="flex flex-col gap-1">
            <GroupHeading collapsed={collapsed} title="Practice" />
            {PRACTICE_NAV_ITEMS.map(renderItem)}
            <GroupHeading collapsed={collapsed} title="More" className="mt-4" />
            {visibleMoreItems(isAdmin).map(renderItem)}
          </nav>
        </ScrollArea>

        <div className="shrink-0 border-t border-sidebar-accent p-3">
          <UserMenu collapsed={collapsed} user={user} onSignOut={() => void signOut()} />
        </div>
      </aside>

      <main className="flex-1 overflow-hidden">
        <ScrollArea className="h-full">
          <div className="mx-auto flex w-full max-w-4xl flex-col p-6">
            <Outlet />
          </div>
        </ScrollArea>
      </main>
    </div>
  );
}
