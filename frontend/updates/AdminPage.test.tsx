// @vitest-environment jsdom
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { createMemoryRouter, RouterProvider } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeHost } from "@/api/test/fakeHost";
import type { PostStatus } from "@/api";
import { AdminPage, managedItems } from "./AdminPage";

// The SDK's useAuth as the page reads it: the role and the token function.
const auth = vi.hoisted(() => ({ orgRole: "org:admin" as string | null, token: "tok-123" as string | null, listeners: new Set<() => void>() }));
vi.mock("@clerk/react", async () => {
  const { useSyncExternalStore } = await import("react");
  const getToken = async () => auth.token;
  const subscribe = (l: () => void) => {
    auth.listeners.add(l);
    return () => auth.listeners.delete(l);
  };
  return {
    useAuth: () => {
      const orgRole = useSyncExternalStore(subscribe, () => auth.orgRole);
      return { isLoaded: true, isSignedIn: true, orgRole, getToken };
    },
  };
});

function setRole(role: string | null) {
  auth.orgRole = role;
  for (const l of auth.listeners) l();
}

let host: FakeHost;
const warnings: unknown[][] = [];

beforeEach(() => {
  auth.orgRole = "org:admin";
  auth.token = "tok-123";
  host = new FakeHost();
  host.install();
  warnings.length = 0;
  vi.spyOn(console, "log").mockImplementation(() => undefined);
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  vi.spyOn(console, "warn").mockImplementation((...args: unknown[]) => void warnings.push(args));
});

afterEach(() => {
  host.uninstall();
  vi.restoreAllMocks();
});

const post = (id: string, title: string, updatedAt: string, status: PostStatus = "Published") => ({
  id,
  title,
  content: `${title} content`,
  status,
  publishedAt: status === "Published" ? updatedAt : null,
  createdAt: "2026-01-01T00:00:00Z",
  updatedAt,
});
const update = (id: string, title: string, updatedAt: string) => ({ id, title, body: `${title} body`, createdAt: updatedAt, updatedAt });

function renderPage() {
  const router = createMemoryRouter(
    [
      { path: "/admin", element: <AdminPage /> },
      { path: "/settings", element: <p>Settings screen</p> },
    ],
    { initialEntries: ["/admin"] },
  );
  render(<RouterProvider router={router} />);
  return router;
}

const tab = (name: string) => fireEvent.mouseDown(screen.getByRole("tab", { name }));
const button = (name: string | RegExp) => screen.getByRole("button", { name }) as HTMLButtonElement;
const type = (label: string | HTMLElement, value: string) =>
  fireEvent.change(typeof label === "string" ? screen.getByLabelText(label) : label, { target: { value } });
const bodyOf = (i = -1) => JSON.parse(host.requests.at(i)!.body!);
const rowTitles = (container: HTMLElement) => Array.from(container.querySelectorAll("[data-row] p.truncate"), (p) => p.textContent);

describe("the refusal screen", () => {
  it.each([null, "org:member", "admin"])("is all a user with role %j sees, and no call is made", async (role) => {
    auth.orgRole = role;
    const router = renderPage();
    expect(screen.getByText("Access Denied")).toBeTruthy();
    expect(screen.getByText("You need an admin role to access this area")).toBeTruthy();
    expect(screen.queryByRole("tab")).toBeNull();
    fireEvent.click(button("Back to Settings"));
    expect(screen.getByText("Settings screen")).toBeTruthy();
    expect(router.state.historyAction).toBe("PUSH");
    expect(host.requests).toEqual([]);
  });

  it("gives way to the administration screen when the role arrives", () => {
    auth.orgRole = null;
    renderPage();
    act(() => setRole("org:admin"));
    expect(screen.getByRole("tab", { name: "Notifications", selected: true })).toBeTruthy();
    expect(host.requests).toEqual([]);
  });
});

describe("sending a notification", () => {
  it("stays disabled for a blank title and sends the text untrimmed with the bearer token", async () => {
    host.json("POST /admin/notifications", { id: "n1" }, 201);
    renderPage();
    type("Title", "   ");
    type("Message", "  Hello  there  ");
    expect(button("Send Notification").disabled).toBe(true);
    type("Title", "Closed Monday");
    fireEvent.click(button("Send Notification"));
    await waitFor(() => expect(screen.getByText("Notification sent!")).toBeTruthy());
    expect(bodyOf()).toEqual({ title: "Closed Monday", body: "  Hello  there  " });
    expect(host.requests[0].headers.Authorization).toBe("Bearer tok-123");
    expect((screen.getByLabelText("Title") as HTMLInputElement).value).toBe("");
    expect((screen.getByLabelText("Message") as HTMLTextAreaElement).value).toBe("");
    expect(screen.getByText("Notification sent!").className).toContain("emerald");
  });

  it("keeps the fields and shows the failure in red", async () => {
    host.json("POST /admin/notifications", { detail: "Administrator role required" }, 403);
    renderPage();
    type("Title", "T");
    type("Message", "M");
    fireEvent.click(button("Send Notification"));
    await waitFor(() => expect(screen.getByText("Administrator role required (403)")).toBeTruthy());
    expect(screen.getByText("Administrator role required (403)").className).toContain("red");
    expect((screen.getByLabelText("Title") as HTMLInputElement).value).toBe("T");
  });

  it("warns and sends without Authorization when no token comes back", async () => {
    auth.token = null;
    host.json("POST /admin/notifications", { detail: "Missing bearer token" }, 401);
    renderPage();
    type("Title", "T");
    type("Message", "M");
    fireEvent.click(button("Send Notification"));
    await waitFor(() => expect(screen.getByText("Missing bearer token (401)")).toBeTruthy());
    expect(host.requests[0].headers.Authorization).toBeUndefined();
    expect(warnings.map((w) => w[0])).toContain("[Admin] getToken() returned null!");
  });
});

