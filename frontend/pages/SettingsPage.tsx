// The signed-in account, the defaults the two setup forms open with, and a reset of every setting.
// Each choice is stored at once; the page keeps no state of its own. A choice or a reset that could not be
// stored is shown back at its stored value, with the reason next to it.
import { useId } from "react";
import { useUser } from "@clerk/react";
import { RotateCcw } from "lucide-react";
import { useSettings } from "@/db/SettingsProvider";
import type { SettingKey } from "@/db/settings";
import { LEVELS_BY_TYPE, QUESTION_COUNTS, SPEEDS } from "@/practice/curriculum";
import { Button, Card, CardContent, CardHeader, CardTitle, Switch } from "@/ui";

// The defaults stop at 20 questions, while the setup form itself offers up to 30.
const DEFAULT_QUESTION_COUNTS: readonly string[] = QUESTION_COUNTS.filter((count) => Number(count) <= 20);

interface AccountUser {
  username?: string | null;
  emailAddresses?: ReadonlyArray<{ emailAddress: string }> | null;
}

/** First e-mail address, else the username, else "User". */
export function accountLabel(user: AccountUser | null | undefined): string {
  return user?.emailAddresses?.[0]?.emailAddress || user?.username || "User";
}

/** Shown under a setting whose last change could not be stored. */
export function SettingNotSaved({ message, what = "This change was not saved" }: { message: string; what?: string }) {
  return (
    <p role="alert" className="mt-1 text-xs font-medium text-red-600">
      {`${what}: ${message}. The stored value is kept.`}
    </p>
  );
}

export interface SettingSelectProps {
  label: string;
  value: string;
  options: readonly string[];
  onChange: (value: string) => void;
  /** The reason the last change could not be stored. */
  error?: string | null;
}

export function SettingSelect({ label, value, options, onChange, error }: SettingSelectProps) {
  const id = useId();
  const row = (
    <div className="flex items-center justify-between">
      <label htmlFor={id} className="text-sm font-medium">
        {label}
      </label>
      <select
        id={id}
        value={value}
        onChange={(event) => onChange(event.target.value)}
        className="rounded-md border border-input bg-background px-3 py-1.5 text-sm focus:outline-2 focus:outline-offset-0 focus:outline-ring"
      >
        {options.map((option) => (
          <option key={option} value={option}>
            {option}
          </option>
        ))}
      </select>
    </div>
  );
  if (!error) return row;
  return (
    <div>
      {row}
      <SettingNotSaved message={error} />
    </div>
  );
}

export function SettingsPage() {
  const { settings, settingError, setSetting, resetToDefaults } = useSettings();
  const { user } = useUser();
  // The store keeps the stored value on a failure and names it in settingError.
  const set = (key: SettingKey) => (value: string) => void setSetting(key, value);
  const errorOf = (key: SettingKey | "reset") => (settingError?.key === key ? settingError.message : null);
  const select = (key: SettingKey, label: string, options: readonly string[]) => (
    <SettingSelect label={label} value={String(settings[key])} options={options} onChange={set(key)} error={errorOf(key)} />
  );
  const subtractionError = errorOf("listening_subtraction");
  const resetError = errorOf("reset");

  return (
    <div className="space-y-6">
      <div>
        <h1 className="text-2xl font-bold tracking-tight">Settings</h1>
        <p className="text-sm text-muted-foreground">Customize your experience</p>
      </div>

      <Card>
        <CardHeader>
          <CardTitle className="text-base">Account</CardTitle>
        </CardHeader>
        <CardContent className="space-y-3">
          <div>
            <p className="text-sm font-medium">Signed in as</p>
            <p className="text-xs text-muted-foreground">{accountLabel(user)}</p>
          </div>
        </CardContent>
      </Card>

      <Card role="group" aria-label="Listening Defaults">
        <CardHeader>
          <CardTitle className="text-base">Listening Defaults</CardTitle>
        </CardHeader>
        <CardContent className="space-y-4">
          {select("listening_level", "Default Level", LEVELS_BY_TYPE.Listening)}
          {select("listening_speed", "Default Speed", SPEEDS)}
          {select("listening_questions", "Default Questions", DEFAULT_QUESTION_COUNTS)}
          <div>
            <div className="flex items-center justify-between">
              <div>
                <p className="text-sm font-medium">Subtraction</p>
                <p className="text-xs text-muted-foreground">Include negative numbers in custom mode</p>
              </div>
              <Switch
                aria-label="Subtraction"
                checked={settings.listening_subtraction}
                onCheckedChange={(checked) => void setSetting("listening_subtraction", checked ? "true" : "false")}
              />
            </div>
            {subtractionError && <SettingNotSaved message={subtractionError} />}
          </div>
        </CardContent>
      </Card>

      <Card role="group" aria-label="Flash Defaults">
        <CardHeader>
          <CardTitle className="text-base">Flash Defaults</CardTitle>
        </CardHeader>
        <CardContent className="space-y-4">
          {select("flash_level", "Default Level", LEVELS_BY_TYPE.Flash)}
          {select("flash_speed", "Default Speed", SPEEDS)}
          {select("flash_questions", "Default Questions", DEFAULT_QUESTION_COUNTS)}
        </CardContent>
      </Card>

      <Card>
        <CardHeader>
          <CardTitle className="text-base">Data</CardTitle>
        </CardHeader>
        <CardContent>
          <Button variant="outline" size="sm" onClick={() => void resetToDefaults()}>
            <RotateCcw className="mr-2 h-4 w-4" aria-hidden="true" />
            Reset All Settings
          </Button>
          {resetError && <SettingNotSaved what="The settings were not reset" message={resetError} />}
        </CardContent>
      </Card>
    </div>
  );
}
