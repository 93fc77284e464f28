// The curriculum round by round for the chosen practice type; starts on Listening on every visit.
import { useState } from "react";
import { Volume2, Zap } from "lucide-react";
import { LEVELS } from "@/practice/curriculum";
import type { PracticeType } from "@/practice/types";
import { Card, CardContent, CardHeader, CardTitle, Tabs, TabsList, TabsTrigger } from "@/ui";
import {
  PRACTICE_TYPE_INTROS,
  STRUCTURE_INTRO,
  exerciseLines,
  formulaLine,
  getLevelTable,
  levelDescription,
} from "./structure";

function isPracticeType(value: string): value is PracticeType {
  return value === "Listening" || value === "Flash";
}

export function StructurePage() {
  const [type, setType] = useState<PracticeType>("Listening");
  const levels = LEVELS.filter((level) => type === "Listening" || level !== "Prefoundation");

  return (
    <div className="space-y-6">
      <div>
        <h1 className="text-2xl font-bold tracking-tight">Structure</h1>
        <p className="text-sm text-muted-foreground">Understand the format and build a strong practice routine</p>
      </div>

      <Tabs value={type} onValueChange={(value) => isPracticeType(value) && setType(value)}>
        <TabsList className="w-full">
          <TabsTrigger value="Listening" className="flex-1">
            <Volume2 className="mr-2 h-4 w-4" aria-hidden="true" />
            Listening
          </TabsTrigger>
          <TabsTrigger value="Flash" className="flex-1">
            <Zap className="mr-2 h-4 w-4" aria-hidden="true" />
            Flash
          </TabsTrigger>
        </TabsList>
      </Tabs>

      <div className="space-y-2">
        <p className="text-sm leading-relaxed text-muted-foreground">{STRUCTURE_INTRO}</p>
        <p className="text-sm leading-relaxed text-muted-foreground">{PRACTICE_TYPE_INTROS[type]}</p>
      </div>

      {levels.map((level) => (
        <Card key={level} data-level={level}>
          <CardHeader className="pb-1">
            <CardTitle className="text-base">{level}</CardTitle>
            <p className="text-xs leading-relaxed text-muted-foreground">{levelDescription(type, level)}</p>
          </CardHeader>
          <CardContent>
            <ol className="divide-y rounded-md border">
              {(getLevelTable(type, level) ?? []).map((round, index) => {
                const formulas = formulaLine(round);
                return (
                  <li key={index} className="px-3 py-2.5">
                    <p className="text-xs font-semibold">{`Round ${index + 1}`}</p>
                    {exerciseLines(round).map((line, i) => (
                      <p key={i} className="text-xs text-muted-foreground">
                        {line}
                      </p>
                    ))}
                    {formulas !== undefined && <p className="text-xs font-medium text-blue-slate-500">{formulas}</p>}
                  </li>
                );
              })}
            </ol>
          </CardContent>
        </Card>
      ))}
    </div>
  );
}
