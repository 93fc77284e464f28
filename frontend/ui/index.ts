// The UI kit in one import.
export { cn } from "./cn";
export { Button } from "./button";
export { Card, CardHeader, CardTitle, CardDescription, CardContent } from "./card";
export { Input } from "./input";
export { Tabs, TabsList, TabsTrigger } from "./tabs";
export { Switch } from "./switch";
export { ScrollArea, ScrollBar } from "./scroll-area";
export { Skeleton } from "./skeleton";
export { TooltipProvider, Tooltip, TooltipTrigger, TooltipContent } from "./tooltip";
export { useDeleteGuard, type DeleteGuard } from "./use-delete-guard";
