// @vitest-environment jsdom
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { createMemoryRouter, RouterProvider } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeAuth, type FakeAccount, type FakeAuthSdk } from "./test/fakeAuthSdk";
import { SignInPage } from "./SignInPage";
import { EmailCodeCard } from "./EmailCodeCard";
import { CENTRE_CONTACT } from "@/config/build-settings";
import { NO_ACCOUNT_MESSAGE } from "./authErrors";

vi.mock("@clerk/react", async () => (await import("./test/fakeAuthSdk")).fakeClerkReact);

const ACCOUNTS: FakeAccount[] = [
  { username: "student", password: "abacus-pass", code: "482913" },
  { username: "admin", password: "admin-pass", code: "771204", memberships: [{ orgId: "org_centre", role: "org:admin" }] },
  { username: "kim@veska.example", password: "kim-pass", code: "246810" },
];

let sdk: FakeAuthSdk;

beforeEach(() => {
  sdk = installFakeAuth(ACCOUNTS);
  for (const level of ["log", "warn", "error"] as const) vi.spyOn(console, level).mockImplementation(() => {});
});

afterEach(() => {
  vi.restoreAllMocks();
});

function renderSignIn() {
  const router = createMemoryRouter(
    [
      { path: "/sign-in", element: <SignInPage /> },
      { path: "/", element: <p>Home screen</p> },
    ],
    { initialEntries: ["/previous", "/sign-in"], initialIndex: 1 },
  );
  render(<RouterProvider router={router} />);
  return { router, user: userEvent.setup() };
}

async function submitCredentials(user: ReturnType<typeof userEvent.setup>, username: string, password: string) {
  await user.type(screen.getByLabelText("Username"), username);
  await user.type(screen.getByLabelText("Password"), password);
  await user.click(screen.getByRole("button", { name: "Sign in" }));
}

