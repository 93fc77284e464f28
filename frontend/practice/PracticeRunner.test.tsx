// @vitest-environment jsdom
import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { FinishedSession } from "@/db/records";
import { PracticeRunner, readAnswer, type ShowingProps } from "./PracticeRunner";
import type { CustomPracticeSettings, PracticeSettings } from "./types";

const custom = (rows: number[], numQuestions: number, rest: Partial<CustomPracticeSettings> = {}): PracticeSettings => ({
  mode: "Custom",
  practiceType: "Flash",
  digits: 1,
  rows,
  formula: "None",
  subtraction: false,
  numQuestions,
  speed: "Faster",
  ...rest,
});

// The presenter double shows its question and finishes when its button is pressed.
function setup(settings: PracticeSettings) {
  const presented: ShowingProps[] = [];
  const onFinish = vi.fn<(s: FinishedSession) => void>();
  const onExit = vi.fn();
  const renderShowing = (props: ShowingProps) => {
    presented.push(props);
    return <button onClick={props.onComplete}>{`presented ${props.question.join(",")}`}</button>;
  };
  const view = render(<PracticeRunner settings={settings} onExit={onExit} onFinish={onFinish} renderShowing={renderShowing} />);
  return { presented, onFinish, onExit, view, renderShowing };
}

const tick = (ms: number) => {
  act(() => {
    vi.advanceTimersByTime(ms);
  });
};
// Each countdown step is armed after the previous one has been drawn.
const countdown = () => [1, 2, 3].forEach(() => tick(1000));
const press = (name: string) => fireEvent.click(screen.getByRole("button", { name }));
const current = (presented: ShowingProps[]) => presented[presented.length - 1]!.question;
const sum = (q: number[]) => q.reduce((a, b) => a + b, 0);
const header = () => screen.getByText(/^Question /).textContent;

function answer(value: number | string) {
  const input = screen.getByRole("textbox", { name: "Your answer" });
  fireEvent.change(input, { target: { value: String(value) } });
  press("Submit");
}

/** Runs the countdown, then presents and answers the current question, right or wrong. */
function answerCurrent(presented: ShowingProps[], right: boolean) {
  fireEvent.click(screen.getByRole("button", { name: /^presented / }));
  const q = current(presented);
  answer(right ? sum(q) : sum(q) + 1);
}

beforeEach(() => {
  vi.useFakeTimers({ now: 1_780_000_000_000 });
});
afterEach(() => {
  vi.useRealTimers();
});

describe("readAnswer", () => {
  it.each<[string, number | null]>([
    ["42", 42],
    ["12.7", 12],
    ["1e3", 1],
    ["-8", -8],
    ["007", 7],
    ["12abc", 12],
    ["3,000", 3],
    ["-7", -7],
    ["-", null],
    ["", null],
    ["abc", null],
  ])("%j reads as %j", (text, expected) => {
    expect(readAnswer(text)).toBe(expected);
  });
});

