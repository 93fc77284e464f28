// The signed-in account, the defaults the two setup forms open with, and a reset of every setting.
// Each choice is stored at once; the page keeps no state of its own.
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

export interface SettingSelectProps {
  label: string;
  value: string;
  options: readonly string[];
  onChange: (value: string) => void;
}

export function SettingSelect({ label, value, options, onChange }: SettingSelectProps) {
  const id = useId();
  return (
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
}

export function SettingsPage() {
  const { settings, setSetting, resetToDefaults } = useSettings();
  const { user } = useUser();
  // Failures are the store's to swallow: the control then shows the stored value again.
  const set = (key: SettingKey) => (value: string) => void setSetting(key, value);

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
          <SettingSelect
            label="Default Level"
            value={settings.listening_level}
            options={LEVELS_BY_TYPE.Listening}
            onChange={set("listening_level")}
          />
          <SettingSelect label="Default Speed" value={settings.listening_speed} options={SPEEDS} onChange={set("listening_speed")} />
          <SettingSelect
            label="Default Questions"
            value={settings.listening_questions}
            options={DEFAULT_QUESTION_COUNTS}
            onChange={set("listening_questions")}
          />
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
        </CardContent>
      </Card>

      <Card role="group" aria-label="Flash Defaults">
        <CardHeader>
          <CardTitle className="text-base">Flash Defaults</CardTitle>
        </CardHeader>
        <CardContent className="space-y-4">
          <SettingSelect label="Default Level" value={settings.flash_level} options={LEVELS_BY_TYPE.Flash} onChange={set("flash_level")} />
          <SettingSelect label="Default Speed" value={settings.flash_speed} options={SPEEDS} onChange={set("flash_speed")} />
          <SettingSelect
            label="Default Questions"
            value={settings.flash_questions}
            options={DEFAULT_QUESTION_COUNTS}
            onChange={set("flash_questions")}
          />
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
        </CardContent>
      </Card>
    </div>
  );
}
