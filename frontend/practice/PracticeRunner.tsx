// One practice session: countdown, presentation, answer, verdict, result; the finished run goes to the page once.
import { Fragment, useCallback, useEffect, useRef, useState, type FormEvent, type ReactNode } from "react";
import type { FinishedSession, PracticeResult } from "@/db/records";
import { causeText } from "@/db/errors";
import { sessionAccuracy } from "@/db/sessions";
import { Button } from "@/ui";
import { SPEED_MS } from "./curriculum";
import { buildQuestions } from "./generator";
import type { PracticeSettings, Question, QuestionSet } from "./types";

export type RunnerPhase = "countdown" | "showing" | "answering" | "feedback" | "done";

export const COUNTDOWN_FROM = 3;
export const COUNTDOWN_STEP_MS = 1000;

export interface ShowingProps {
  question: Question;
  speedMs: number;
  onComplete: () => void;
}

export interface PracticeRunnerProps {
  settings: PracticeSettings;
  onExit: () => void;
  /** Takes each finished run once; a promise it returns that rejects means the run was not saved. */
  onFinish?: (session: FinishedSession) => void | Promise<unknown>;
  renderShowing: (props: ShowingProps) => ReactNode;
}

/** The whole number at the start of the text (optional minus sign, digits); null when there is none. */
export function readAnswer(text: string): number | null {
  const match = /^\s*(-?\d+)/.exec(text);
  return match ? Number.parseInt(match[1], 10) : null;
}

const sum = (question: Question) => question.reduce((total, n) => total + n, 0);

type Generated = { settings: PracticeSettings; set: QuestionSet; error?: undefined } | { settings: PracticeSettings; set?: undefined; error: string };

// The generator refuses some choices; the runner reports that instead of letting it escape render.
function generate(settings: PracticeSettings): Generated {
  try {
    return { settings, set: buildQuestions(settings) };
  } catch (e) {
    return { settings, error: e instanceof Error ? e.message : String(e) };
  }
}

interface RunState {
  phase: RunnerPhase;
  count: number;
  index: number;
  results: PracticeResult[];
  endedEarly: boolean;
  startedAt: number;
  /** Counts runs, so every presenter of every run is a fresh one. */
  run: number;
}

const newRun = (run: number): RunState => ({
  phase: "countdown",
  count: COUNTDOWN_FROM,
  index: 0,
  results: [],
  endedEarly: false,
  startedAt: Date.now(),
  run,
});

export function AnswerInput({ onSubmit }: { onSubmit: (value: number) => void }) {
  const [text, setText] = useState("");
  const submit = (event?: FormEvent) => {
    event?.preventDefault();
    const value = readAnswer(text);
    if (value === null) return;
    setText("");
    onSubmit(value);
  };
  return (
    <form className="flex flex-col items-center gap-4" onSubmit={submit}>
      {/* Plain text with a numeric keypad hint: a number field reports no value at all for "12abc" or "3,000",
          where the answer is read from the start of what was typed. */}
      <input
        type="text"
        inputMode="numeric"
        autoComplete="off"
        spellCheck={false}
        autoFocus
        aria-label="Your answer"
        placeholder="?"
        value={text}
        onChange={(e) => setText(e.target.value)}
        className="w-40 rounded-md border border-input bg-background px-3 py-2 text-center text-2xl font-bold outline-none focus:ring-2 focus:ring-ring"
      />
      <Button type="submit" size="lg">
        Submit
      </Button>
    </form>
  );
}

export function RunnerStat({ label, value }: { label: string; value: ReactNode }) {
  return (
    <div className="rounded-lg bg-muted p-3 text-center">
      <p className="text-lg font-bold">{value}</p>
      <p className="text-xs text-muted-foreground">{label}</p>
    </div>
  );
}

