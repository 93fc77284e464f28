// What the centre publishes, read from the backend's two public lists once on open, on two tabs.
import { useCallback, useEffect, useRef, useState } from "react";
import { ExternalLink, Newspaper, Video } from "lucide-react";
import { fetchNotifications, fetchPosts, type Notification, type Post } from "@/api";
import { BACKEND_URL, VIDEO_CHANNEL_URL } from "@/config/build-settings";
import { Button } from "@/ui/button";
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from "@/ui/card";
import { Skeleton } from "@/ui/skeleton";
import { Tabs, TabsList, TabsTrigger } from "@/ui/tabs";
import { longDate } from "./dates";

export const UPDATES_PAGE_SIZE = 30;

export type UpdatesTab = "updates" | "posts";

/** A list call's outcome: its items, or empty when it failed or answered something other than a list. */
function listFrom<T>(result: PromiseSettledResult<T[] | null | undefined>, name: string): T[] {
  if (result.status === "rejected") {
    console.warn(`[Updates] ${name} fetch failed:`, result.reason);
    return [];
  }
  const value = result.value;
  // An empty reply, a 204 or null is no list at all: the load fails as a whole.
  if (value === undefined || value === null) throw new Error("Unexpected reply from backend");
  if (!Array.isArray(value)) {
    console.warn(`[Updates] ${name} fetch failed:`, new Error("Unexpected reply from backend"));
    return [];
  }
  return value;
}

function messageOf(failure: unknown): string {
  const message = failure instanceof Error ? failure.message : "";
  return message || "Failed to load";
}

function Header() {
  return (
    <div>
      <h1 className="text-2xl font-bold tracking-tight">Updates &amp; Social</h1>
      <p className="text-sm text-muted-foreground">Stay connected with the latest from VESKA</p>
    </div>
  );
}

function ItemCard({ title, date, text }: { title: string; date: string; text: string }) {
  return (
    <Card>
      <CardHeader>
        <CardTitle className="text-base">{title}</CardTitle>
        <CardDescription>{date}</CardDescription>
      </CardHeader>
      <CardContent>
        <p className="text-sm text-muted-foreground whitespace-pre-wrap">{text}</p>
      </CardContent>
    </Card>
  );
}

function EmptyCard({ tab }: { tab: UpdatesTab }) {
  return (
    <Card>
      <CardContent className="flex flex-col items-center gap-3 p-8 text-center">
        <Newspaper className="h-10 w-10 text-muted-foreground" aria-hidden="true" />
        <p className="font-semibold">{`No ${tab === "updates" ? "updates" : "posts"} yet`}</p>
        <p className="text-sm text-muted-foreground">
          {`${tab === "updates" ? "Announcements" : "Posts"} will appear here when available.`}
        </p>
      </CardContent>
    </Card>
  );
}

function ConnectCard() {
  return (
    <Card>
      <CardHeader>
        <CardTitle className="text-base">Connect</CardTitle>
      </CardHeader>
      <CardContent>
        <a
          href={VIDEO_CHANNEL_URL}
          target="_blank"
          rel="noopener noreferrer"
          className="flex w-full items-center gap-3 rounded-md p-2 transition-colors hover:bg-muted"
        >
          <span className="flex h-10 w-10 shrink-0 items-center justify-center rounded-md bg-red-100 dark:bg-red-950">
            <Video className="h-5 w-5 text-red-600" aria-hidden="true" />
          </span>
          <span className="flex-1">
            <span className="block text-sm font-medium">YouTube</span>
            <span className="block text-xs text-muted-foreground">Watch videos and lessons</span>
          </span>
          <ExternalLink className="h-4 w-4 text-muted-foreground" aria-hidden="true" />
        </a>
      </CardContent>
    </Card>
  );
}

export function UpdatesPage() {
  const [tab, setTab] = useState<UpdatesTab>("updates");
  const [posts, setPosts] = useState<Post[]>([]);
  const [notifications, setNotifications] = useState<Notification[]>([]);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const mounted = useRef(true);

  const load = useCallback(async () => {
    setLoading(true);
    setError(null);
    console.log(`[Updates] Loading from ${BACKEND_URL}`);
    const [postsResult, notificationsResult] = await Promise.allSettled([
      fetchPosts(UPDATES_PAGE_SIZE, 0),
      fetchNotifications(UPDATES_PAGE_SIZE, 0),
    ]);
    if (!mounted.current) return;
    try {
      const postList = listFrom(postsResult, "posts");
      const notificationList = listFrom(notificationsResult, "notifications");
      console.log(`[Updates] Got ${postList.length} posts, ${notificationList.length} notifications`);
      setPosts(postList);
      setNotifications(notificationList);
    } catch (failure) {
      console.error("[Updates] load failed:", failure);
      setError(messageOf(failure));
    } finally {
      setLoading(false);
    }
  }, []);

  useEffect(() => {
    mounted.current = true;
    void load();
    return () => {
      mounted.current = false;
    };
  }, [load]);

  let body;
  if (loading) {
    body = (
      <div className="space-y-4" aria-busy="true">
        <Skeleton className="h-10 w-48" />
        <Skeleton className="h-32 w-full" />
        <Skeleton className="h-32 w-full" />
      </div>
    );
  } else if (error !== null) {
    body = (
      <Card className="border-amber-300 bg-amber-50 p-4 dark:border-amber-800 dark:bg-amber-950">
        <p className="text-sm font-semibold text-amber-900 dark:text-amber-200">Unable to load</p>
        <p className="text-xs text-amber-700 dark:text-amber-300">{error}</p>
        <p className="mt-2 text-xs text-amber-700 dark:text-amber-300">
          Backend:{" "}
          <code className="rounded bg-amber-100 px-1 py-0.5 font-mono dark:bg-amber-900">{BACKEND_URL}</code>
        </p>
        <Button variant="outline" size="sm" className="mt-3" onClick={() => void load()}>
          Try again
        </Button>
      </Card>
    );
  } else {
    const items =
      tab === "updates"
        ? notifications.map((n) => <ItemCard key={String(n.id)} title={n.title} date={longDate(n.createdAt)} text={n.body} />)
        : posts.map((p) => (
            <ItemCard key={String(p.id)} title={p.title} date={longDate(p.publishedAt ?? p.createdAt)} text={p.content} />
          ));
    body = (
      <Tabs value={tab} onValueChange={(value) => setTab(value as UpdatesTab)} className="space-y-4">
        <TabsList>
          <TabsTrigger value="updates">Updates</TabsTrigger>
          <TabsTrigger value="posts">Posts</TabsTrigger>
        </TabsList>
        <div className="space-y-4">
          {items.length === 0 ? <EmptyCard tab={tab} /> : items}
          <ConnectCard />
        </div>
      </Tabs>
    );
  }

  return (
    <div className="space-y-6">
      <Header />
      {body}
    </div>
  );
}
