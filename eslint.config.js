// Lint for the whole TypeScript tree: TypeScript rules with type information, hook rules, and the
// one-way dependency flow between the front end's folders, checked on resolved paths and denied by
// default: a folder the rules below do not name may neither import nor be imported.
import js from "@eslint/js";
import tseslint from "typescript-eslint";
import reactHooks from "eslint-plugin-react-hooks";
import boundaries from "eslint-plugin-boundaries";
import { defineConfig } from "eslint/config";

// The front end's folders, each one element. `config` is the build settings every folder may read.
const FOLDERS = ["app", "config", "ui", "platform", "db", "practice", "progress", "auth", "api", "updates", "pages"];
const SHARED = ["config", "ui", "platform", "db"];

const element = (type) => ({ to: { element: { type } } });
const elements = (...types) => types.map(element);
// The practice vocabulary: the types of a practice, and the curriculum that names its rounds.
const practiceTypes = { to: { element: { type: "practice", fileInternalPath: "types.ts" } } };
const curriculum = { to: { element: { type: "practice", fileInternalPath: "curriculum.ts" } } };
const from = (type, allow, message) => ({ from: { element: { type } }, allow, message });

const POLICIES = [
  from("entry", elements("entry", "app"), "The entry starts app/ and nothing else."),
  from("app", elements(...FOLDERS), "app/ wires every folder."),
  from("config", [], "config/ is read by every folder and reads none."),
  from("ui", elements("config"), "ui/ is shared by every feature and knows none of the app's folders."),
  from("platform", elements("config"), "platform/ is the page side of the bridge and knows none of the app's folders."),
  from("db", [...elements("config", "platform"), practiceTypes], "db/ may use config/, platform/ and practice/types only."),
  from("practice", elements(...SHARED), "practice/ may use config/, ui/, platform/ and db/ only."),
  from(
    "progress",
    [...elements(...SHARED), practiceTypes, curriculum],
    "progress/ may use config/, ui/, platform/, db/ and practice/types or practice/curriculum only.",
  ),
  from("auth", elements(...SHARED), "auth/ may use config/, ui/, platform/ and db/ only."),
  from("api", elements(...SHARED), "api/ may use config/, ui/, platform/ and db/ only."),
  from("updates", elements(...SHARED, "api"), "updates/ may use config/, ui/, platform/, db/ and api/ only."),
  // The administration page alone may use the administrator rule of the sign-in feature.
  {
    from: { element: { type: "updates", fileInternalPath: "AdminPage.tsx" } },
    allow: { to: { element: { type: "auth", fileInternalPath: "roles.ts" } } },
  },
  from(
    "pages",
    [...elements(...SHARED), practiceTypes, curriculum],
    "pages/ may use config/, ui/, platform/, db/ and practice/types or practice/curriculum only.",
  ),
  // Tests may use the shared test helpers and start the local development services.
  { from: { file: { categories: "test" } }, allow: elements("test-support", "devservices") },
];

const boundariesSettings = {
  "import/resolver": { typescript: { project: "tsconfig.json" } },
  "boundaries/elements": [
    // The files beside the folders: the entry script, its style sheet, the test set-up and type declarations.
    { type: "entry", pattern: "frontend/*.{ts,tsx,css}", mode: "full" },
    ...FOLDERS.map((type) => ({ type, pattern: `frontend/${type}`, partialMatch: false })),
    { type: "test-support", pattern: "frontend/test", partialMatch: false },
    { type: "devservices", pattern: "devservices", partialMatch: false },
  ],
  "boundaries/files": [{ category: "test", pattern: "**/*.test.{ts,tsx}" }],
  // `mode: "full"` is the one way to name single files beside the folders; this plugin version still reads it.
  "boundaries/legacy-warnings": false,
};

export default defineConfig(
  { ignores: ["frontend/public/**", "build*/**", "dist*/**", "node_modules/**"] },
  {
    files: ["**/*.{ts,tsx}"],
    extends: [js.configs.recommended, tseslint.configs.recommended],
    languageOptions: { parserOptions: { projectService: true, tsconfigRootDir: import.meta.dirname } },
    rules: {
      // Type-aware checks: a promise is awaited, handled or handed on, never dropped by mistake.
      "@typescript-eslint/no-floating-promises": [
        "error",
        // A synchronous act() finishes its work before it returns; its thenable needs no await.
        {
          allowForKnownSafeCalls: [
            { from: "package", name: "act", package: "react" },
            { from: "package", name: "act", package: "@testing-library/react" },
          ],
        },
      ],
      "@typescript-eslint/await-thenable": "error",
      "@typescript-eslint/no-misused-promises": ["error", { checksVoidReturn: false }],
      "@typescript-eslint/no-for-in-array": "error",
    },
  },
  {
    // Tests, end-to-end suites and benchmarks read JSON answers and page globals whose shape they check themselves.
    files: ["devservices/**/*.test.ts", "e2e/**/*.ts", "bench/**/*.ts"],
    rules: { "@typescript-eslint/no-explicit-any": "off" },
  },
  {
    // The WebDriver client's chainable elements are promises at run time, though not typed as thenables.
    files: ["e2e/**/*.ts"],
    rules: { "@typescript-eslint/await-thenable": "off" },
  },
  {
    files: ["frontend/**/*.{ts,tsx}"],
    extends: [reactHooks.configs.flat.recommended],
    rules: {
      // Flags the plain load-on-change and reset-on-sign-out effects; we do not build with the React Compiler.
      "react-hooks/set-state-in-effect": "off",
    },
  },
  {
    files: ["frontend/**/*.{ts,tsx}"],
    plugins: { boundaries },
    settings: boundariesSettings,
    rules: {
      "boundaries/dependencies": ["error", { default: "disallow", policies: POLICIES }],
      // A file outside every named folder, or an import of one, is an error until the rules name it.
      "boundaries/no-unknown-files": "error",
      "boundaries/no-unknown-dependencies": "error",
    },
  },
);
