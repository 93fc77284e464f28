// The settings page and the information pages in the real app, signed in against the local
// authentication service: Flash defaults kept across a restart and opening the Flash setup form, the
// reset of every setting that brings the onboarding back, and the structure, contact, terms and
// privacy pages by address.
import { readFileSync } from "node:fs";
import path from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { RunningAuthService } from "../devservices/auth/service";
import {
  chooseOption,
  clickButton,
  currentPath,
  hasText,
  isShown,
  onboardingShown,
  openFromSidebar,
  openPage,
  selectedValue,
  skipOnboardingIfShown,
  textOf,
  waitForSignedInLayout,
} from "./support/actions";
import { eventually, removeDataHome, repoRoot, startApp, type Browser, type RunningApp } from "./support/app";
import { queryInPage, waitForHook } from "./support/automation";
import { screenshotIfAsked } from "./support/screenshot";
import { PORT_WAIT_MS, startLocalAuth } from "./support/backend";
import { seededAccount, signInWithCode } from "./support/signin";

const supportContact = (
  JSON.parse(readFileSync(path.join(repoRoot, "config", "dev.json"), "utf8")) as { supportContact: { email: string; phone: string } }
).supportContact;
const student = seededAccount("student");

let service: RunningAuthService;
const apps: RunningApp[] = [];

beforeAll(async () => {
  service = await startLocalAuth({ log: () => undefined });
}, PORT_WAIT_MS + 60_000);

afterAll(async () => {
  for (const app of apps) await app.stop();
  for (const home of new Set(apps.map((a) => a.dataHome))) removeDataHome(home);
  await service?.close();
});

/** Starts the app and makes sure it is signed in: a restart keeps the sign-in where a keyring holds it. */
async function launchSignedIn(dataHome?: string): Promise<RunningApp> {
  const app = await startApp(dataHome ? { dataHome } : {});
  apps.push(app);
  const b = app.browser;
  await eventually(async () => (await isShown(b, "#identifier")) || (await isShown(b, "aside nav")), "a first page");
  if (await isShown(b, "#identifier")) await signInWithCode(b, service, student);
  await waitForSignedInLayout(b);
  await waitForHook(b);
  return app;
}

async function storedSettings(b: Browser): Promise<Record<string, string>> {
  const rows = await queryInPage<{ key: string; value: string }>(b, "SELECT key, value FROM user_settings");
  return Object.fromEntries(rows.map((r) => [r.key, r.value]));
}

async function flashShown(b: Browser) {
  return {
    level: await selectedValue(b, "Flash Defaults", "Default Level"),
    speed: await selectedValue(b, "Flash Defaults", "Default Speed"),
    questions: await selectedValue(b, "Flash Defaults", "Default Questions"),
  };
}

/** The texts of the setup form's chosen buttons, top to bottom. */
function chosenOnForm(b: Browser): Promise<string[]> {
  return b.execute(() =>
    Array.from(document.querySelectorAll<HTMLElement>('main button[aria-pressed="true"]'), (e) => e.innerText.trim()),
  );
}

describe("settings page", () => {
  let app: RunningApp;

  it("keeps Flash defaults chosen on the page across a restart, and the Flash setup form opens with them", async () => {
    const first = await launchSignedIn();
    const b = first.browser;
    await openFromSidebar(b, "Settings", "/settings");
    // A new database starts with 5 Flash questions.
    await eventually(async () => (await selectedValue(b, "Flash Defaults", "Default Questions")) === "5", "the stored 5");
    await screenshotIfAsked(b, "settings");

    await chooseOption(b, "Flash Defaults", "Default Questions", "15");
    await chooseOption(b, "Flash Defaults", "Default Speed", "Fast");
    await eventually(async () => {
      const stored = await storedSettings(b);
      return stored.flash_questions === "15" && stored.flash_speed === "Fast";
    }, "the two choices stored");
    await first.stop();

    app = await launchSignedIn(first.dataHome);
    await openFromSidebar(app.browser, "Settings", "/settings");
    await eventually(async () => (await flashShown(app.browser)).questions === "15", "the stored 15 after the restart");
    expect(await flashShown(app.browser)).toEqual({ level: "Foundation", speed: "Fast", questions: "15" });

    // The Flash setup form opens with the stored defaults: level, speed and questions chosen.
    await openFromSidebar(app.browser, "Flash", "/flash");
    await eventually(() => hasText(app.browser, "Flash Practice"), "the Flash setup form");
    expect(await chosenOnForm(app.browser)).toEqual(["Foundation", "Fast", "15"]);
  });

  it("Reset All Settings stores every default and brings the onboarding back on the next visit to the dashboard", async () => {
    const b = app.browser;
    await openFromSidebar(b, "Settings", "/settings");
    // Skipped at sign-in: the dashboard stored it as completed.
    expect((await storedSettings(b)).onboarding_completed).toBe("true");
    await clickButton(b, "Reset All Settings");
    await eventually(async () => (await flashShown(b)).questions === "2", "Flash questions back at 2");
    expect(await flashShown(b)).toEqual({ level: "Foundation", speed: "Normal", questions: "2" });
    expect(await selectedValue(b, "Listening Defaults", "Default Level")).toBe("Prefoundation");
    expect(await (await b.$('button[role="switch"][aria-label="Subtraction"]')).getAttribute("aria-checked")).toBe("false");
    expect(await storedSettings(b)).toEqual({
      theme: "system",
      flash_level: "Foundation",
      flash_speed: "Normal",
      flash_questions: "2",
      listening_level: "Prefoundation",
      listening_speed: "Normal",
      listening_questions: "2",
      listening_subtraction: "false",
      listening_warning: "true",
      notifications_enabled: "false",
      onboarding_completed: "false",
    });

    await openFromSidebar(b, "Dashboard", "/");
    await eventually(() => onboardingShown(b), "the onboarding dialog");
    await skipOnboardingIfShown(b);
    await eventually(async () => (await storedSettings(b)).onboarding_completed === "true", "onboarding completed again");
  });

  it("the structure, contact, terms and privacy pages show by address", async () => {
    const b = app.browser;
    await openPage(b, "/structure");
    await eventually(() => hasText(b, "Structure"), "the structure page");
    expect(await hasText(b, "Prefoundation")).toBe(true);
    await screenshotIfAsked(b, "structure-listening");
    await (await b.$('[role="tab"]=Flash')).click();
    await eventually(async () => !(await hasText(b, "Prefoundation")), "the Flash cards");
    expect(await hasText(b, "Round 12")).toBe(true);
    await screenshotIfAsked(b, "structure-flash");

    await openPage(b, "/contact");
    await eventually(() => hasText(b, "Contact Information"), "the contact page");
    const links = await b.execute(() =>
      Array.from(document.querySelectorAll<HTMLAnchorElement>("main a"), (a) => a.getAttribute("href")),
    );
    expect(links).toEqual([`mailto:${supportContact.email}`, `tel:${supportContact.phone.replace(/\D/g, "")}`]);
    await screenshotIfAsked(b, "contact");

    for (const [address, heading, name] of [
      ["/terms", "Terms of Service", "terms"],
      ["/privacy", "Privacy Policy", "privacy"],
    ] as const) {
      await openPage(b, address);
      await eventually(() => hasText(b, heading), heading);
      expect(await currentPath(b)).toBe(address);
      expect(await textOf(b, ".prose")).toContain(supportContact.email);
      await screenshotIfAsked(b, name);
    }
  });
});

