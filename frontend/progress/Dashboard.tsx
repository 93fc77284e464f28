// Home screen: the four destinations, a 30-day snapshot, and the onboarding dialog until it has been completed.
import { useEffect, useState, type ComponentType, type KeyboardEvent } from "react";
import { useNavigate } from "react-router";
import { useUser } from "@clerk/react";
import { BookOpen, Calendar, ChevronRight, Flame, Newspaper, Volume2, Zap } from "lucide-react";
import { Button } from "@/ui/button";
import { Card, CardContent, CardHeader, CardTitle } from "@/ui/card";
import { useSettings } from "@/db/SettingsProvider";
import { OnboardingDialog } from "./OnboardingDialog";
import type { ProgressData, TypeStats } from "./stats";
import { useProgress } from "./useProgress";

type Icon = ComponentType<{ className?: string }>;

interface NavCard {
  title: string;
  subtitle: string;
  icon: Icon;
  to: string;
  /** Card, square and icon classes; written out whole so the style build finds them. */
  card: string;
  square: string;
  iconClass: string;
}

const LIFT = "cursor-pointer transition-all hover:-translate-y-0.5 hover:shadow-md";
const SHADOW = "cursor-pointer transition-shadow hover:shadow-md";

const PRACTICE_CARDS: readonly NavCard[] = [
  {
    title: "Listening Practice",
    subtitle: "Audio mental math",
    icon: Volume2,
    to: "/listening",
    card: LIFT,
    square: "bg-blue-slate-100",
    iconClass: "text-blue-slate-500",
  },
  {
    title: "Flash Practice",
    subtitle: "Visual number recall",
    icon: Zap,
    to: "/flash",
    card: LIFT,
    square: "bg-pale-sky-100",
    iconClass: "text-pale-sky-500",
  },
];

const WIDE_CARDS: readonly NavCard[] = [
  {
    title: "Structure",
    subtitle: "Understand the format and build a strong practice routine",
    icon: BookOpen,
    to: "/structure",
    card: SHADOW,
    square: "bg-pale-sky-50",
    iconClass: "text-pale-sky-600",
  },
  {
    title: "Updates & Social",
    subtitle: "View updates and posts",
    icon: Newspaper,
    to: "/updates",
    card: SHADOW,
    square: "bg-sand-dune-50",
    iconClass: "text-sand-dune-600",
  },
];

interface DashboardStat {
  label: string;
  value: string;
  sub: string;
  icon: Icon;
  color: string;
  bg: string;
}

function typeValue(stats: TypeStats): string {
  return stats.answered > 0 ? `${stats.accuracy}%` : "--";
}

function typeSub(stats: TypeStats): string {
  return stats.answered > 0 ? `${stats.answered} answered` : "No sessions";
}

/** The four snapshot tiles; numbers are not grouped, and every value reads "..." while a load runs. */
function dashboardStats(data: ProgressData, loading: boolean): DashboardStat[] {
  const { streak, sessions } = data.overview;
  const listening = data.byType.find((t) => t.practiceType === "Listening") ?? data.byType[0];
  const flash = data.byType.find((t) => t.practiceType === "Flash") ?? data.byType[1];
  const value = (text: string) => (loading ? "..." : text);
  return [
    {
      label: "Streak",
      value: value(`${streak} ${streak === 1 ? "day" : "days"}`),
      sub: streak > 0 ? "Keep going" : "Start today",
      icon: Flame,
      color: "text-orange-500",
      bg: "bg-orange-50",
    },
    {
      label: "Listening",
      value: value(typeValue(listening)),
      sub: typeSub(listening),
      icon: Volume2,
      color: "text-blue-slate-500",
      bg: "bg-blue-slate-50",
    },
    {
      label: "Flash",
      value: value(typeValue(flash)),
      sub: typeSub(flash),
      icon: Zap,
      color: "text-pale-sky-500",
      bg: "bg-pale-sky-50",
    },
    {
      label: "Sessions",
      value: value(String(sessions)),
      sub: "Total sessions",
      icon: Calendar,
      color: "text-violet-500",
      bg: "bg-violet-50",
    },
  ];
}

