// Review of one saved session: how it ended, its counts, and every answer beside the right one.
import { useEffect, useState } from "react";
import { useParams } from "react-router";
import { CircleCheck, CircleX } from "lucide-react";
import { Card, CardContent, CardHeader, CardTitle } from "@/ui/card";
import { Skeleton } from "@/ui/skeleton";
import { getSession } from "@/db/sessions";
import type { AnswerRecord, SessionRecord } from "@/db/records";
import { formatDuration, formatSessionDate } from "./format";

interface ReviewStat {
  label: string;
  value: number;
}

type Loaded = { state: "loading" } | { state: "found"; session: SessionRecord } | { state: "missing" } | { state: "failed"; message: string };

function ReviewTile({ stat }: { stat: ReviewStat }) {
  return (
    <div className="rounded bg-muted p-3 text-center" data-testid="review-stat">
      <p className="text-lg font-bold">{stat.value}</p>
      <p className="text-xs text-muted-foreground">{stat.label}</p>
    </div>
  );
}

function AnswerBox({ answer }: { answer: AnswerRecord }) {
  return (
    <li className="rounded border p-4" data-testid="review-answer">
      <div className="flex items-center justify-between">
        <span className="text-sm font-medium text-muted-foreground">Question {answer.questionIndex + 1}</span>
        {answer.correct ? (
          <span className="inline-flex items-center gap-1 rounded-full bg-emerald-100 px-2.5 py-0.5 text-xs font-bold text-emerald-700">
            <CircleCheck className="h-3.5 w-3.5" aria-hidden="true" />
            Correct
          </span>
        ) : (
          <span className="inline-flex items-center gap-1 rounded-full bg-red-100 px-2.5 py-0.5 text-xs font-bold text-red-700">
            <CircleX className="h-3.5 w-3.5" aria-hidden="true" />
            Missed
          </span>
        )}
      </div>
      <p className="mt-2 text-sm">{answer.question.join(", ")}</p>
      <div className="mt-3 grid grid-cols-2 gap-3">
        <div className="rounded-md bg-muted p-3">
          <p className="text-xs text-muted-foreground">Your answer</p>
          <p className="text-lg font-bold">{answer.userAnswer}</p>
        </div>
        <div className="rounded-md bg-muted p-3">
          <p className="text-xs text-muted-foreground">Answer</p>
          <p className="text-lg font-bold">{answer.correctAnswer}</p>
        </div>
      </div>
    </li>
  );
}

function Found({ session }: { session: SessionRecord }) {
  const stats: ReviewStat[] = [
    { label: "Answered", value: session.answered },
    { label: "Correct", value: session.correct },
    { label: "Missed", value: session.missed },
    { label: "Remaining", value: session.remaining },
  ];
  return (
    <div className="flex flex-col gap-6">
      <div>
        <p className="text-sm font-semibold text-pale-sky-500">{session.endedEarly ? "Practice Exited Early" : "Practice Complete"}</p>
        <p className="text-4xl font-bold">{Math.round(session.accuracy)}%</p>
        <p className="text-sm text-muted-foreground">
          {session.correct} of {session.answered} answered correctly
        </p>
        <p className="text-xs text-muted-foreground">
          {session.practiceType} · {formatSessionDate(session.finishedAt)} · {formatDuration(session.durationMs)}
        </p>
      </div>
      <div className="grid grid-cols-4 gap-3">
        {stats.map((stat) => (
          <ReviewTile key={stat.label} stat={stat} />
        ))}
      </div>
      <Card>
        <CardHeader>
          <CardTitle>Review</CardTitle>
        </CardHeader>
        <CardContent>
          {session.answers.length === 0 ? (
            <p className="text-center text-sm text-muted-foreground">No answers submitted.</p>
          ) : (
            <ul className="flex flex-col gap-3">
              {session.answers.map((answer) => (
                <AnswerBox key={answer.id} answer={answer} />
              ))}
            </ul>
          )}
        </CardContent>
      </Card>
    </div>
  );
}

function Notice({ title, text }: { title: string; text: string }) {
  return (
    <div className="flex flex-col items-center py-12 text-center">
      <p className="text-lg font-bold">{title}</p>
      <p className="break-all text-sm text-muted-foreground">{text}</p>
    </div>
  );
}

export function SessionDetailPage() {
  const { id = "" } = useParams();
  const [loaded, setLoaded] = useState<Loaded>({ state: "loading" });

  useEffect(() => {
    let current = true;
    setLoaded({ state: "loading" });
    // Read the way the route promises: leading blanks and a sign allowed, anything after the digits ignored.
    getSession(Number.parseInt(id, 10)).then(
      (session) => {
        if (current) setLoaded(session ? { state: "found", session } : { state: "missing" });
      },
      (failure: unknown) => {
        if (current) setLoaded({ state: "failed", message: failure instanceof Error ? failure.message : String(failure) });
      },
    );
    return () => {
      current = false;
    };
  }, [id]);

  switch (loaded.state) {
    case "loading":
      return (
        <div className="flex flex-col gap-4" data-testid="review-loading">
          <Skeleton className="h-8 w-48" />
          <Skeleton className="h-64 w-full" />
        </div>
      );
    case "missing":
      return <Notice title="Session not found" text="This practice session is no longer available." />;
    case "failed":
      return <Notice title="Unable to load session" text={loaded.message} />;
    case "found":
      return <Found session={loaded.session} />;
  }
}
