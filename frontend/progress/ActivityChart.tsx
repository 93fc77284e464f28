// Questions answered per day as bottom-aligned bars, each with a tooltip of its full label and count.
import { Tooltip, TooltipContent, TooltipTrigger } from "@/ui/tooltip";
import type { ActivityDay } from "./stats";

const MIN_BAR_PERCENT = 2;

/** A bar's height in percent of the bar area: answered over the window's largest count, at least a 2 percent stub. */
function barPercent(answered: number, largest: number): number {
  return Math.max((answered / (largest || 1)) * 100, MIN_BAR_PERCENT);
}

export function ActivityChart({ days }: { days: readonly ActivityDay[] }) {
  const largest = Math.max(0, ...days.map((d) => d.answered));
  return (
    <div className="flex h-32 gap-1.5" data-testid="activity-chart">
      {days.map((d) => (
        <div key={d.day} className="flex min-w-0 flex-1 flex-col">
          <div className="flex flex-1 items-end">
            <Tooltip>
              <TooltipTrigger asChild>
                <div
                  data-testid="activity-bar"
                  aria-label={`${d.label}: ${d.answered} questions`}
                  className="w-full rounded-sm bg-primary/80 transition-colors hover:bg-primary"
                  style={{ height: `${barPercent(d.answered, largest)}%` }}
                />
              </TooltipTrigger>
              <TooltipContent>{`${d.label}: ${d.answered} questions`}</TooltipContent>
            </Tooltip>
          </div>
          {/* Zero width with a full-width minimum: the label fills its column but never widens the chart, so
              narrow columns cut it with an ellipsis instead of pushing the page past its column. */}
          <span className="mt-1 w-0 min-w-full truncate text-center text-[9px] text-muted-foreground">{d.label.split(" ")[0]}</span>
        </div>
      ))}
    </div>
  );
}
