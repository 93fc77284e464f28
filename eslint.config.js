// Lint for the front end: TypeScript and hook rules, plus the one-way dependency flow between folders.
import js from "@eslint/js";
import tseslint from "typescript-eslint";
import reactHooks from "eslint-plugin-react-hooks";
import { defineConfig } from "eslint/config";

const FOLDERS = ["app", "ui", "db", "platform", "practice", "progress", "auth", "api", "updates", "pages"];

// A top-level folder reached through the "@/" alias or through "../" from a sibling folder.
const target = (name) => `^(?:@/|(?:\\.\\./)+)${name}`;

/**
 * One block per folder: its files may import only from `allowed` and from `partial`'s listed modules
 * (the practice vocabulary). Its own folder is always allowed; everything else in FOLDERS is not.
 */
function boundary(folder, allowed, partial = {}, message, files = [`frontend/${folder}/**/*.{ts,tsx}`]) {
  const patterns = [];
  for (const name of FOLDERS) {
    if (name === folder || allowed.includes(name)) continue;
    const modules = partial[name];
    const regex = modules
      ? `${target(name)}(?:/(?!(?:${modules.join("|")})$)|$)`
      : `${target(name)}(?:/|$)`;
    patterns.push({ regex, message });
  }
  return {
    files,
    rules: { "no-restricted-imports": ["error", { patterns }] },
  };
}

const vocabulary = { practice: ["types"] };
const vocabularyAndCurriculum = { practice: ["types", "curriculum"] };

export default defineConfig(
  { ignores: ["frontend/public/**"] },
  {
    files: ["frontend/**/*.{ts,tsx}"],
    extends: [js.configs.recommended, tseslint.configs.recommended, reactHooks.configs.flat.recommended],
    rules: {
      // Flags the plain load-on-change and reset-on-sign-out effects; we do not build with the React Compiler.
      "react-hooks/set-state-in-effect": "off",
    },
  },
  boundary("ui", [], {}, "ui/ is shared by every feature and knows none of the app's folders."),
  boundary("platform", [], {}, "platform/ is the bridge layer and knows none of the app's folders."),
  boundary("db", ["platform"], vocabulary, "db/ may use platform/ and the practice vocabulary only."),
  boundary("practice", ["ui", "db", "platform"], {}, "practice/ may use ui/, db/ and platform/ only."),
  boundary(
    "progress",
    ["ui", "db", "platform"],
    vocabularyAndCurriculum,
    "progress/ may use ui/, db/, platform/ and practice/types or practice/curriculum only.",
  ),
  // The dashboard is the one screen that opens the onboarding dialog.
  boundary(
    "progress",
    ["ui", "db", "platform"],
    { ...vocabularyAndCurriculum, pages: ["OnboardingDialog"] },
    "The dashboard may also use pages/OnboardingDialog.",
    ["frontend/progress/Dashboard.tsx"],
  ),
  boundary("auth", ["ui", "db", "platform"], {}, "auth/ may use ui/, db/ and platform/ only."),
  // The backend client and the updates screens are one feature.
  boundary("api", ["ui", "db", "platform", "updates"], {}, "api/ may use ui/, db/, platform/ and updates/ only."),
  boundary("updates", ["ui", "db", "platform", "api"], {}, "updates/ may use ui/, db/, platform/ and api/ only."),
  // The administration page alone may use the administrator rule of the sign-in feature.
  {
    ...boundary(
      "updates",
      ["ui", "db", "platform", "api"],
      { auth: ["roles"] },
      "updates/AdminPage may use ui/, db/, platform/, api/ and auth/roles only.",
    ),
    files: ["frontend/updates/AdminPage.tsx"],
  },
  boundary(
    "pages",
    ["ui", "db", "platform"],
    vocabularyAndCurriculum,
    "pages/ may use ui/, db/, platform/ and practice/types or practice/curriculum only.",
  ),
);