describe("the busy flag", () => {
  it("holds send, create, save and publish while any one of them runs", async () => {
    const release = host.hold("POST /admin/notifications");
    host.json("GET /admin/posts", [post("d1", "A draft", "2026-01-02T00:00:00Z", "Draft")]).json("GET /admin/notifications", []);
    renderPage();
    type("Title", "T");
    type("Message", "M");
    fireEvent.click(button("Send Notification"));
    expect(button("Sending...").disabled).toBe(true);

    tab("Create Post");
    type("Title", "Post title");
    type("Content", "Post content");
    expect(button("Saving...").disabled).toBe(true);

    tab("Drafts");
    await screen.findByText("A draft");
    expect(button("Publish").disabled).toBe(true);
    fireEvent.click(button("Edit"));
    await screen.findByText("Edit Post");
    expect(button("Save").disabled).toBe(true);

    await act(async () => release({ status: 201, body: "{}" }));
    await waitFor(() => expect(button("Save").disabled).toBe(false));
    tab("Create Post");
    expect(button("Publish Post").disabled).toBe(false);
  });
});

describe("creating a post", () => {
  it("sends the chosen status, then empties the form and chooses Publish again", async () => {
    host.json("POST /admin/posts", { id: "p9" }, 201);
    renderPage();
    tab("Create Post");
    type("Title", "New term");
    type("Content", "Starts soon");
    fireEvent.click(button("Save as Draft"));
    fireEvent.click(button("Save Draft"));
    await waitFor(() => expect((screen.getByLabelText("Title") as HTMLInputElement).value).toBe(""));
    expect(bodyOf()).toEqual({ title: "New term", content: "Starts soon", status: "Draft" });
    expect(button("Publish Post").disabled).toBe(true);
    expect(button("Publish").getAttribute("aria-pressed")).toBe("true");
  });

  it("keeps everything after a failure", async () => {
    host.on("POST /admin/posts", { fail: "Failed to send request" });
    renderPage();
    tab("Create Post");
    type("Title", "Kept");
    type("Content", "Kept too");
    fireEvent.click(button("Save as Draft"));
    fireEvent.click(button("Save Draft"));
    await waitFor(() => expect(button("Save Draft").disabled).toBe(false));
    expect((screen.getByLabelText("Title") as HTMLInputElement).value).toBe("Kept");
  });
});