describe("PracticeRunner", () => {
  it("walks the phase table of a run and hands the session off once", () => {
    const settings = custom([3], 2);
    const { presented, onFinish, view, renderShowing } = setup(settings);
    expect(screen.getByText("3")).toBeTruthy();
    tick(999);
    expect(screen.getByText("3")).toBeTruthy();
    tick(1);
    expect(screen.getByText("2")).toBeTruthy();
    tick(1000);
    expect(screen.getByText("1")).toBeTruthy();
    expect(presented).toHaveLength(0);
    tick(1000);
    // Showing, after exactly 3000 ms; a Custom session shows no round.
    expect(presented).toHaveLength(1);
    expect(header()).toBe("Question 1 / 2");
    expect(presented[0]!.speedMs).toBe(100);
    fireEvent.click(screen.getByRole("button", { name: /^presented / }));
    expect(screen.getByText("Enter your answer")).toBeTruthy();
    const first = current(presented);
    answer(sum(first));
    expect(screen.getByText("Correct!")).toBeTruthy();
    expect(screen.getByText("Score: 1/1")).toBeTruthy();
    press("Next");
    expect(header()).toBe("Question 2 / 2");
    expect(presented).toHaveLength(2);
    fireEvent.click(screen.getByRole("button", { name: /^presented / }));
    const second = current(presented);
    tick(5000);
    answer(sum(second) - 1);
    expect(screen.getByText("Incorrect")).toBeTruthy();
    expect(screen.getByText(`Answer: ${sum(second)}`)).toBeTruthy();
    expect(onFinish).not.toHaveBeenCalled();
    press("Finish");
    expect(screen.getByText("50%")).toBeTruthy();
    expect(screen.getByText("1 of 2 correct")).toBeTruthy();
    expect(screen.queryByText("Practice ended early")).toBeNull();
    expect(screen.queryByRole("button", { name: "End Early" })).toBeNull();

    expect(onFinish).toHaveBeenCalledTimes(1);
    const session = onFinish.mock.calls[0]![0];
    expect(session).toEqual({
      settings,
      results: [
        { question: first, userAnswer: sum(first), correctAnswer: sum(first), correct: true, round: 1 },
        { question: second, userAnswer: sum(second) - 1, correctAnswer: sum(second), correct: false, round: 1 },
      ],
      total: 2,
      startedAt: 1_780_000_000_000,
      finishedAt: 1_780_000_008_000,
      durationMs: 8000,
      endedEarly: false,
    });
    // Drawing the result screen again hands nothing off again.
    view.rerender(<PracticeRunner settings={settings} onExit={() => {}} onFinish={onFinish} renderShowing={renderShowing} />);
    tick(10_000);
    expect(onFinish).toHaveBeenCalledTimes(1);
  });

  it.each<[string, number, number, number, string]>([
    ["2 of 3", 3, 2, 4, "67%"],
    ["1 of 8", 8, 1, 10, "13%"],
  ])("accuracy of %s", (_name, answered, right, total, shown) => {
    const { presented, onFinish } = setup(custom([3], total));
    countdown();
    for (let i = 0; i < answered; i++) {
      answerCurrent(presented, i < right);
      press("Next");
    }
    press("End Early");
    expect(screen.getByText(shown)).toBeTruthy();
    expect(onFinish.mock.calls[0]![0].results.filter((r) => r.correct)).toHaveLength(right);
  });

  it("ignores an answer it cannot read and keeps the text", () => {
    const { presented } = setup(custom([3], 1));
    countdown();
    fireEvent.click(screen.getByRole("button", { name: /^presented / }));
    const input = screen.getByRole<HTMLInputElement>("textbox", { name: "Your answer" });
    expect(document.activeElement).toBe(input);
    fireEvent.keyDown(input, { key: "Enter" });
    press("Submit");
    expect(screen.getByText("Enter your answer")).toBeTruthy();
    for (const text of ["abc", "-", " "]) {
      fireEvent.change(input, { target: { value: text } });
      press("Submit");
      expect(screen.getByText("Enter your answer")).toBeTruthy();
      expect(input.value).toBe(text);
    }
    // The number at the start of the text, whatever follows; a negative answer is judged like any other.
    answer("-3,000");
    expect(screen.getByText("Your answer: -3")).toBeTruthy();
    expect(current(presented).length).toBe(3);
  });

  it.each<[string, number]>([
    ["countdown", 0],
    ["showing", 0],
    ["answering", 0],
    ["feedback", 1],
  ])("End Early during %s ends the run at once with %i results", (phase, kept) => {
    const { presented, onFinish } = setup(custom([3], 2));
    if (phase !== "countdown") countdown();
    if (phase === "answering" || phase === "feedback") fireEvent.click(screen.getByRole("button", { name: /^presented / }));
    if (phase === "feedback") answer(sum(current(presented)));
    tick(500);
    press("End Early");
    expect(screen.queryByRole("button", { name: /^presented / })).toBeNull();
    expect(screen.getByText("Practice ended early")).toBeTruthy();
    expect(onFinish).toHaveBeenCalledTimes(1);
    const session = onFinish.mock.calls[0]![0];
    expect(session.endedEarly).toBe(true);
    expect(session.results).toHaveLength(kept);
    expect(session.durationMs).toBe(phase === "countdown" ? 500 : 3500);
    const stats = Object.fromEntries(
      ["Answered", "Correct", "Missed", "Remaining"].map((label) => [label, screen.getByText(label).previousSibling!.textContent]),
    );
    expect(stats).toEqual({ Answered: String(kept), Correct: String(kept), Missed: "0", Remaining: String(2 - kept) });
    expect(screen.getByText(`${kept ? 100 : 0}%`)).toBeTruthy();
    // Nothing after the end moves the run on: no countdown, no second hand-off.
    tick(10_000);
    expect(onFinish).toHaveBeenCalledTimes(1);
  });

  it("Practice Again replays the same questions as a new run, handed off in its turn", () => {
    const { presented, onFinish } = setup(custom([3, 5], 1));
    countdown();
    answerCurrent(presented, true);
    press("Next");
    answerCurrent(presented, false);
    press("Finish");
    const firstRun = presented.map((p) => p.question);
    tick(2000);
    press("Practice Again");
    expect(screen.getByText("3")).toBeTruthy();
    countdown();
    answerCurrent(presented, false);
    press("End Early");
    expect(presented.map((p) => p.question).slice(2)).toEqual([firstRun[0]]);
    expect(onFinish).toHaveBeenCalledTimes(2);
    const [first, second] = onFinish.mock.calls.map((c) => c[0]);
    expect(first!.results).toHaveLength(2);
    expect(second!.results).toEqual([expect.objectContaining({ question: firstRun[0], correct: false })]);
    expect(second!.startedAt).toBe(first!.finishedAt + 2000);
    expect(second!.durationMs).toBe(3000);
    expect(second!.endedEarly).toBe(true);
  });

  it("a new settings record starts a new session with its own questions and its own hand-off", () => {
    const { presented, onFinish, view, renderShowing } = setup(custom([3], 1));
    countdown();
    press("End Early");
    const next = custom([5], 2);
    view.rerender(<PracticeRunner settings={next} onExit={() => {}} onFinish={onFinish} renderShowing={renderShowing} />);
    expect(screen.getByText("3")).toBeTruthy();
    countdown();
    expect(header()).toBe("Question 1 / 2");
    expect(current(presented)).toHaveLength(5);
    press("End Early");
    expect(onFinish.mock.calls.map((c) => [c[0].settings, c[0].total])).toEqual([
      [custom([3], 1), 1],
      [next, 2],
    ]);
  });

  it("shows the round of a Structured session", () => {
    setup({ mode: "Structured", level: "Foundation", practiceType: "Listening", numQuestions: 2, speed: "Normal" });
    countdown();
    expect(header()).toBe("Question 1 / 52 · Round 1/9");
  });

  it.each<[string, PracticeSettings, string]>([
    ["no rows value", custom([], 2), "Custom practice requires rows"],
    ["1-digit Mixed Friends", custom([3], 1, { practiceType: "Listening", formula: "Mixed Friends" }), "Unable to generate question"],
    ["Flash Prefoundation", { mode: "Structured", level: "Prefoundation", practiceType: "Flash", numQuestions: 2, speed: "Normal" }, "Flash practice does not support Prefoundation level"],
  ])("a choice with %s shows the refusal and starts no run", (_name, settings, text) => {
    const { onFinish, onExit, presented } = setup(settings);
    expect(screen.getByRole("alert").textContent).toBe(text);
    tick(5000);
    expect(presented).toHaveLength(0);
    expect(screen.queryByRole("button", { name: "End Early" })).toBeNull();
    press("Back to Menu");
    expect(onExit).toHaveBeenCalledTimes(1);
    expect(onFinish).not.toHaveBeenCalled();
  });
});
