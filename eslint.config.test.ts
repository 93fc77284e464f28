// The import boundaries as `npx eslint` applies them: probe files written into the front end, linted
// with the project's own configuration, and removed again.
import { mkdirSync, rmSync, writeFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { ESLint } from "eslint";
import { afterAll, beforeAll, expect, it } from "vitest";

const root = path.dirname(fileURLToPath(import.meta.url));
const probe = `boundary-probe-${process.pid}`;

// File (under frontend/) -> its text, and the rules whose errors it must draw (none: it passes).
const CASES: [string, string, string[]][] = [
  [
    `${probe}/Feature.ts`,
    `import { buildQuestions } from "@/practice/generator";\nimport { UpdatesPage } from "../updates";\nimport { bootstrap } from "@/app/bootstrap";\nexport const feature = [buildQuestions, UpdatesPage, bootstrap];\n`,
    ["boundaries/no-unknown-files"],
  ],
  [`ui/${probe}.ts`, `import { feature } from "../${probe}/Feature";\nexport const uses = feature;\n`, ["boundaries/no-unknown-dependencies"]],
  [`practice/${probe}-relative.ts`, `import { ProgressPage } from "./../progress/ProgressPage";\nexport const page = ProgressPage;\n`, ["boundaries/dependencies"]],
  [`practice/${probe}-alias.ts`, `import { ProgressPage } from "@/progress/ProgressPage";\nexport const page = ProgressPage;\n`, ["boundaries/dependencies"]],
  [`progress/${probe}-engine.ts`, `import { buildQuestions } from "@/practice/generator";\nexport const engine = buildQuestions;\n`, ["boundaries/dependencies"]],
  [`api/${probe}.ts`, `import { UpdatesPage } from "@/updates";\nexport const page = UpdatesPage;\n`, ["boundaries/dependencies"]],
  [
    `progress/${probe}-allowed.ts`,
    `import { cn } from "@/ui";\nimport type { PracticeType } from "@/practice/types";\nimport { LEVELS } from "../practice/curriculum";\nimport { BACKEND_URL } from "@/config/build-settings";\nexport const allowed: [unknown, PracticeType | null, unknown, string] = [cn, null, LEVELS, BACKEND_URL];\n`,
    [],
  ],
];

const written = CASES.map(([file]) => path.join(root, "frontend", file));

beforeAll(() => {
  CASES.forEach(([, text], i) => {
    mkdirSync(path.dirname(written[i]!), { recursive: true });
    writeFileSync(written[i]!, text);
  });
});

afterAll(() => {
  for (const file of written) rmSync(file, { force: true });
  rmSync(path.join(root, "frontend", probe), { recursive: true, force: true });
});

it("refuses imports across the boundaries, and files and folders the rules do not name", async () => {
  const results = await new ESLint({ cwd: root }).lintFiles(written);
  const drawn = results.map((r) => [...new Set(r.messages.map((m) => m.ruleId ?? `fatal: ${m.message}`))].sort());
  expect(drawn).toEqual(CASES.map(([, , rules]) => rules));
}, 180_000);
