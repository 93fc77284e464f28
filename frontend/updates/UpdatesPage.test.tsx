// @vitest-environment jsdom
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeHost } from "@/api/test/fakeHost";
import { UpdatesPage } from "./UpdatesPage";

let host: FakeHost;
const lines: { level: string; args: unknown[] }[] = [];

beforeEach(() => {
  host = new FakeHost();
  host.install();
  lines.length = 0;
  for (const level of ["log", "warn", "error"] as const) {
    vi.spyOn(console, level).mockImplementation((...args: unknown[]) => void lines.push({ level, args }));
  }
});

afterEach(() => {
  host.uninstall();
  vi.restoreAllMocks();
});

const post = (id: number, title: string, extra: Record<string, unknown> = {}) => ({
  id,
  title,
  content: `${title} content`,
  status: "Published",
  publishedAt: null,
  createdAt: "2026-01-10T12:00:00Z",
  updatedAt: "2026-01-10T12:00:00Z",
  ...extra,
});

const notification = (id: number, title: string, extra: Record<string, unknown> = {}) => ({
  id,
  title,
  body: `${title} body`,
  createdAt: "2026-01-10T12:00:00Z",
  updatedAt: "2026-01-10T12:00:00Z",
  ...extra,
});

const longLocal = (y: number, m: number, d: number) =>
  new Date(y, m - 1, d).toLocaleDateString(undefined, { year: "numeric", month: "long", day: "numeric" });

async function loaded() {
  await waitFor(() => expect(screen.getByText("Connect")).toBeTruthy());
}

function selectTab(name: "Updates" | "Posts") {
  fireEvent.mouseDown(screen.getByRole("tab", { name }));
}

const cardTitles = () => screen.queryAllByRole("heading", { level: 3 }).map((h) => h.textContent);

