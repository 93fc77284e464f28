// The student's figures over a chosen range: tiles, totals by type, daily activity and recent sessions.
import { useEffect, useState, type ComponentType, type MouseEvent } from "react";
import { useNavigate } from "react-router";
import { Calculator, Calendar, ChartColumn, ChevronRight, CircleCheck, Flame, Trash2, Volume2, Zap } from "lucide-react";
import { Button } from "@/ui/button";
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from "@/ui/card";
import { Tabs, TabsList, TabsTrigger } from "@/ui/tabs";
import { useDeleteGuard } from "@/ui/use-delete-guard";
import { deleteSession } from "@/db/sessions";
import { ActivityChart } from "./ActivityChart";
import { formatHistoryDate, settingsSummary } from "./format";
import type { HistoryEntry, ProgressRange, TypeStats } from "./stats";
import { useProgress } from "./useProgress";

export const PROGRESS_RANGES: readonly ProgressRange[] = ["7D", "30D", "All"];
const RECENT_ROWS = 10;

type Icon = ComponentType<{ className?: string }>;

export interface ProgressStat {
  label: string;
  value: string;
  icon: Icon;
  color: string;
}

function isRange(value: string): value is ProgressRange {
  return (PROGRESS_RANGES as readonly string[]).includes(value);
}

function HeadlineTile({ stat }: { stat: ProgressStat }) {
  const Icon = stat.icon;
  return (
    <div className="rounded-lg border bg-card p-3 text-center" data-testid="progress-stat">
      <div className="flex items-center justify-center gap-1.5">
        <Icon className={`h-3.5 w-3.5 ${stat.color}`} aria-hidden="true" />
        <span className="text-lg font-extrabold">{stat.value}</span>
      </div>
      <p className="mt-1 text-[10px] font-semibold uppercase tracking-wider text-muted-foreground">{stat.label}</p>
    </div>
  );
}

function TypeBox({ stats }: { stats: TypeStats }) {
  const listening = stats.practiceType === "Listening";
  const Icon = listening ? Volume2 : Zap;
  return (
    <div className="rounded-lg bg-muted/50 p-4" data-testid="type-box">
      <div className="flex items-center gap-2 text-sm font-medium">
        <Icon className={listening ? "h-4 w-4 text-blue-slate-500" : "h-4 w-4 text-pale-sky-500"} aria-hidden="true" />
        <span>{stats.practiceType}</span>
      </div>
      <p className="mt-2 text-lg font-bold">{stats.accuracy}%</p>
      <p className="text-xs text-muted-foreground">
        {stats.answered} answered · {stats.sessions} sessions
      </p>
    </div>
  );
}

function SessionRow({
  entry,
  onOpen,
  onDelete,
  deleting,
}: {
  entry: HistoryEntry;
  onOpen: () => void;
  onDelete: (event: MouseEvent) => void;
  deleting: boolean;
}) {
  const listening = entry.practiceType === "Listening";
  const Icon = listening ? Volume2 : Zap;
  return (
    <li className="flex items-center gap-1 rounded transition-colors hover:bg-muted" data-testid="session-row">
      <button type="button" onClick={onOpen} className="flex min-w-0 flex-1 items-center gap-3 p-3 text-left">
        <div
          className={
            listening
              ? "flex h-9 w-9 shrink-0 items-center justify-center rounded bg-blue-slate-100"
              : "flex h-9 w-9 shrink-0 items-center justify-center rounded bg-pale-sky-100"
          }
        >
          <Icon className={listening ? "h-4 w-4 text-blue-slate-500" : "h-4 w-4 text-pale-sky-500"} aria-hidden="true" />
        </div>
        <div className="min-w-0 flex-1">
          <div className="flex items-center gap-2">
            <span className="text-sm font-medium">{entry.practiceType}</span>
            {entry.endedEarly && <span className="text-xs font-medium text-amber-600">Ended early</span>}
          </div>
          <p className="truncate text-xs text-muted-foreground">
            {formatHistoryDate(entry.finishedAt)} · {settingsSummary(entry.settings)}
          </p>
        </div>
        <div className="text-right">
          <p className="text-lg font-bold">{entry.accuracy}%</p>
          <p className="text-xs text-muted-foreground">
            {entry.correct}/{entry.answered}
          </p>
        </div>
        <ChevronRight className="h-4 w-4 shrink-0 text-muted-foreground" aria-hidden="true" />
      </button>
      <Button
        variant="ghost"
        size="sm"
        aria-label="Delete session"
        disabled={deleting}
        onClick={onDelete}
        className="text-muted-foreground hover:bg-red-50 hover:text-red-500"
      >
        <Trash2 className="h-4 w-4" aria-hidden="true" />
      </Button>
    </li>
  );
}

