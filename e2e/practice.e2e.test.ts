// Practice in the real app: a student signed in against the local authentication service runs short Custom
// Flash and Listening sessions from the setup form to the result screen, and the sessions land in the database.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { RunningAuthService } from "../devservices/auth/service";
import { hasText, isShown, textOf } from "./support/actions";
import { eventually, removeDataHome, startApp, type Browser, type RunningApp } from "./support/app";
import { queryInPage, waitForHook } from "./support/automation";
import { PORT_WAIT_MS, startLocalAuth } from "./support/backend";
import { screenshotIfAsked } from "./support/screenshot";
import { seededAccount, signInWithCode } from "./support/signin";

const student = seededAccount("student");

let service: RunningAuthService;
let app: RunningApp;
let b: Browser;

beforeAll(async () => {
  service = await startLocalAuth({ log: () => {} });
  app = await startApp();
  b = app.browser;
  await signInWithCode(b, service, student);
  await waitForHook(b);
  // The service's port is shared with other files: the wait for it counts against this hook.
}, PORT_WAIT_MS + 120_000);

afterAll(async () => {
  await app?.stop();
  if (app) removeDataHome(app.dataHome);
  await service?.close();
});

interface SessionRow {
  id: number;
  practice_type: string;
  mode: string;
  speed: string;
  total: number;
  answered: number;
  correct: number;
  ended_early: number;
  settings_json: string;
}
interface AnswerRow {
  session_id: number;
  question_index: number;
  question_json: string;
  user_answer: number;
  correct_answer: number;
  correct: number;
}

const sessions = () => queryInPage<SessionRow>(b, "SELECT * FROM practice_sessions ORDER BY id");
const answersOf = (id: number) =>
  queryInPage<AnswerRow>(b, "SELECT * FROM practice_answers WHERE session_id = ? ORDER BY question_index", [id]);

async function click(selector: string): Promise<void> {
  const el = await b.$(selector);
  await el.waitForClickable({ timeout: 20_000 });
  await el.click();
}

const choice = (label: string, text: string) =>
  click(`//p[normalize-space()="${label}"]/parent::div/following-sibling::div/button[normalize-space()="${text}"]`);

async function openFromSidebar(title: string, heading: string): Promise<void> {
  await click(`//aside//nav//button[normalize-space()="${title}"]`);
  await eventually(() => hasText(b, heading), `the heading ${heading}`);
}

/** Custom tab, then the given rows values pressed (1 digit starts with 3, 5, 7 chosen). */
async function customChoice(steps: [string, string][]): Promise<void> {
  await click('//button[@role="tab" and normalize-space()="Custom"]');
  await eventually(() => hasText(b, "Digits"), "the Custom fields");
  for (const [label, text] of steps) await choice(label, text);
}

const screenshot = (name: string) => screenshotIfAsked(b, name);

/** Records every number the Flash presenter puts on screen, each question starting again at index 0. */
async function recordFlashes(): Promise<void> {
  await b.execute(() => {
    const w = window as unknown as { __flashed: { index: number; text: string }[]; __flashObserver?: MutationObserver };
    w.__flashed = [];
    w.__flashObserver?.disconnect();
    w.__flashObserver = new MutationObserver((records) => {
      for (const r of records)
        for (const node of r.addedNodes) {
          if (!(node instanceof HTMLElement)) continue;
          const el = node.matches("[data-flash-index]") ? node : node.querySelector("[data-flash-index]");
          if (el) w.__flashed.push({ index: Number(el.getAttribute("data-flash-index")), text: el.textContent ?? "" });
        }
    });
    w.__flashObserver.observe(document.body, { childList: true, subtree: true });
  });
}

async function flashedQuestions(): Promise<number[][]> {
  const seen = await b.execute(() => (window as unknown as { __flashed: { index: number; text: string }[] }).__flashed);
  const questions: number[][] = [];
  for (const { index, text } of seen) {
    if (index === 0) questions.push([]);
    questions[questions.length - 1]!.push(Number(text));
  }
  return questions;
}

const structuredTabSelected = async () =>
  (await (await b.$('//button[@role="tab" and normalize-space()="Structured"]')).getAttribute("aria-selected")) === "true";

async function answer(value: number): Promise<void> {
  await eventually(() => hasText(b, "Enter your answer"), "the answer field");
  await (await b.$('input[aria-label="Your answer"]')).setValue(String(value));
  await click("button=Submit");
}

const sum = (q: number[]) => q.reduce((a, n) => a + n, 0);