describe("the Manage list", () => {
  it("orders by last change, post before update on equal times, unreadable times last", () => {
    const rows = managedItems(
      [post("p1", "Old post", "2026-01-01T00:00:00Z"), post("p2", "Same-time post", "2026-01-05T00:00:00Z"), post("p3", "Bad", "soon")],
      [update("u1", "Newest update", "2026-02-01T00:00:00Z"), update("u2", "Same-time update", "2026-01-05T00:00:00Z")],
    );
    expect(rows.map((r) => `${r.kind}:${r.item.title}`)).toEqual([
      "update:Newest update",
      "post:Same-time post",
      "update:Same-time update",
      "post:Old post",
      "post:Bad",
    ]);
  });

  it("shows the rows, edits and deletes posts, deletes updates, and reloads after each", async () => {
    host
      .json("GET /admin/posts", [post("p1", "Exam day", "2026-01-05T00:00:00Z", "Draft")])
      .json("GET /admin/notifications", [update("u1", "Holiday", "2026-01-05T00:00:00Z")])
      .json("PATCH /admin/posts/p1", {})
      .on("DELETE /admin/notifications/u1", { status: 204 });
    renderPage();
    tab("Manage");
    const card = (await screen.findByText("Exam day")).closest(".rounded-lg.border.bg-card") as HTMLElement;
    expect(rowTitles(card)).toEqual(["Exam day", "Holiday"]);
    expect(screen.queryByRole("button", { name: "Edit Holiday" })).toBeNull();

    fireEvent.click(button("Edit Exam day"));
    type(screen.getByPlaceholderText("Title"), "Exam day moved");
    fireEvent.click(button("Published"));
    fireEvent.click(button("Save"));
    await waitFor(() => expect(screen.queryByText("Edit Post")).toBeNull());
    expect(host.sent("PATCH /admin/posts/p1").map((r) => JSON.parse(r.body!))).toEqual([
      { title: "Exam day moved", content: "Exam day content", status: "Published" },
    ]);
    await waitFor(() => expect(host.sent("GET /admin/posts")).toHaveLength(2));

    host.json("GET /admin/notifications", []);
    fireEvent.click(button("Delete Holiday"));
    await waitFor(() => expect(screen.queryByText("Holiday")).toBeNull());
    expect(host.sent("DELETE /admin/notifications/u1")).toHaveLength(1);
  });

  it("leaves a row whose deletion fails and keeps the editor after a failed save", async () => {
    host
      .json("GET /admin/posts", [post("p1", "Stays", "2026-01-05T00:00:00Z")])
      .json("GET /admin/notifications", [])
      .json("DELETE /admin/posts/p1", { detail: "Server error" }, 500)
      .json("PATCH /admin/posts/p1", { detail: "Server error" }, 500);
    renderPage();
    tab("Manage");
    await screen.findByText("Stays");
    fireEvent.click(button("Delete Stays"));
    await waitFor(() => expect(host.sent("DELETE /admin/posts/p1")).toHaveLength(1));
    fireEvent.click(button("Edit Stays"));
    fireEvent.click(button("Save"));
    await waitFor(() => expect(button("Save").disabled).toBe(false));
    expect(screen.getByText("Edit Post")).toBeTruthy();
    expect(screen.getAllByText("Stays").length).toBeGreaterThan(0);
    expect(host.sent("GET /admin/posts")).toHaveLength(1);
  });

  it.each([
    ["the posts call fails", { status: 500, body: "" }, { status: 200, body: JSON.stringify([update("u1", "Only update", "2026-01-01T00:00:00Z")]) }, ["Only update"]],
    ["both calls fail", { fail: "Failed to send request" }, { status: 403, body: "" }, []],
    ["a reply is not a list", { status: 200, body: '{"posts":[]}' }, { status: 200, body: "" }, []],
  ])("%s: a failed call stands for an empty list", async (_name, posts, notifications, titles) => {
    host.on("GET /admin/posts", posts).on("GET /admin/notifications", notifications);
    renderPage();
    tab("Manage");
    await waitFor(() => expect(screen.queryByText("Loading...")).toBeNull());
    expect(rowTitles(document.body)).toEqual(titles);
    if (titles.length === 0) expect(screen.getByText("No content yet")).toBeTruthy();
  });
});

describe("the Drafts tab", () => {
  it("shows the error box, keeps the last list, and Try again reloads", async () => {
    host.json("GET /admin/posts", [post("d1", "First draft", "2026-01-02T00:00:00Z", "Draft")]);
    renderPage();
    tab("Drafts");
    await screen.findByText("First draft");
    expect(host.sent("GET /admin/posts")[0].url).toBe("https://localhost:4433/admin/posts?status=Draft");

    host.json("GET /admin/posts", { detail: "Database locked" }, 503);
    fireEvent.click(button("Refresh"));
    const box = await screen.findByRole("alert");
    expect(within(box).getByText("Database locked (503)")).toBeTruthy();
    expect(screen.getByText("First draft")).toBeTruthy();
    expect(screen.queryByText("No drafts")).toBeNull();

    host.json("GET /admin/posts", { not: "a list" });
    fireEvent.click(within(box).getByRole("button", { name: "Try again" }));
    await waitFor(() => expect(screen.getByText("Unexpected reply from backend")).toBeTruthy());

    host.json("GET /admin/posts", []);
    fireEvent.click(button("Try again"));
    await screen.findByText("No drafts");
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("publishes a draft with its last loaded text, then reloads", async () => {
    host.json("GET /admin/posts", [post("d1", "Ready", "2026-01-02T00:00:00Z", "Draft")]).json("PATCH /admin/posts/d1", {});
    renderPage();
    tab("Drafts");
    await screen.findByText("Ready");
    host.json("GET /admin/posts", []);
    fireEvent.click(button("Publish"));
    await screen.findByText("No drafts");
    expect(JSON.parse(host.sent("PATCH /admin/posts/d1")[0].body!)).toEqual({ title: "Ready", content: "Ready content", status: "Published" });
  });

  it("Edit moves to Manage with the draft in the editor and Draft chosen", async () => {
    host.json("GET /admin/posts", [post("d1", "Half done", "2026-01-02T00:00:00Z", "Draft")]).json("GET /admin/notifications", []);
    renderPage();
    tab("Drafts");
    await screen.findByText("Half done");
    fireEvent.click(button("Edit"));
    expect(screen.getByRole("tab", { name: "Manage", selected: true })).toBeTruthy();
    expect((screen.getByPlaceholderText("Title") as HTMLInputElement).value).toBe("Half done");
    expect(button("Draft").getAttribute("aria-pressed")).toBe("true");
    await waitFor(() => expect(host.sent("GET /admin/notifications")).toHaveLength(1));
  });
});