export function ProgressPage() {
  const navigate = useNavigate();
  const { data, range, setRange, loaded, loading, error, refresh } = useProgress("30D");
  const [deleteError, setDeleteError] = useState<string | null>(null);
  const deletes = useDeleteGuard();
  // The rows stay as they are until the reload after a delete (or any other load) has replaced them.
  const deleting = deletes.running || loading;
  const { overview, byType, practiceHistory } = data;

  // A successful load shows the figures as they now are; an earlier failed deletion no longer applies.
  useEffect(() => {
    setDeleteError(null);
  }, [data]);

  const remove = async (id: number): Promise<boolean> => {
    try {
      await deleteSession(id);
    } catch (failure) {
      setDeleteError(failure instanceof Error ? failure.message : String(failure));
      return false;
    }
    setDeleteError(null);
    refresh();
    return true;
  };

  const stats: ProgressStat[] = [
    { label: "Streak", value: `${overview.streak}d`, icon: Flame, color: "text-orange-500" },
    { label: "Accuracy", value: `${overview.accuracy}%`, icon: CircleCheck, color: "text-emerald-500" },
    { label: "Answered", value: overview.answered.toLocaleString(), icon: Calculator, color: "text-blue-500" },
    { label: "Sessions", value: overview.sessions.toLocaleString(), icon: Calendar, color: "text-violet-500" },
  ];

  return (
    <div className="flex flex-col gap-6">
      <div>
        <h1 className="text-lg font-bold">Progress</h1>
        <p className="text-sm text-muted-foreground">Track accuracy, volume, and recent practice patterns</p>
      </div>

      <Tabs value={range} onValueChange={(value) => isRange(value) && setRange(value)}>
        <TabsList>
          {PROGRESS_RANGES.map((r) => (
            <TabsTrigger key={r} value={r}>
              {r}
            </TabsTrigger>
          ))}
        </TabsList>
      </Tabs>

      {error !== null && (
        <Card className="border-red-200 bg-red-50" role="alert">
          <CardContent className="flex items-center justify-between gap-4 p-4">
            <div className="min-w-0">
              <p className="text-sm font-semibold text-red-700">Unable to load progress</p>
              <p className="break-all text-xs text-red-600">{error}</p>
            </div>
            <Button variant="outline" size="sm" onClick={refresh}>
              Try again
            </Button>
          </CardContent>
        </Card>
      )}

      {loaded && overview.sessions === 0 && (
        <Card>
          <CardContent className="flex flex-col items-center p-10 text-center">
            <ChartColumn className="h-12 w-12 text-muted-foreground" aria-hidden="true" />
            <p className="mt-4 text-lg font-semibold">Start a session</p>
            <p className="mt-1 text-sm text-muted-foreground">Your stats will appear after your first saved practice session.</p>
            <div className="mt-6 flex gap-3">
              <Button onClick={() => navigate("/listening")}>
                <Volume2 className="mr-2 h-4 w-4" aria-hidden="true" />
                Listening
              </Button>
              <Button onClick={() => navigate("/flash")}>
                <Zap className="mr-2 h-4 w-4" aria-hidden="true" />
                Flash
              </Button>
            </div>
          </CardContent>
        </Card>
      )}

      <div className="grid grid-cols-4 gap-3">
        {stats.map((stat) => (
          <HeadlineTile key={stat.label} stat={stat} />
        ))}
      </div>

      <Card>
        <CardHeader>
          <CardTitle>By Practice Type</CardTitle>
        </CardHeader>
        <CardContent className="grid grid-cols-2 gap-4">
          {byType.map((t) => (
            <TypeBox key={t.practiceType} stats={t} />
          ))}
        </CardContent>
      </Card>

      <Card>
        <CardHeader>
          <CardTitle>Activity</CardTitle>
          <CardDescription>Questions answered by day</CardDescription>
        </CardHeader>
        <CardContent>
          <ActivityChart days={overview.activity} />
        </CardContent>
      </Card>

      <Card>
        <CardHeader>
          <CardTitle>Recent Sessions</CardTitle>
        </CardHeader>
        <CardContent>
          {deleteError !== null && (
            <p role="alert" className="mb-3 break-all text-xs text-red-600">
              Could not delete the session: {deleteError}
            </p>
          )}
          {practiceHistory.length === 0 ? (
            <p className="text-center text-sm text-muted-foreground">No sessions yet</p>
          ) : (
            <ul className="flex flex-col gap-1">
              {practiceHistory.slice(0, RECENT_ROWS).map((entry) => (
                <SessionRow
                  key={entry.id}
                  entry={entry}
                  onOpen={() => navigate(`/progress/session/${entry.id}`)}
                  onDelete={(event) => deletes.press(event, () => remove(entry.id))}
                  deleting={deleting}
                />
              ))}
            </ul>
          )}
        </CardContent>
      </Card>
    </div>
  );
}