describe("practice in the app", () => {
  it("runs a Flash session at Faster from the form to the result, saves it, and saves a replay ended in its countdown", async () => {
    await openFromSidebar("Flash", "Flash Practice");
    const before = (await sessions()).length;
    await customChoice([
      ["Rows", "5"],
      ["Rows", "7"],
      ["Speed", "Faster"],
      ["Questions", "2"],
    ]);
    await screenshot("setup-form");
    await recordFlashes();
    await click("button=Start Flash Practice");
    await eventually(() => hasText(b, "Question 1 / 2"), "the runner's header");
    // A number stays up for a tenth of a second at Faster: wait on the recorder, which sees every one.
    await eventually(async () => (await flashedQuestions()).length > 0, "a flashed number", 10_000);
    await screenshot("flash-running");

    await eventually(() => hasText(b, "Enter your answer"), "the first answer field");
    const [first] = await flashedQuestions();
    expect(first).toHaveLength(3);
    await answer(sum(first!));
    await eventually(() => hasText(b, "Correct!"), "the verdict");
    await click("button=Next");
    await eventually(async () => (await flashedQuestions()).length === 2 && (await hasText(b, "Enter your answer")), "the second question");
    const second = (await flashedQuestions())[1]!;
    expect(second).toHaveLength(3);
    await answer(sum(second) + 1);
    await eventually(() => hasText(b, "Incorrect"), "the verdict");
    await screenshot("feedback");
    await click("button=Finish");
    await eventually(() => hasText(b, "50%"), "the result screen");
    expect(await textOf(b, "main")).toContain("1 of 2 correct");
    await screenshot("result");

    const saved = await eventually(async () => {
      const all = await sessions();
      return all.length === before + 1 ? all[all.length - 1] : null;
    }, "the saved Flash session");
    expect(saved).toMatchObject({ practice_type: "Flash", mode: "Custom", speed: "Faster", total: 2, answered: 2, correct: 1, ended_early: 0 });
    expect(JSON.parse(saved!.settings_json)).toEqual({
      mode: "Custom",
      practiceType: "Flash",
      digits: 1,
      rows: [3],
      formula: "None",
      subtraction: false,
      numQuestions: 2,
      speed: "Faster",
    });
    const answers = await answersOf(saved!.id);
    expect(answers.map((a) => [JSON.parse(a.question_json), a.user_answer, a.correct_answer, a.correct])).toEqual([
      [first, sum(first!), sum(first!), 1],
      [second, sum(second) + 1, sum(second), 0],
    ]);

    // Practice Again, then End Early while the count is still shown: a second session, ended early, no answers.
    await click("button=Practice Again");
    await eventually(() => hasText(b, "Question 1 / 2"), "the new run's countdown");
    await click("button=End Early");
    await eventually(() => hasText(b, "Practice ended early"), "the early result");
    expect(await textOf(b, "main")).toContain("0 of 0 correct");
    const again = await eventually(async () => {
      const all = await sessions();
      return all.length === before + 2 ? all[all.length - 1] : null;
    }, "the replayed session");
    expect(again).toMatchObject({ practice_type: "Flash", total: 2, answered: 0, correct: 0, ended_early: 1 });
    expect(await answersOf(again!.id)).toEqual([]);
    await click("button=Back to Menu");
    await eventually(() => hasText(b, "Flash Practice"), "the setup form again");
  });

  it("reads an answer from the start of what was typed; the focused field shows its ring and no outline", async () => {
    await openFromSidebar("Flash", "Flash Practice");
    const before = (await sessions()).length;
    await customChoice([
      ["Rows", "5"],
      ["Rows", "7"],
      ["Speed", "Faster"],
      ["Questions", "2"],
    ]);
    await click("button=Start Flash Practice");
    await eventually(() => hasText(b, "Enter your answer"), "the answer field", 20_000);
    const field = await b.$('input[aria-label="Your answer"]');
    const focusLook = () =>
      b.execute(() => {
        const el = document.activeElement as HTMLElement;
        const style = getComputedStyle(el);
        return { label: el.getAttribute("aria-label"), outline: style.outlineStyle, ring: style.boxShadow };
      });
    // The ring fades in over a short transition: wait for it rather than read it at once.
    const look = (await eventually(async () => {
      const now = await focusLook();
      return /rgb\(37, 99, 235\)/.test(now.ring) ? now : undefined;
    }, "the focused field's ring"))!;
    expect(look).toMatchObject({ label: "Your answer", outline: "none" });
    expect(look.ring).toMatch(/rgb\(37, 99, 235\)/);
    await screenshot("answer-field-focused");

    // What cannot be read is ignored and stays in the field; "12abc" reads as 12.
    for (const text of ["abc", "-"]) {
      await field.setValue(text);
      await b.keys("Enter");
      expect(await field.getValue()).toBe(text);
      expect(await hasText(b, "Enter your answer")).toBe(true);
    }
    await field.setValue("12abc");
    await b.keys("Enter");
    await eventually(() => hasText(b, "Your answer: 12"), "the verdict on 12");
    await click("button=Next");
    await eventually(() => hasText(b, "Enter your answer"), "the second answer field", 20_000);
    await (await b.$('input[aria-label="Your answer"]')).setValue("3,000");
    await click("button=Submit");
    await eventually(() => hasText(b, "Your answer: 3"), "the verdict on 3");
    // A control that draws no ring of its own keeps the default outline when focused from the keyboard.
    await b.keys("Tab");
    const next = await focusLook();
    expect(next.outline !== "none" || next.ring !== "none").toBe(true);
    await click("button=Finish");
    const saved = await eventually(async () => {
      const all = await sessions();
      return all.length === before + 1 ? all[all.length - 1] : null;
    }, "the saved session");
    expect((await answersOf(saved!.id)).map((a) => a.user_answer)).toEqual([12, 3]);
    await click("button=Back to Menu");
  });

  it("speaks a Listening session with negative numbers in order, and saves it", async () => {
    await openFromSidebar("Listening", "Listening Practice");
    await screenshot("setup-structured");
    const before = (await sessions()).length;
    await b.execute(() => {
      const w = window as unknown as { __spoken: string[]; __speakWrapped?: boolean };
      w.__spoken = [];
      if (w.__speakWrapped) return;
      w.__speakWrapped = true;
      const real = speechSynthesis.speak.bind(speechSynthesis);
      speechSynthesis.speak = (u: SpeechSynthesisUtterance) => {
        w.__spoken.push(u.text);
        real(u);
      };
    });
    await customChoice([
      ["Digits", "2"],
      ["Formula", "Mixed Friends"],
      ["Questions", "2"],
    ]);
    await click("button=Start Listening Practice");
    await answer(1);
    await click("button=Next");
    await answer(2);
    await click("button=Finish");
    await eventually(() => hasText(b, "Practice Again"), "the result screen");

    const saved = await eventually(async () => {
      const all = await sessions();
      return all.length === before + 1 ? all[all.length - 1] : null;
    }, "the saved Listening session");
    expect(saved).toMatchObject({ practice_type: "Listening", mode: "Custom", total: 2, answered: 2 });
    const questions = (await answersOf(saved!.id)).map((a) => JSON.parse(a.question_json) as number[]);
    for (const q of questions) expect(q.some((n) => n < 0)).toBe(true);
    const expected = questions.flat().map((n) => (n < 0 ? `minus ${-n}` : String(n)));
    expect(await b.execute(() => (window as unknown as { __spoken: string[] }).__spoken)).toEqual(expected);
    await click("button=Back to Menu");
  });

  it("leaving the page mid-presentation silences speech and stores nothing", async () => {
    await openFromSidebar("Listening", "Listening Practice");
    const before = (await sessions()).length;
    // Utterances that never end keep the presenter speaking the first number.
    await b.execute(() => {
      const w = window as unknown as { __cancels: number; __held: SpeechSynthesisUtterance[] };
      w.__cancels = 0;
      w.__held = [];
      speechSynthesis.speak = (u: SpeechSynthesisUtterance) => {
        w.__held.push(u);
        u.onstart?.(new Event("start") as SpeechSynthesisEvent);
      };
      const real = speechSynthesis.cancel.bind(speechSynthesis);
      speechSynthesis.cancel = () => {
        w.__cancels += 1;
        real();
      };
    });
    await customChoice([["Questions", "2"]]);
    await click("button=Start Listening Practice");
    await eventually(() => hasText(b, "Listening..."), "the Listening presenter", 10_000);
    await eventually(() => isShown(b, '[data-speaking="true"]'), "a number being spoken");
    await screenshot("listening");
    const cancelsBefore = await b.execute(() => (window as unknown as { __cancels: number }).__cancels);
    await openFromSidebar("Flash", "Flash Practice");
    expect(await b.execute(() => (window as unknown as { __cancels: number }).__cancels)).toBe(cancelsBefore + 1);
    // Back on Listening: a new setup form, nothing stored for the dropped run.
    await openFromSidebar("Listening", "Listening Practice");
    expect(await isShown(b, "button=Start Listening Practice")).toBe(true);
    expect(await structuredTabSelected()).toBe(true);
    expect(await b.execute(() => (window as unknown as { __held: unknown[] }).__held.length)).toBe(1);
    expect(await sessions()).toHaveLength(before);
  });

  it("a Custom choice with no rows value shows the refusal and returns to the form", async () => {
    await openFromSidebar("Flash", "Flash Practice");
    const before = (await sessions()).length;
    await customChoice([
      ["Rows", "3"],
      ["Rows", "5"],
      ["Rows", "7"],
    ]);
    await click("button=Start Flash Practice");
    await eventually(() => isShown(b, '[role="alert"]'), "the refusal");
    expect(await textOf(b, '[role="alert"]')).toBe("Custom practice requires rows");
    expect(await isShown(b, "aside nav")).toBe(true);
    await screenshot("refusal");
    await click("button=Back to Menu");
    await eventually(() => hasText(b, "Flash Practice"), "the setup form");
    expect(await isShown(b, "button=Start Flash Practice")).toBe(true);
    // A new form, from the stored defaults: the Custom choice made before is gone.
    expect(await structuredTabSelected()).toBe(true);
    expect(await sessions()).toHaveLength(before);
  });
});
