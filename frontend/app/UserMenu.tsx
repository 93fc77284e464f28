// The sidebar's footer: avatar, name and e-mail, and a menu with "Sign Out".
import { useState } from "react";
import { ChevronUp, LogOut } from "lucide-react";
import { cn } from "@/ui/cn";
import { Tooltip, TooltipContent, TooltipTrigger } from "@/ui/tooltip";
import { displayName, initials, primaryEmail, type MenuUser } from "./user-display";

interface UserMenuProps {
  collapsed: boolean;
  user: MenuUser | null | undefined;
  onSignOut: () => void;
}

export function UserMenu({ collapsed, user, onSignOut }: UserMenuProps) {
  const [open, setOpen] = useState(false);
  const name = displayName(user);
  const email = primaryEmail(user);

  const trigger = (
    <button
      type="button"
      // No menu is ever shown while collapsed, so the click does nothing there rather than arm a hidden menu.
      onClick={collapsed ? undefined : () => setOpen((value) => !value)}
      aria-expanded={collapsed ? undefined : open}
      aria-label={collapsed ? name : undefined}
      className={cn(
        "flex w-full items-center gap-3 rounded-md px-3 py-2 text-sm font-medium text-sidebar-foreground/70 transition-colors",
        "hover:bg-sidebar-accent/50 hover:text-sidebar-foreground",
        collapsed && "justify-center px-2",
      )}
    >
      <span className="flex h-7 w-7 shrink-0 items-center justify-center rounded-full bg-primary text-[11px] font-bold text-primary-foreground">
        {initials(name)}
      </span>
      {!collapsed && (
        <>
          <span className="flex min-w-0 flex-1 flex-col items-start text-left">
            <span className="w-full truncate text-xs font-semibold">{name}</span>
            {email !== undefined && <span className="w-full truncate text-[10px] text-sidebar-foreground/40">{email}</span>}
          </span>
          <ChevronUp className={cn("h-4 w-4 shrink-0 transition-transform", open && "rotate-180")} aria-hidden="true" />
        </>
      )}
    </button>
  );

  if (collapsed) {
    return (
      <Tooltip delayDuration={300}>
        <TooltipTrigger asChild>{trigger}</TooltipTrigger>
        <TooltipContent side="right">{name}</TooltipContent>
      </Tooltip>
    );
  }

  return (
    <div className="relative">
      {open && (
        <>
          <div className="fixed inset-0 z-10" data-testid="user-menu-backdrop" onClick={() => setOpen(false)} />
          <div
            role="menu"
            className="absolute bottom-full left-0 right-0 z-20 mb-2 rounded-lg border border-sidebar-accent bg-sidebar p-1 shadow-lg"
          >
            <div className="border-b border-sidebar-accent/50 px-3 py-2">
              <p className="text-xs font-semibold">{name}</p>
              {email !== undefined && <p className="truncate text-[10px] text-sidebar-foreground/40">{email}</p>}
            </div>
            <button
              type="button"
              role="menuitem"
              onClick={() => {
                setOpen(false);
                onSignOut();
              }}
              className={cn(
                "flex w-full items-center gap-2 rounded-md px-3 py-2 text-xs font-medium text-sidebar-foreground/70 transition-colors",
                "hover:bg-sidebar-accent/50 hover:text-sidebar-foreground",
              )}
            >
              <LogOut className="h-3.5 w-3.5" aria-hidden="true" />
              Sign Out
            </button>
          </div>
        </>
      )}
      {trigger}
    </div>
  );
}