export function PracticeRunner({ settings, onExit, onFinish, renderShowing }: PracticeRunnerProps) {
  const [generated, setGenerated] = useState(() => generate(settings));
  const [state, setState] = useState(() => newRun(0));
  // A new settings record is a new session: new questions, new run.
  if (generated.settings !== settings) {
    setGenerated(generate(settings));
    setState(newRun(state.run + 1));
  }

  // The run whose result has been handed off: one hand-off per run, however often the result is drawn.
  const handedOff = useRef(-1);
  // The run whose save failed, with the cause; only that run's result screen says so.
  const [unsaved, setUnsaved] = useState<{ run: number; cause: string } | null>(null);
  const onFinishRef = useRef(onFinish);
  useEffect(() => {
    onFinishRef.current = onFinish;
  }, [onFinish]);

  const set = generated.set;
  const total = set?.questions.length ?? 0;
  const { phase, count, index, results, endedEarly, startedAt, run } = state;

  // Countdown 3, 2, 1, then the first presentation.
  useEffect(() => {
    if (!set || phase !== "countdown") return;
    const timer = setTimeout(() => {
      setState((s) =>
        s.phase !== "countdown" ? s : s.count > 1 ? { ...s, count: s.count - 1 } : { ...s, count: 0, phase: "showing" },
      );
    }, COUNTDOWN_STEP_MS);
    return () => clearTimeout(timer);
  }, [set, phase, count]);

  // The hand-off: once per run, when its result screen is first drawn.
  useEffect(() => {
    if (phase !== "done" || handedOff.current === run) return;
    handedOff.current = run;
    const finishedAt = Date.now();
    const saving = onFinishRef.current?.({
      settings,
      results,
      total,
      startedAt,
      finishedAt,
      durationMs: finishedAt - startedAt,
      endedEarly,
    });
    if (saving instanceof Promise) saving.catch((e: unknown) => setUnsaved({ run, cause: causeText(e) }));
  }, [phase, run, settings, results, total, startedAt, endedEarly]);

  const onComplete = useCallback(() => {
    setState((s) => (s.phase === "showing" ? { ...s, phase: "answering" } : s));
  }, []);

  if (!set) {
    return (
      <div className="flex h-[calc(100vh-7rem)] min-h-[500px] flex-col items-center justify-center gap-6 text-center">
        <p role="alert" className="text-lg font-medium text-red-600">
          {generated.error}
        </p>
        <Button type="button" variant="outline" onClick={onExit}>
          Back to Menu
        </Button>
      </div>
    );
  }

  const question = set.questions[index] ?? [];
  const round = set.rounds[index] ?? 1;
  const lastRound = set.rounds[set.rounds.length - 1] ?? 1;
  const correct = results.filter((r) => r.correct).length;
  const answered = results.length;
  const latest = results[results.length - 1];

  const endEarly = () => setState((s) => (s.phase === "done" ? s : { ...s, phase: "done", endedEarly: true }));
  const submit = (userAnswer: number) => {
    setState((s) => {
      if (s.phase !== "answering") return s;
      const q = set.questions[s.index];
      if (!q) return s;
      const correctAnswer = sum(q);
      const result: PracticeResult = {
        question: q,
        userAnswer,
        correctAnswer,
        correct: userAnswer === correctAnswer,
        round: set.rounds[s.index] ?? 1,
      };
      return { ...s, results: [...s.results, result], phase: "feedback" };
    });
  };
  const next = () =>
    setState((s) => {
      if (s.phase !== "feedback") return s;
      return s.index + 1 < total ? { ...s, index: s.index + 1, phase: "showing" } : { ...s, phase: "done" };
    });
  const again = () => setState((s) => newRun(s.run + 1));

  if (phase === "done") {
    return (
      <div className="flex h-[calc(100vh-7rem)] min-h-[500px] flex-col items-center justify-center gap-6 text-center">
        <div>
          <p className="text-6xl font-bold">{`${sessionAccuracy(correct, answered)}%`}</p>
          <p className="text-lg text-muted-foreground">{`${correct} of ${answered} correct`}</p>
          {endedEarly && <p className="mt-2 text-sm font-medium text-amber-600">Practice ended early</p>}
        </div>
        {unsaved?.run === run && (
          <div role="alert" className="max-w-md rounded-md border border-red-200 bg-red-50 px-4 py-3 text-sm text-red-700">
            <p className="font-semibold">This session was not saved</p>
            <p>{`Cause: ${unsaved.cause}`}</p>
          </div>
        )}
        <div className="grid w-full max-w-xs grid-cols-2 gap-3">
          <RunnerStat label="Answered" value={answered} />
          <RunnerStat label="Correct" value={correct} />
          <RunnerStat label="Missed" value={answered - correct} />
          <RunnerStat label="Remaining" value={total - answered} />
        </div>
        <div className="flex gap-3">
          <Button type="button" variant="outline" onClick={onExit}>
            Back to Menu
          </Button>
          <Button type="button" onClick={again}>
            Practice Again
          </Button>
        </div>
      </div>
    );
  }

  let region: ReactNode;
  if (phase === "countdown") {
    region = (
      <div className="flex h-full items-center justify-center">
        <span className="animate-bounce text-8xl font-bold text-primary">{count}</span>
      </div>
    );
  } else if (phase === "showing") {
    region = (
      <Fragment key={`${run}-${index}`}>{renderShowing({ question, speedMs: SPEED_MS[settings.speed], onComplete })}</Fragment>
    );
  } else if (phase === "answering") {
    region = (
      <div className="flex h-full flex-col items-center justify-center gap-6">
        <p className="text-lg font-medium text-muted-foreground">Enter your answer</p>
        <AnswerInput onSubmit={submit} />
      </div>
    );
  } else if (latest) {
    region = (
      <div
        className={`flex h-full flex-col items-center justify-center gap-4 rounded-lg p-6 text-center ${latest.correct ? "bg-emerald-50" : "bg-red-50"}`}
      >
        <p className={`text-5xl font-bold ${latest.correct ? "text-emerald-600" : "text-red-600"}`}>
          {latest.correct ? "Correct!" : "Incorrect"}
        </p>
        <p>{`Your answer: ${latest.userAnswer}`}</p>
        {!latest.correct && <p className="font-semibold">{`Answer: ${latest.correctAnswer}`}</p>}
        <div className="max-h-32 w-full max-w-md overflow-y-auto rounded-md border bg-white p-3 text-left">
          <p className="text-sm font-medium">Question:</p>
          <p className="flex flex-wrap gap-x-2 tabular-nums">
            {latest.question.map((n, i) => (
              <span key={i}>
                {n}
                {i < latest.question.length - 1 ? "," : ""}
              </span>
            ))}
          </p>
        </div>
        <Button type="button" size="lg" onClick={next}>
          {index + 1 < total ? "Next" : "Finish"}
        </Button>
      </div>
    );
  }

  return (
    <div className="flex h-[calc(100vh-7rem)] min-h-[500px] flex-col">
      <div className="flex items-center justify-between border-b pb-3">
        <div>
          <p className="text-sm font-medium">
            {`Question ${index + 1} / ${total}${settings.mode === "Structured" ? ` · Round ${round}/${lastRound}` : ""}`}
          </p>
          <p className="text-xs text-muted-foreground">{`Score: ${correct}/${answered}`}</p>
        </div>
        <Button type="button" size="sm" variant="outline" onClick={endEarly}>
          End Early
        </Button>
      </div>
      <div className="flex-1 py-4">{region}</div>
    </div>
  );
}