describe("SignInPage", () => {
  it("shows the loading screen until the SDK is loaded", () => {
    sdk.loaded = false;
    renderSignIn();
    expect(screen.getByText("Loading your session...")).toBeTruthy();
    expect(screen.queryByLabelText("Username")).toBeNull();
  });

  it("sends a signed-in user on to the dashboard, replacing the history entry", () => {
    sdk.session = { id: "sess_1", username: "student" };
    const { router } = renderSignIn();
    expect(screen.getByText("Home screen")).toBeTruthy();
    expect(router.state.historyAction).toBe("REPLACE");
  });

  it("signs in with password and e-mail code, selects the organisation and lands on the dashboard", async () => {
    sdk.holdMemberships = true;
    const { router, user } = renderSignIn();
    expect(screen.getByRole("img", { name: "Quorivo VESKA" }).getAttribute("src")).toBe("/images/quorivo-horizontal.png");

    await submitCredentials(user, "admin", "admin-pass");
    expect(await screen.findByText("Check your email")).toBeTruthy();
    expect(screen.getByText("A verification code was sent to your admin email.")).toBeTruthy();
    expect(document.activeElement).toBe(screen.getByLabelText("Verification code"));

    await user.type(screen.getByLabelText("Verification code"), "771204{Enter}");
    // Signed in, but the page stays until the organisation list has loaded and been acted on.
    await waitFor(() => expect(sdk.isSignedIn).toBe(true));
    expect(screen.queryByText("Home screen")).toBeNull();
    expect(screen.getByRole("button", { name: "Signing in..." })).toHaveProperty("disabled", true);

    act(() => sdk.releaseMemberships());
    expect(await screen.findByText("Home screen")).toBeTruthy();
    expect(sdk.orgRole).toBe("org:admin");
    expect(router.state.historyAction).toBe("REPLACE");
  });

  it.each([
    ["a wrong password", "student", "nope", "Incorrect password. Try again."],
    ["an unknown user", "ghost", "whatever", NO_ACCOUNT_MESSAGE],
  ])("shows the text for %s under the fields", async (_case, username, password, text) => {
    const { user } = renderSignIn();
    await submitCredentials(user, username, password);
    expect((await screen.findByRole("alert")).textContent).toBe(text);
    expect(screen.getByRole("button", { name: "Sign in" })).toHaveProperty("disabled", false);
  });

  it("shows the wrong-code text and keeps the code step", async () => {
    const { user } = renderSignIn();
    await submitCredentials(user, "student", "abacus-pass");
    await user.type(await screen.findByLabelText("Verification code"), "000000");
    await user.click(screen.getByRole("button", { name: "Verify" }));
    expect((await screen.findByRole("alert")).textContent).toBe("Incorrect code");
    expect(screen.getByText("Check your email")).toBeTruthy();
  });

  it("goes back to sign in keeping username and password", async () => {
    const { user } = renderSignIn();
    await submitCredentials(user, "student", "abacus-pass");
    await user.type(await screen.findByLabelText("Verification code"), "12");
    await user.click(screen.getByRole("button", { name: "Back to sign in" }));
    expect((screen.getByLabelText("Username") as HTMLInputElement).value).toBe("student");
    expect((screen.getByLabelText("Password") as HTMLInputElement).value).toBe("abacus-pass");
    expect(screen.queryByRole("alert")).toBeNull();

    await user.click(screen.getByRole("button", { name: "Sign in" }));
    expect(((await screen.findByLabelText("Verification code")) as HTMLInputElement).value).toBe("");
  });

  it("names a username with an at sign in the code step", async () => {
    const { user } = renderSignIn();
    await submitCredentials(user, "kim@veska.example", "kim-pass");
    expect(await screen.findByText("A verification code was sent to kim@veska.example")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Need help?" })).toBeNull();
  });

  it("submits with Enter, but not while the SDK is fetching", async () => {
    sdk.fetchStatus = "fetching";
    const { user } = renderSignIn();
    await user.type(screen.getByLabelText("Username"), "student");
    await user.type(screen.getByLabelText("Password"), "abacus-pass{Enter}");
    const button = screen.getByRole("button", { name: "Signing in..." });
    expect(button).toHaveProperty("disabled", true);
    expect(sdk.calls).toEqual([]);

    act(() => {
      sdk.fetchStatus = "idle";
      sdk.emit();
    });
    fireEvent.keyDown(screen.getByLabelText("Password"), { key: "Enter" });
    expect(await screen.findByText("Check your email")).toBeTruthy();
  });
});

describe("SignInHelpDialog", () => {
  it("offers the centre's e-mail and a +1 dial link, and closes only by backdrop or close button", async () => {
    const { user } = renderSignIn();
    expect(screen.queryByRole("dialog")).toBeNull();
    await user.click(screen.getByRole("button", { name: "Need help?" }));

    const dialog = screen.getByRole("dialog", { name: "Need help?" });
    expect(dialog.textContent).toContain("Quorivo VESKA login details are provided by the centre.");
    const email = screen.getByRole("link", { name: /Email/ });
    expect(email.getAttribute("href")).toBe(`mailto:${CENTRE_CONTACT.email}`);
    const phone = screen.getByRole("link", { name: /Phone/ });
    expect(phone.textContent).toContain(CENTRE_CONTACT.phone);
    expect(phone.getAttribute("href")).toMatch(/^tel:\+1\d+$/);
    expect(phone.getAttribute("href")).toBe(`tel:+1${CENTRE_CONTACT.phone.replace(/\D/g, "")}`);

    await user.keyboard("{Escape}");
    expect(screen.getByRole("dialog")).toBeTruthy();

    await user.click(screen.getByRole("button", { name: "Close" }));
    expect(screen.queryByRole("dialog")).toBeNull();

    await user.click(screen.getByRole("button", { name: "Need help?" }));
    await user.click(screen.getByTestId("help-backdrop"));
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});

describe("EmailCodeCard", () => {
  it("disables all three buttons while loading and ignores Enter", () => {
    const onVerify = vi.fn();
    render(
      <EmailCodeCard
        identifier="student"
        verificationCode="123"
        onVerificationCodeChange={() => {}}
        loading
        errorMessage={null}
        onVerify={onVerify}
        onResend={() => {}}
        onBack={() => {}}
        description="Custom words"
      />,
    );
    expect(screen.getByText("Custom words")).toBeTruthy();
    for (const name of ["Verifying...", "Resend code", "Back to sign in"]) {
      expect(screen.getByRole("button", { name })).toHaveProperty("disabled", true);
    }
    fireEvent.keyDown(screen.getByLabelText("Verification code"), { key: "Enter" });
    expect(onVerify).not.toHaveBeenCalled();
  });
});
