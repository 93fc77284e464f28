// @vitest-environment jsdom
// The settings page over the real settings store and a real (sql.js) database in fresh storage.
import { act, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { freshStorage, refuseNextWrite } from "@/db/test-support";

// The hosted service cannot run here: the SDK's user hook hands back a settable user.
const sdk = vi.hoisted(() => ({ user: null as unknown }));
vi.mock("@clerk/react", () => ({ useUser: () => ({ user: sdk.user, isLoaded: true, isSignedIn: sdk.user !== null }) }));

type Page = typeof import("./SettingsPage");
type Provider = typeof import("@/db/SettingsProvider");
type Database = typeof import("@/db/database");

let page: Page;
let provider: Provider;
let database: Database;

beforeAll(() => {
  globalThis.ResizeObserver ??= class {
    observe() {}
    unobserve() {}
    disconnect() {}
  } as unknown as typeof ResizeObserver;
});

afterEach(() => {
  vi.restoreAllMocks();
});

beforeEach(async () => {
  freshStorage();
  page = await import("./SettingsPage");
  provider = await import("@/db/SettingsProvider");
  database = await import("@/db/database");
  sdk.user = { firstName: "Mary", username: "mary", emailAddresses: [{ emailAddress: "mary@veska.example" }] };
});

async function stored(key: string): Promise<string | undefined> {
  const db = await database.getDatabase();
  return (await db.getFirstAsync<{ value: string }>("SELECT value FROM user_settings WHERE key = ?", [key]))?.value;
}

/** The page with the first load of the store done (a new database starts with 5 Flash questions). */
async function renderLoaded() {
  render(
    <provider.SettingsProvider>
      <page.SettingsPage />
    </provider.SettingsProvider>,
  );
  await waitFor(() => expect(select("Flash Defaults", "Default Questions").value).toBe("5"));
}

function select(card: "Listening Defaults" | "Flash Defaults", label: string): HTMLSelectElement {
  return within(screen.getByRole("group", { name: card })).getByLabelText(label) as HTMLSelectElement;
}

function subtraction(): HTMLElement {
  return screen.getByRole("switch", { name: "Subtraction" });
}

function shownValues() {
  return {
    listeningLevel: select("Listening Defaults", "Default Level").value,
    listeningSpeed: select("Listening Defaults", "Default Speed").value,
    listeningQuestions: select("Listening Defaults", "Default Questions").value,
    subtraction: subtraction().getAttribute("aria-checked"),
    flashLevel: select("Flash Defaults", "Default Level").value,
    flashSpeed: select("Flash Defaults", "Default Speed").value,
    flashQuestions: select("Flash Defaults", "Default Questions").value,
  };
}

const optionTexts = (element: HTMLSelectElement) => Array.from(element.options, (o) => o.textContent);

// Each test opens a new database, which can take seconds on a busy machine.
describe("SettingsPage", { timeout: 30_000 }, () => {
  it.each([
    ["the first e-mail address", { username: "mary", emailAddresses: [{ emailAddress: "a@x.example" }, { emailAddress: "b@x.example" }] }, "a@x.example"],
    ["the username when there is no e-mail address", { username: "mary", emailAddresses: [] }, "mary"],
    ["the username when the addresses are unknown", { username: "mary", emailAddresses: null }, "mary"],
    ["User when neither is known", { firstName: "Mary", username: null, emailAddresses: [] }, "User"],
    ["User when no one is signed in", null, "User"],
  ])("shows %s under Signed in as", async (_what, user, shown) => {
    sdk.user = user;
    await renderLoaded();
    const line = screen.getByText("Signed in as").nextElementSibling;
    expect(line?.textContent).toBe(shown);
  });

  it("offers the fixed option lists: no Prefoundation for Flash, questions up to 20", async () => {
    await renderLoaded();
    expect(optionTexts(select("Listening Defaults", "Default Level"))).toEqual(["Prefoundation", "Foundation", "Construction"]);
    expect(optionTexts(select("Flash Defaults", "Default Level"))).toEqual(["Foundation", "Construction"]);
    for (const card of ["Listening Defaults", "Flash Defaults"] as const) {
      expect(optionTexts(select(card, "Default Speed"))).toEqual(["Slower", "Slow", "Normal", "Fast", "Faster"]);
      expect(optionTexts(select(card, "Default Questions"))).toEqual(["2", "5", "10", "15", "20"]);
    }
  });

  it.each([
    ["Listening Defaults", "Default Level", "Construction", "listening_level"],
    ["Listening Defaults", "Default Speed", "Faster", "listening_speed"],
    ["Listening Defaults", "Default Questions", "10", "listening_questions"],
    ["Flash Defaults", "Default Level", "Construction", "flash_level"],
    ["Flash Defaults", "Default Speed", "Slower", "flash_speed"],
    ["Flash Defaults", "Default Questions", "15", "flash_questions"],
  ] as const)("%s %s: choosing %s stores %s at once", async (card, label, choice, key) => {
    const user = userEvent.setup();
    await renderLoaded();
    await user.selectOptions(select(card, label), choice);
    await waitFor(async () => expect(await stored(key)).toBe(choice));
    expect(select(card, label).value).toBe(choice);
  });

  it("stores the Subtraction switch as true and false", async () => {
    const user = userEvent.setup();
    await renderLoaded();
    expect(subtraction().getAttribute("aria-checked")).toBe("false");
    await user.click(subtraction());
    await waitFor(async () => expect(await stored("listening_subtraction")).toBe("true"));
    expect(subtraction().getAttribute("aria-checked")).toBe("true");
    await user.click(subtraction());
    await waitFor(async () => expect(await stored("listening_subtraction")).toBe("false"));
    expect(subtraction().getAttribute("aria-checked")).toBe("false");
  });

  it("Reset All Settings shows every default, Flash questions 2 included, and stores all eleven", async () => {
    const user = userEvent.setup();
    await renderLoaded();
    await user.selectOptions(select("Listening Defaults", "Default Level"), "Foundation");
    await user.selectOptions(select("Listening Defaults", "Default Speed"), "Fast");
    await user.selectOptions(select("Listening Defaults", "Default Questions"), "20");
    await user.click(subtraction());
    await user.selectOptions(select("Flash Defaults", "Default Level"), "Construction");
    await user.selectOptions(select("Flash Defaults", "Default Speed"), "Slow");
    await waitFor(async () => expect(await stored("flash_speed")).toBe("Slow"));
    const db = await database.getDatabase();
    await db.execAsync("INSERT OR REPLACE INTO user_settings (key, value) VALUES ('onboarding_completed', 'true')");

    await user.click(screen.getByRole("button", { name: "Reset All Settings" }));
    await waitFor(() => expect(select("Flash Defaults", "Default Questions").value).toBe("2"));
    expect(shownValues()).toEqual({
      listeningLevel: "Prefoundation",
      listeningSpeed: "Normal",
      listeningQuestions: "2",
      subtraction: "false",
      flashLevel: "Foundation",
      flashSpeed: "Normal",
      flashQuestions: "2",
    });
    const rows = await db.getAllAsync<{ key: string; value: string }>("SELECT key, value FROM user_settings ORDER BY key");
    expect(Object.fromEntries(rows.map((r) => [r.key, r.value]))).toEqual({
      flash_level: "Foundation",
      flash_questions: "2",
      flash_speed: "Normal",
      listening_level: "Prefoundation",
      listening_questions: "2",
      listening_speed: "Normal",
      listening_subtraction: "false",
      listening_warning: "true",
      notifications_enabled: "false",
      onboarding_completed: "false",
      theme: "system",
    });
  });

  it("says under a setting that its change was not saved, keeps the stored value, and clears it on the next save", async () => {
    const user = userEvent.setup();
    await renderLoaded();
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    refuseNextWrite("The quota has been exceeded.");
    await user.selectOptions(select("Flash Defaults", "Default Speed"), "Fast");
    const alert = await screen.findByRole("alert");
    expect(alert.textContent).toBe("This change was not saved: not enough disk space. The stored value is kept.");
    // Shown with the row it belongs to, inside the Flash card.
    expect(alert.previousElementSibling?.contains(select("Flash Defaults", "Default Speed"))).toBe(true);
    expect(select("Flash Defaults", "Default Speed").value).toBe("Normal");
    expect(await stored("flash_speed")).toBe("Normal");

    await user.selectOptions(select("Flash Defaults", "Default Speed"), "Slow");
    await waitFor(() => expect(screen.queryByRole("alert")).toBeNull());
    expect(await stored("flash_speed")).toBe("Slow");
  });

  it("says under Reset All Settings that a refused reset changed nothing", async () => {
    const user = userEvent.setup();
    await renderLoaded();
    await user.selectOptions(select("Flash Defaults", "Default Level"), "Construction");
    await waitFor(async () => expect(await stored("flash_level")).toBe("Construction"));
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    refuseNextWrite("The quota has been exceeded.");
    await user.click(screen.getByRole("button", { name: "Reset All Settings" }));
    const alert = await screen.findByRole("alert");
    expect(alert.textContent).toBe("The settings were not reset: not enough disk space. The stored value is kept.");
    expect(alert.previousElementSibling?.textContent).toBe("Reset All Settings");
    expect(select("Flash Defaults", "Default Level").value).toBe("Construction");
    expect(await stored("flash_level")).toBe("Construction");
    expect(await stored("flash_questions")).toBe("5");
  });

  it("keeps showing the stored value when a save fails, and names the last failure", async () => {
    const user = userEvent.setup();
    await renderLoaded();
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const db = await database.getDatabase();
    await db.execAsync("ALTER TABLE user_settings RENAME TO held");
    await user.selectOptions(select("Flash Defaults", "Default Speed"), "Fast");
    await user.click(subtraction());
    // Let the failed saves settle before looking.
    await act(() => db.getAllAsync("SELECT 1"));
    expect(select("Flash Defaults", "Default Speed").value).toBe("Normal");
    expect(subtraction().getAttribute("aria-checked")).toBe("false");
    expect(screen.getByRole("alert").textContent).toBe(
      "This change was not saved: no such table: user_settings. The stored value is kept.",
    );
  });
});

describe("SettingSelect", () => {
  it("shows its value and reports the chosen text", async () => {
    const onChange = vi.fn();
    const user = userEvent.setup();
    render(<page.SettingSelect label="Pick" value="b" options={["a", "b", "c"]} onChange={onChange} />);
    const element = screen.getByLabelText("Pick") as HTMLSelectElement;
    expect(element.value).toBe("b");
    await user.selectOptions(element, "c");
    expect(onChange).toHaveBeenCalledWith("c");
    // Controlled: it shows what it is given, not what was clicked.
    expect(element.value).toBe("b");
  });
});