describe("UpdatesPage", () => {
  it("shows the placeholders until both lists are in, then both lists in the reply's order", async () => {
    const releasePosts = host.hold("GET /posts");
    host.json("GET /notifications", [
      notification(2, "Second", { body: "line one\nline two\n  indented", createdAt: "2026-03-05T15:00:00Z" }),
      notification(1, "First"),
    ]);
    const { container } = render(<UpdatesPage />);
    expect(screen.getByText("Updates & Social")).toBeTruthy();
    expect(container.querySelectorAll(".animate-pulse")).toHaveLength(3);
    await waitFor(() => expect(host.sent("GET /notifications")).toHaveLength(1));
    expect(screen.queryByText("Second")).toBeNull();

    act(() =>
      releasePosts({
        status: 200,
        body: JSON.stringify([
          post(5, "Dated by publication", { publishedAt: "2026-02-01T10:00:00Z", createdAt: "2026-01-20T10:00:00Z" }),
          post(4, "Dated by creation", { createdAt: "2026-01-20T10:00:00Z" }),
        ]),
      }),
    );
    await loaded();
    expect(cardTitles()).toEqual(["Second", "First", "Connect"]);
    expect(screen.getByText(longLocal(2026, 3, 5))).toBeTruthy();
    expect(screen.getByText(/line one/).textContent).toBe("line one\nline two\n  indented");

    selectTab("Posts");
    expect(cardTitles()).toEqual(["Dated by publication", "Dated by creation", "Connect"]);
    expect(screen.getByText(longLocal(2026, 2, 1))).toBeTruthy();
    expect(screen.getByText(longLocal(2026, 1, 20))).toBeTruthy();

    expect(host.requests.map((r) => r.url).sort()).toEqual([
      "https://localhost:4433/notifications?limit=30&offset=0",
      "https://localhost:4433/posts?limit=30&offset=0",
    ]);
    expect(lines.filter((l) => l.level === "log" && String(l.args[0]).startsWith("[Updates]")).map((l) => l.args[0])).toEqual([
      "[Updates] Loading from https://localhost:4433",
      "[Updates] Got 2 posts, 2 notifications",
    ]);
  });

  it("shows each tab's own empty card and the Connect link when both lists are empty", async () => {
    host.json("GET /posts", []).json("GET /notifications", []);
    render(<UpdatesPage />);
    await loaded();
    expect(screen.getByText("No updates yet")).toBeTruthy();
    expect(screen.getByText("Announcements will appear here when available.")).toBeTruthy();
    const link = screen.getByRole("link", { name: /YouTube/ });
    expect(link.getAttribute("href")).toBe("https://www.youtube.com/@veskacentre");
    expect(link.getAttribute("target")).toBe("_blank");
    expect(link.getAttribute("rel")?.split(" ").sort()).toEqual(["noopener", "noreferrer"]);
    selectTab("Posts");
    expect(screen.getByText("No posts yet")).toBeTruthy();
    expect(screen.getByText("Posts will appear here when available.")).toBeTruthy();
    expect(screen.getByRole("link", { name: /YouTube/ })).toBeTruthy();
  });

  it.each([
    ["the posts call fails", { status: 500, body: "boom" }, { status: 200, body: JSON.stringify([notification(1, "Only update")]) }, 1],
    ["the backend is unreachable", { fail: "Failed to send request" }, { fail: "Failed to send request" }, 0],
    ["both answer 401", { status: 401, body: "" }, { status: 401, body: "" }, 0],
    ["a list reply is an object", { status: 200, body: '{"items":[]}' }, { status: 200, body: "[]" }, 0],
  ])("%s: failed lists stand for empty ones, with no error card", async (_name, posts, notifications, updates) => {
    host.on("GET /posts", posts).on("GET /notifications", notifications);
    render(<UpdatesPage />);
    await loaded();
    expect(screen.queryByText("Unable to load")).toBeNull();
    if (updates) expect(screen.getByText("Only update")).toBeTruthy();
    else expect(screen.getByText("No updates yet")).toBeTruthy();
    selectTab("Posts");
    expect(screen.getByText("No posts yet")).toBeTruthy();
    expect(lines.some((l) => l.level === "warn" && l.args[0] === "[Updates] posts fetch failed:")).toBe(true);
  });

  it.each([
    ["null", { status: 200, body: "null" }],
    ["an empty reply", { status: 200, body: "" }],
    ["a 204", { status: 204, body: "[]" }],
  ])("fails the load as a whole on %s, and Try again loads anew", async (_name, answer) => {
    host.json("GET /posts", [post(1, "A post")]).on("GET /notifications", answer);
    render(<UpdatesPage />);
    await waitFor(() => expect(screen.getByText("Unable to load")).toBeTruthy());
    expect(screen.getByText("Unexpected reply from backend")).toBeTruthy();
    expect(screen.getByText("https://localhost:4433")).toBeTruthy();
    expect(screen.queryByRole("tab")).toBeNull();
    expect(lines.some((l) => l.level === "error" && l.args[0] === "[Updates] load failed:")).toBe(true);

    host.json("GET /notifications", [notification(3, "Back again")]);
    fireEvent.click(screen.getByRole("button", { name: "Try again" }));
    await loaded();
    expect(screen.getByText("Back again")).toBeTruthy();
    expect(host.sent("GET /posts")).toHaveLength(2);
  });

  it("keeps the tab across a reload and asks for nothing when tabs change", async () => {
    host.json("GET /posts", [post(1, "A post")]).json("GET /notifications", null);
    render(<UpdatesPage />);
    await waitFor(() => expect(screen.getByText("Unable to load")).toBeTruthy());
    host.json("GET /notifications", []);
    fireEvent.click(screen.getByRole("button", { name: "Try again" }));
    await loaded();
    selectTab("Posts");
    selectTab("Updates");
    selectTab("Posts");
    expect(screen.getByText("A post")).toBeTruthy();
    expect(host.requests).toHaveLength(4);
  });

  it("shows more than a page of items and no date for an unreadable one", async () => {
    const many = Array.from({ length: 35 }, (_, i) => notification(i, `Update ${i}`));
    many[0] = notification(0, "Update 0", { createdAt: "not a date" });
    host.json("GET /posts", []).json("GET /notifications", many);
    render(<UpdatesPage />);
    await loaded();
    expect(screen.getByText("Update 34")).toBeTruthy();
    expect(screen.queryByText("Invalid Date")).toBeNull();
    const first = screen.getByText("Update 0").closest("div")!;
    expect(within(first).queryByText(/\d{4}/)).toBeNull();
  });
});
