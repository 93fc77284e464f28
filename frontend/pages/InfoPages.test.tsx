// @vitest-environment jsdom
// The contact, terms and privacy pages with a support contact of the test's own, so every place that
// names it is seen to follow the setting.
import { render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";

vi.mock("@/config/build-settings", async (original) => ({
  ...(await original<typeof import("@/config/build-settings")>()),
  SUPPORT_CONTACT: Object.freeze({ email: "help@desk.example", phone: "(555) 010 - 77 88" }),
}));

import { ContactPage } from "./ContactPage";
import { PrivacyPage } from "./PrivacyPage";
import { TermsPage } from "./TermsPage";

/** Every section of the prose block: its heading and its text. */
function sections(): { heading: string; text: string }[] {
  return Array.from(document.querySelectorAll(".prose section"), (section) => ({
    heading: section.querySelector("h2")?.textContent ?? "",
    text: section.textContent ?? "",
  }));
}

describe("ContactPage", () => {
  it("links the e-mail address and dials the phone's digits only, showing both as written", () => {
    render(<ContactPage />);
    expect(screen.getByRole("heading", { level: 1, name: "Contact" })).toBeTruthy();
    const email = screen.getByRole("link", { name: /^Email/ });
    expect(email.getAttribute("href")).toBe("mailto:help@desk.example");
    expect(email.textContent).toBe("Emailhelp@desk.example");
    const phone = screen.getByRole("link", { name: /^Phone/ });
    expect(phone.getAttribute("href")).toBe("tel:5550107788");
    expect(phone.textContent).toBe("Phone(555) 010 - 77 88");
  });
});

describe("TermsPage", () => {
  it("has its nine sections, the ninth naming the support address", () => {
    render(<TermsPage />);
    expect(screen.getByRole("heading", { level: 1, name: "Terms of Service" })).toBeTruthy();
    const all = sections();
    expect(all.map((s) => s.heading)).toEqual([
      "1. Acknowledgment and Parties",
      "2. Scope of License",
      "3. User Architecture",
      "4. Account Security",
      "5. Intellectual Property",
      "6. Acceptable Use",
      "7. No Warranty",
      "8. Limitation of Liability",
      "9. Contact",
    ]);
    expect(all[8]!.text).toBe("9. ContactFor questions, contact help@desk.example.");
    expect(all.slice(0, 8).some((s) => s.text.includes("@"))).toBe(false);
    expect(all[0]!.text).toContain("(Quorivo VESKA)");
    expect(all[6]!.text).toContain('"As-Is"');
  });
});

describe("PrivacyPage", () => {
  it("has its six sections, the last two naming the support address, and the four labelled items", () => {
    render(<PrivacyPage />);
    expect(screen.getByRole("heading", { level: 1, name: "Privacy Policy" })).toBeTruthy();
    const all = sections();
    expect(all.map((s) => s.heading)).toEqual([
      "Application Purpose",
      "Information Collection",
      "Third-Party Services",
      "Children's Privacy",
      "Your Rights",
      "Contact",
    ]);
    expect(all[4]!.text).toContain("help@desk.example");
    expect(all[5]!.text).toBe("ContactFor privacy inquiries, email help@desk.example.");
    expect(all.slice(0, 4).some((s) => s.text.includes("@"))).toBe(false);
    expect(all[0]!.text).toContain("Access requires provisioned accounts.");
    expect(all[3]!.text).toContain("No public self-registration.");
    const items = Array.from(document.querySelectorAll(".prose li"));
    expect(items.map((li) => li.querySelector("strong")?.textContent)).toEqual([
      "Authentication Credentials:",
      "Device Tokens:",
      "Practice Data:",
      "Technical Network Data:",
    ]);
    // The bold label, a space, then the sentence.
    for (const li of items) expect(li.textContent).toMatch(/^[A-Za-z ]+: [A-Z]/);
  });
});