function DestinationCard({ item, onOpen }: { item: NavCard; onOpen: (to: string) => void }) {
  const Icon = item.icon;
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === "Enter" || event.key === " ") {
      event.preventDefault();
      onOpen(item.to);
    }
  };
  return (
    <Card role="button" tabIndex={0} className={item.card} onClick={() => onOpen(item.to)} onKeyDown={onKeyDown}>
      <CardContent className="flex items-center gap-4 p-5">
        <div className={`flex h-12 w-12 shrink-0 items-center justify-center rounded-xl ${item.square}`}>
          <Icon className={`h-6 w-6 ${item.iconClass}`} aria-hidden="true" />
        </div>
        <div className="min-w-0 flex-1">
          <p className="font-semibold">{item.title}</p>
          <p className="text-xs text-muted-foreground">{item.subtitle}</p>
        </div>
        <ChevronRight className="h-5 w-5 shrink-0 text-muted-foreground" aria-hidden="true" />
      </CardContent>
    </Card>
  );
}

function StatTile({ stat }: { stat: DashboardStat }) {
  const Icon = stat.icon;
  return (
    <div className={`rounded-xl p-3 ${stat.bg}`} data-testid="dashboard-stat">
      <div className="flex items-center justify-between">
        <Icon className={`h-4 w-4 ${stat.color}`} aria-hidden="true" />
        <span className={`text-xs font-bold ${stat.color}`}>{stat.value}</span>
      </div>
      <p className="mt-2 text-xs font-semibold">{stat.label}</p>
      <p className="text-[10px] text-muted-foreground">{stat.sub}</p>
    </div>
  );
}

export function Dashboard() {
  const navigate = useNavigate();
  const { user } = useUser();
  const { settings, loading: settingsLoading, setSetting } = useSettings();
  const { data, loading, loaded, error } = useProgress("30D");
  const [onboardingOpen, setOnboardingOpen] = useState(false);
  const onboardingCompleted = settings.onboarding_completed;

  useEffect(() => {
    if (!settingsLoading && !onboardingCompleted) setOnboardingOpen(true);
  }, [settingsLoading, onboardingCompleted]);

  const onOnboardingOpenChange = async (open: boolean) => {
    if (!open) await setSetting("onboarding_completed", "true");
    setOnboardingOpen(open);
  };

  // Before the first load has even started the figures are not known yet either.
  const pending = loading || (!loaded && error === null);
  const stats = dashboardStats(data, pending);
  const firstName = user?.firstName;

  return (
    <div className="flex flex-col gap-6">
      <div className="flex flex-col items-center text-center">
        <img src="/images/quorivo-horizontal.png" alt="Quorivo VESKA" className="h-14 w-auto" />
        <h1 className="mt-4 text-2xl font-bold tracking-tight">{firstName ? `Welcome back, ${firstName}` : "Welcome back"}</h1>
        <p className="text-sm text-muted-foreground">Ready to train your brain today?</p>
      </div>

      <div className="flex flex-col gap-4">
        <div className="grid grid-cols-2 gap-4">
          {PRACTICE_CARDS.map((item) => (
            <DestinationCard key={item.to} item={item} onOpen={(to) => navigate(to)} />
          ))}
        </div>
        {WIDE_CARDS.map((item) => (
          <DestinationCard key={item.to} item={item} onOpen={(to) => navigate(to)} />
        ))}
      </div>

      <Card>
        <CardHeader className="flex-row items-start justify-between space-y-0">
          <div>
            <CardTitle>Your Progress</CardTitle>
            <p className="mt-1.5 text-xs text-muted-foreground">A quick snapshot of recent practice</p>
          </div>
          <Button variant="ghost" size="sm" onClick={() => navigate("/progress")}>
            View all
          </Button>
        </CardHeader>
        <CardContent>
          <div className="grid grid-cols-4 gap-4">
            {stats.map((stat) => (
              <StatTile key={stat.label} stat={stat} />
            ))}
          </div>
        </CardContent>
      </Card>

      <OnboardingDialog open={onboardingOpen} onOpenChange={onOnboardingOpenChange} setSetting={setSetting} />
    </div>
  );
}
