// The form on which a student chooses how to practise; it reads the stored defaults once and writes nothing back.
import { useState, type ReactNode } from "react";
import { useSettings } from "@/db/SettingsProvider";
import type { UserSettings } from "@/db/settings";
import { Button, Card, CardContent, CardHeader, CardTitle, Tabs, TabsList, TabsTrigger } from "@/ui";
import { FORMULAS, LEVELS, LEVELS_BY_TYPE, QUESTION_COUNTS, ROWS_BY_DIGITS, SPEEDS } from "./curriculum";
import type {
  FormulaName,
  PracticeLevel,
  PracticeMode,
  PracticeSettings,
  PracticeSpeed,
  PracticeType,
} from "./types";

const DIGIT_CHOICES = [1, 2, 3, 4, 5];

interface SetupState {
  mode: PracticeMode;
  level: PracticeLevel;
  speed: PracticeSpeed;
  numQuestions: number;
  digits: number;
  rows: number[];
  formula: FormulaName;
  subtraction: boolean;
}

/** The form's starting values from the stored settings of the practice type. */
function initialSetup(type: PracticeType, settings: UserSettings): SetupState {
  const listening = type === "Listening";
  const level = listening ? settings.listening_level : settings.flash_level;
  const speed = listening ? settings.listening_speed : settings.flash_speed;
  const questions = Number.parseInt(listening ? settings.listening_questions : settings.flash_questions, 10);
  return {
    mode: "Structured",
    level: ((level || (listening ? "Prefoundation" : "Foundation")) as PracticeLevel),
    speed: (speed || "Normal") as PracticeSpeed,
    numQuestions: Number.isNaN(questions) || questions === 0 ? 5 : questions,
    digits: 1,
    rows: [3, 5, 7],
    formula: "None",
    // The settings page calls this setting the custom mode's default, so the form starts from it.
    subtraction: listening && settings.listening_subtraction,
  };
}

/** A new settings record from the form, with its keys in the stored order. */
function buildSettings(type: PracticeType, state: SetupState): PracticeSettings {
  if (state.mode === "Structured") {
    return { mode: "Structured", level: state.level, practiceType: type, numQuestions: state.numQuestions, speed: state.speed };
  }
  const listening = type === "Listening";
  return {
    mode: "Custom",
    practiceType: type,
    digits: state.digits,
    rows: [...state.rows],
    formula: listening ? state.formula : "None",
    subtraction: listening ? state.subtraction : false,
    numQuestions: state.numQuestions,
    speed: state.speed,
  };
}

/** Rows after pressing one value: a chosen value leaves the list, an unchosen one goes to its end. */
function toggleRow(rows: readonly number[], value: number): number[] {
  return rows.includes(value) ? rows.filter((r) => r !== value) : [...rows, value];
}

function SetupField({ label, hint, children, wrap = true }: { label: string; hint: string; children: ReactNode; wrap?: boolean }) {
  return (
    <div className="space-y-2">
      <div>
        <p className="text-sm font-semibold">{label}</p>
        <p className="text-xs text-muted-foreground">{hint}</p>
      </div>
      <div className={wrap ? "flex flex-wrap gap-2" : "flex gap-2"}>{children}</div>
    </div>
  );
}

function Choice({ chosen, onClick, children }: { chosen: boolean; onClick: () => void; children: ReactNode }) {
  return (
    <Button type="button" size="sm" variant={chosen ? "default" : "outline"} aria-pressed={chosen} onClick={onClick}>
      {children}
    </Button>
  );
}

interface PracticeSetupProps {
  type: PracticeType;
  onStart: (settings: PracticeSettings) => void;
}

export function PracticeSetup({ type, onStart }: PracticeSetupProps) {
  const { settings } = useSettings();
  const [state, setState] = useState(() => initialSetup(type, settings));
  const update = (patch: Partial<SetupState>) => setState((s) => ({ ...s, ...patch }));
  const listening = type === "Listening";
  const levels = LEVELS_BY_TYPE[type] ?? LEVELS;

  const speedField = (
    <SetupField label="Speed" hint="Number display speed">
      {SPEEDS.map((speed) => (
        <Choice key={speed} chosen={state.speed === speed} onClick={() => update({ speed })}>
          {speed}
        </Choice>
      ))}
    </SetupField>
  );
  const questionsField = (
    <SetupField label="Questions" hint="Number of questions per session">
      {QUESTION_COUNTS.map((count) => (
        <Choice key={count} chosen={state.numQuestions === Number(count)} onClick={() => update({ numQuestions: Number(count) })}>
          {count}
        </Choice>
      ))}
    </SetupField>
  );

  return (
    <div className="space-y-6">
      <Card>
        <CardHeader>
          <CardTitle className="text-base">Practice Mode</CardTitle>
        </CardHeader>
        <CardContent>
          <Tabs value={state.mode} onValueChange={(value) => update({ mode: value as PracticeMode })}>
            <TabsList className="grid w-full grid-cols-2">
              <TabsTrigger value="Structured">Structured</TabsTrigger>
              <TabsTrigger value="Custom">Custom</TabsTrigger>
            </TabsList>
          </Tabs>
        </CardContent>
      </Card>

      <Card>
        <CardContent className="space-y-6 pt-6">
          {state.mode === "Structured" ? (
            <>
              <SetupField label="Level" hint="Select curriculum level" wrap={false}>
                {levels.map((level) => (
                  <Choice key={level} chosen={state.level === level} onClick={() => update({ level })}>
                    {level}
                  </Choice>
                ))}
              </SetupField>
              {speedField}
              {questionsField}
            </>
          ) : (
            <>
              <SetupField label="Digits" hint="Number of digits per number" wrap={false}>
                {DIGIT_CHOICES.map((digits) => (
                  <Choice
                    key={digits}
                    chosen={state.digits === digits}
                    onClick={() => update({ digits, rows: [ROWS_BY_DIGITS[digits][0]] })}
                  >
                    {digits}
                  </Choice>
                ))}
              </SetupField>
              <SetupField label="Rows" hint="Numbers per question">
                {(ROWS_BY_DIGITS[state.digits] ?? []).map((value) => (
                  <Choice
                    key={value}
                    chosen={state.rows.includes(value)}
                    onClick={() => setState((s) => ({ ...s, rows: toggleRow(s.rows, value) }))}
                  >
                    {value}
                  </Choice>
                ))}
              </SetupField>
              {listening && (
                <>
                  <SetupField label="Formula" hint="Abacus formula type">
                    {FORMULAS.map((formula) => (
                      <Choice key={formula} chosen={state.formula === formula} onClick={() => update({ formula })}>
                        {formula}
                      </Choice>
                    ))}
                  </SetupField>
                  <SetupField label="Subtraction" hint="Include negative numbers">
                    <Choice chosen={state.subtraction} onClick={() => setState((s) => ({ ...s, subtraction: !s.subtraction }))}>
                      {state.subtraction ? "On" : "Off"}
                    </Choice>
                  </SetupField>
                </>
              )}
              {speedField}
              {questionsField}
            </>
          )}
        </CardContent>
      </Card>

      <Button type="button" size="lg" className="w-full" onClick={() => onStart(buildSettings(type, state))}>
        {`Start ${type} Practice`}
      </Button>
    </div>
  );
}
