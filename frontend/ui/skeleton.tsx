// Pulsing placeholder block; the caller's classes give its size.
import { forwardRef, type HTMLAttributes } from "react";
import { cn } from "./cn";

export const Skeleton = forwardRef<HTMLDivElement, HTMLAttributes<HTMLDivElement>>(function Skeleton({ className, ...props }, ref) {
  return <div ref={ref} className={cn("animate-pulse rounded-md bg-muted", className)} {...props} />;
});
