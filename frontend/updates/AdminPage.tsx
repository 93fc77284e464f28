// The administrators' page: send notifications, compose posts, manage everything, review drafts.
// Every call carries the session token; users without the administrator role get the refusal screen only.
import { useCallback, useEffect, useId, useState, type ReactNode, type TextareaHTMLAttributes } from "react";
import { useNavigate } from "react-router";
import { useAuth } from "@clerk/react";
import { FileText, Lock, PenLine, Plus, RefreshCw, Send, Trash2 } from "lucide-react";
import { isAdmin } from "@/auth/roles";
import {
  createNotification,
  createPost,
  deleteNotification,
  deletePost,
  fetchAdminNotifications,
  fetchAdminPosts,
  updatePost,
  type Notification,
  type Post,
  type PostStatus,
  type TokenSource,
} from "@/api";
import { Button } from "@/ui/button";
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from "@/ui/card";
import { cn } from "@/ui/cn";
import { Input } from "@/ui/input";
import { Tabs, TabsList, TabsTrigger } from "@/ui/tabs";
import { useDeleteGuard } from "@/ui/use-delete-guard";
import { shortDate, timeOf } from "./dates";

export type AdminTab = "notifications" | "posts" | "manage" | "drafts";

export type ManagedItem = { kind: "post"; item: Post } | { kind: "update"; item: Notification };

interface Editor {
  kind: "post";
  id: Post["id"];
  title: string;
  text: string;
  status: PostStatus;
}

/**
 * The Manage list's rows: posts, then updates, newest change first. The sort is stable, so a post stays
 * ahead of an update of the same time; an item without a readable time goes last.
 */
export function managedItems(posts: Post[], notifications: Notification[]): ManagedItem[] {
  const rows: ManagedItem[] = [
    ...posts.map((item) => ({ kind: "post" as const, item })),
    ...notifications.map((item) => ({ kind: "update" as const, item })),
  ];
  const times = new Map(rows.map((row) => [row, timeOf(row.item.updatedAt)]));
  return rows.sort((a, b) => {
    const ta = times.get(a) ?? null;
    const tb = times.get(b) ?? null;
    if (ta === null || tb === null) return ta === tb ? 0 : ta === null ? 1 : -1;
    return tb - ta;
  });
}

const UNEXPECTED_REPLY = "Unexpected reply from backend";

/** A list reply that is not an array counts as a failed call. */
function asList<T>(value: T[] | undefined): T[] {
  if (!Array.isArray(value)) throw new Error(UNEXPECTED_REPLY);
  return value;
}

function messageOf(failure: unknown, fallback: string): string {
  const message = failure instanceof Error ? failure.message : "";
  return message || fallback;
}

function Textarea({ className, ...props }: TextareaHTMLAttributes<HTMLTextAreaElement>) {
  return (
    <textarea
      className={cn(
        "flex w-full resize-none rounded-md border border-input bg-background px-3 py-2 text-sm placeholder:text-muted-foreground " +
          "focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring focus-visible:ring-offset-2 focus-visible:ring-offset-background " +
          "disabled:cursor-not-allowed disabled:opacity-50",
        className,
      )}
      {...props}
    />
  );
}

function Field({ label, children }: { label: string; children: (id: string) => ReactNode }) {
  const id = useId();
  return (
    <div className="space-y-1.5">
      <label htmlFor={id} className="text-xs font-semibold text-muted-foreground">
        {label}
      </label>
      {children(id)}
    </div>
  );
}

function AccessDenied() {
  const navigate = useNavigate();
  return (
    <div className="flex flex-col items-center justify-center gap-4 py-16">
      <div className="flex h-14 w-14 items-center justify-center rounded-lg bg-red-100 dark:bg-red-950">
        <Lock className="h-7 w-7 text-red-600" aria-hidden="true" />
      </div>
      <h1 className="text-xl font-extrabold">Access Denied</h1>
      <p className="max-w-sm text-center text-sm text-muted-foreground">You need an admin role to access this area</p>
      <Button variant="outline" onClick={() => navigate("/settings")}>
        Back to Settings
      </Button>
    </div>
  );
}

function StatusPill({ status }: { status: string }) {
  return (
    <span
      className={cn(
        "shrink-0 rounded-full px-2 py-0.5 text-[10px] font-medium",
        status === "Draft"
          ? "bg-amber-100 text-amber-800 dark:bg-amber-950 dark:text-amber-300"
          : "bg-emerald-100 text-emerald-800 dark:bg-emerald-950 dark:text-emerald-300",
      )}
    >
      {status}
    </span>
  );
}

function AdminScreen({ getToken }: { getToken: TokenSource }) {
  const [tab, setTab] = useState<AdminTab>("notifications");
  const [busy, setBusy] = useState(false);

  const [notificationTitle, setNotificationTitle] = useState("");
  const [notificationMessage, setNotificationMessage] = useState("");
  const [result, setResult] = useState<{ text: string; ok: boolean } | null>(null);

  const [postTitle, setPostTitle] = useState("");
  const [postContent, setPostContent] = useState("");
  const [postStatus, setPostStatus] = useState<PostStatus>("Published");

  const [managePosts, setManagePosts] = useState<Post[]>([]);
  const [manageNotifications, setManageNotifications] = useState<Notification[]>([]);
  const [manageLoading, setManageLoading] = useState(false);
  const [editor, setEditor] = useState<Editor | null>(null);

  // Each list's deletes: one at a time, and never a second press on a row that moved up under the pointer.
  const manageDeletes = useDeleteGuard();
  const draftDeletes = useDeleteGuard();

  const [drafts, setDrafts] = useState<Post[]>([]);
  const [draftsLoading, setDraftsLoading] = useState(false);
  const [draftsError, setDraftsError] = useState<string | null>(null);

  const loadManage = useCallback(async () => {
    setManageLoading(true);
    const [posts, notifications] = await Promise.allSettled([
      fetchAdminPosts(getToken).then(asList),
      fetchAdminNotifications(getToken).then(asList),
    ]);
    setManagePosts(posts.status === "fulfilled" ? posts.value : []);
    setManageNotifications(notifications.status === "fulfilled" ? notifications.value : []);
    setManageLoading(false);
  }, [getToken]);

  const loadDrafts = useCallback(async () => {
    setDraftsLoading(true);
    setDraftsError(null);
    try {
      setDrafts(asList(await fetchAdminPosts(getToken, "Draft")));
    } catch (failure) {
      setDraftsError(messageOf(failure, "Failed to load drafts"));
    } finally {
      setDraftsLoading(false);
    }
  }, [getToken]);

  // Entering the Manage or Drafts tab loads its list anew each time.
  useEffect(() => {
    if (tab === "manage") void loadManage();
    if (tab === "drafts") void loadDrafts();
  }, [tab, loadManage, loadDrafts]);

  const sendNotification = async () => {
    if (!notificationTitle.trim() || !notificationMessage.trim()) return;
    setBusy(true);
    setResult(null);
    try {
      await createNotification(getToken, { title: notificationTitle, body: notificationMessage });
      setResult({ text: "Notification sent!", ok: true });
      setNotificationTitle("");
      setNotificationMessage("");
    } catch (failure) {
      setResult({ text: messageOf(failure, "Failed to send"), ok: false });
    } finally {
      setBusy(false);
    }
  };

  const savePost = async () => {
    if (!postTitle.trim() || !postContent.trim()) return;
    setBusy(true);
    try {
      await createPost(getToken, { title: postTitle, content: postContent, status: postStatus });
      setPostTitle("");
      setPostContent("");
      setPostStatus("Published");
    } catch {
      // The client's error line is in the console; the form keeps what was typed.
    } finally {
      setBusy(false);
    }
  };

  const saveEdit = async () => {
    if (!editor) return;
    setBusy(true);
    try {
      await updatePost(getToken, editor.id, { title: editor.title, content: editor.text, status: editor.status });
      setEditor(null);
      void loadManage();
    } catch {
      // The editor stays open with its values.
    } finally {
      setBusy(false);
    }
  };

  // Resolves once the list has loaded again: true when the row was deleted.
  const deleteRow = async (row: ManagedItem): Promise<boolean> => {
    try {
      if (row.kind === "post") await deletePost(getToken, row.item.id);
      else await deleteNotification(getToken, row.item.id);
    } catch {
      return false;
    }
    await loadManage();
    return true;
  };

  const publishDraft = async (draft: Post) => {
    setBusy(true);
    try {
      await updatePost(getToken, draft.id, { title: draft.title, content: draft.content, status: "Published" });
      void loadDrafts();
    } catch {
      // Nothing is shown; the draft stays in the list.
    } finally {
      setBusy(false);
    }
  };

  const deleteDraft = async (draft: Post): Promise<boolean> => {
    try {
      await deletePost(getToken, draft.id);
    } catch {
      return false;
    }
    await loadDrafts();
    return true;
  };

  const editDraft = (draft: Post) => {
    setEditor({ kind: "post", id: draft.id, title: draft.title, text: draft.content, status: "Draft" });
    setTab("manage");
  };

  const rows = managedItems(managePosts, manageNotifications);

  return (
    <div className="space-y-6">
      <div>
        <h1 className="text-2xl font-bold tracking-tight">Admin</h1>
        <p className="text-sm text-muted-foreground">Manage content and notifications</p>
      </div>

      <Tabs value={tab} onValueChange={(value) => setTab(value as AdminTab)}>
        <TabsList className="grid w-full grid-cols-4">
          <TabsTrigger value="notifications">Notifications</TabsTrigger>
          <TabsTrigger value="posts">Create Post</TabsTrigger>
          <TabsTrigger value="manage">Manage</TabsTrigger>
          <TabsTrigger value="drafts">Drafts</TabsTrigger>
        </TabsList>
      </Tabs>

      {tab === "notifications" && (
        <Card>
          <CardHeader>
            <CardTitle className="text-base">Broadcast Notification</CardTitle>
          </CardHeader>
          <CardContent className="space-y-4">
            <Field label="Title">
              {(id) => (
                <Input
                  id={id}
                  placeholder="Important Update"
                  value={notificationTitle}
                  onChange={(e) => setNotificationTitle(e.target.value)}
                />
              )}
            </Field>
            <Field label="Message">
              {(id) => (
                <Textarea
                  id={id}
                  rows={4}
                  placeholder="Write your push notification..."
                  value={notificationMessage}
                  onChange={(e) => setNotificationMessage(e.target.value)}
                />
              )}
            </Field>
            <Button
              className="w-full"
              disabled={busy || !notificationTitle.trim() || !notificationMessage.trim()}
              onClick={() => void sendNotification()}
            >
              <Send className="mr-2 h-4 w-4" aria-hidden="true" />
              {busy ? "Sending..." : "Send Notification"}
            </Button>
            {result && (
              <p role="status" className={cn("text-sm", result.ok ? "text-emerald-600" : "text-red-600")}>
                {result.text}
              </p>
            )}
          </CardContent>
        </Card>
      )}

      {tab === "posts" && (
        <Card>
          <CardHeader>
            <CardTitle className="text-base">Compose New Post</CardTitle>
          </CardHeader>
          <CardContent className="space-y-4">
            <Field label="Title">
              {(id) => <Input id={id} placeholder="Enter post title" value={postTitle} onChange={(e) => setPostTitle(e.target.value)} />}
            </Field>
            <Field label="Content">
              {(id) => (
                <Textarea
                  id={id}
                  rows={6}
                  placeholder="Draft content..."
                  value={postContent}
                  onChange={(e) => setPostContent(e.target.value)}
                />
              )}
            </Field>
            <div className="flex gap-2">
              <Button
                size="sm"
                variant={postStatus === "Draft" ? "default" : "outline"}
                aria-pressed={postStatus === "Draft"}
                onClick={() => setPostStatus("Draft")}
              >
                <FileText className="mr-2 h-4 w-4" aria-hidden="true" />
                Save as Draft
              </Button>
              <Button
                size="sm"
                variant={postStatus === "Published" ? "default" : "outline"}
                aria-pressed={postStatus === "Published"}
                onClick={() => setPostStatus("Published")}
              >
                Publish
              </Button>
            </div>
            <Button className="w-full" disabled={busy || !postTitle.trim() || !postContent.trim()} onClick={() => void savePost()}>
              <Plus className="mr-2 h-4 w-4" aria-hidden="true" />
              {busy ? "Saving..." : postStatus === "Draft" ? "Save Draft" : "Publish Post"}
            </Button>
          </CardContent>
        </Card>
      )}

      {tab === "manage" && (
        <Card>
          <CardHeader className="flex flex-row items-center justify-between space-y-0">
            <div>
              <CardTitle className="text-base">Manage Content</CardTitle>
              <CardDescription className="text-xs">Edit or delete posts and updates</CardDescription>
            </div>
            <Button size="sm" variant="outline" disabled={manageLoading} onClick={() => void loadManage()}>
              <RefreshCw className={cn("mr-2 h-4 w-4", manageLoading && "animate-spin")} aria-hidden="true" />
              Refresh
            </Button>
          </CardHeader>
          <CardContent className="space-y-3">
            {editor && (
              <div className="space-y-3 rounded-lg border p-4">
                <p className="text-sm font-semibold">Edit Post</p>
                <Input
                  placeholder="Title"
                  aria-label="Title"
                  value={editor.title}
                  onChange={(e) => setEditor({ ...editor, title: e.target.value })}
                />
                <Textarea
                  rows={4}
                  aria-label="Content"
                  value={editor.text}
                  onChange={(e) => setEditor({ ...editor, text: e.target.value })}
                />
                <div className="flex gap-2">
                  {(["Draft", "Published"] as const).map((status) => (
                    <Button
                      key={status}
                      size="sm"
                      variant={editor.status === status ? "default" : "outline"}
                      aria-pressed={editor.status === status}
                      onClick={() => setEditor({ ...editor, status })}
                    >
                      {status}
                    </Button>
                  ))}
                </div>
                <div className="flex gap-2">
                  <Button size="sm" disabled={busy} onClick={() => void saveEdit()}>
                    Save
                  </Button>
                  <Button size="sm" variant="outline" onClick={() => setEditor(null)}>
                    Cancel
                  </Button>
                </div>
              </div>
            )}
            {manageLoading && <p className="text-center text-sm text-muted-foreground">Loading...</p>}
            {!manageLoading && rows.length === 0 && <p className="text-center text-sm text-muted-foreground">No content yet</p>}
            {rows.map((row) => {
              const text = row.kind === "post" ? row.item.content : row.item.body;
              const updated = shortDate(row.item.updatedAt);
              return (
                <div key={`${row.kind}-${String(row.item.id)}`} className="flex items-start gap-3 rounded-lg border p-3" data-row={row.kind}>
                  <div className="min-w-0 flex-1">
                    <div className="flex items-center gap-2">
                      <p className="truncate text-sm font-semibold">{row.item.title}</p>
                      {row.kind === "post" ? (
                        <span className="shrink-0 rounded-full bg-blue-100 px-2 py-0.5 text-[10px] font-medium text-blue-800 dark:bg-blue-950 dark:text-blue-300">
                          Post
                        </span>
                      ) : (
                        <span className="shrink-0 rounded-full bg-purple-100 px-2 py-0.5 text-[10px] font-medium text-purple-800 dark:bg-purple-950 dark:text-purple-300">
                          Update
                        </span>
                      )}
                      {row.kind === "post" && <StatusPill status={row.item.status} />}
                    </div>
                    <p className="line-clamp-2 text-xs text-muted-foreground">{text}</p>
                    {updated && <p className="text-[10px] text-muted-foreground">Updated {updated}</p>}
                  </div>
                  <div className="flex shrink-0 gap-1">
                    {/* Updates cannot be changed on the backend, so their rows offer delete only. */}
                    {row.kind === "post" && (
                      <Button
                        size="icon"
                        variant="ghost"
                        className="h-8 w-8 text-muted-foreground"
                        aria-label={`Edit ${row.item.title}`}
                        onClick={() =>
                          setEditor({ kind: "post", id: row.item.id, title: row.item.title, text: row.item.content, status: row.item.status })
                        }
                      >
                        <PenLine className="h-4 w-4" aria-hidden="true" />
                      </Button>
                    )}
                    <Button
                      size="icon"
                      variant="ghost"
                      className="h-8 w-8 text-red-600 hover:bg-red-50 hover:text-red-600 dark:hover:bg-red-950"
                      aria-label={`Delete ${row.item.title}`}
                      disabled={manageDeletes.running}
                      onClick={(event) => manageDeletes.press(event, () => deleteRow(row))}
                    >
                      <Trash2 className="h-4 w-4" aria-hidden="true" />
                    </Button>
                  </div>
                </div>
              );
            })}
          </CardContent>
        </Card>
      )}

      {tab === "drafts" && (
        <Card>
          <CardHeader className="flex flex-row items-center justify-between space-y-0">
            <div>
              <CardTitle className="text-base">Drafts</CardTitle>
              <CardDescription className="text-xs">Review unpublished posts</CardDescription>
            </div>
            <Button size="sm" variant="outline" disabled={draftsLoading} onClick={() => void loadDrafts()}>
              <RefreshCw className={cn("mr-2 h-4 w-4", draftsLoading && "animate-spin")} aria-hidden="true" />
              Refresh
            </Button>
          </CardHeader>
          <CardContent className="space-y-3">
            {draftsLoading && <p className="text-center text-sm text-muted-foreground">Loading drafts...</p>}
            {draftsError !== null && (
              <div role="alert" className="space-y-2 rounded-lg border border-red-300 bg-red-50 p-3 dark:border-red-800 dark:bg-red-950">
                <p className="text-sm text-red-800 dark:text-red-300">{draftsError}</p>
                <Button size="sm" variant="outline" onClick={() => void loadDrafts()}>
                  Try again
                </Button>
              </div>
            )}
            {!draftsLoading && draftsError === null && drafts.length === 0 && (
              <p className="text-center text-sm text-muted-foreground">No drafts</p>
            )}
            {drafts.map((draft) => (
              <div key={String(draft.id)} className="space-y-2 rounded-lg border p-3" data-draft="">
                <p className="text-sm font-semibold">{draft.title}</p>
                <p className="line-clamp-2 text-xs text-muted-foreground">{draft.content}</p>
                <p className="text-[10px] text-muted-foreground">{shortDate(draft.createdAt)}</p>
                <div className="flex gap-2">
                  <Button size="sm" variant="outline" onClick={() => editDraft(draft)}>
                    <PenLine className="mr-2 h-4 w-4" aria-hidden="true" />
                    Edit
                  </Button>
                  <Button size="sm" disabled={busy} onClick={() => void publishDraft(draft)}>
                    Publish
                  </Button>
                  <Button
                    size="sm"
                    variant="destructive"
                    disabled={draftDeletes.running}
                    onClick={(event) => draftDeletes.press(event, () => deleteDraft(draft))}
                  >
                    Delete
                  </Button>
                </div>
              </div>
            ))}
          </CardContent>
        </Card>
      )}
    </div>
  );
}

export function AdminPage() {
  const { orgRole, getToken } = useAuth();
  const tokenSource = useCallback<TokenSource>(async () => {
    const token = await getToken();
    if (!token) console.warn("[Admin] getToken() returned null!");
    return token;
  }, [getToken]);
  if (!isAdmin(orgRole)) return <AccessDenied />;
  return <AdminScreen getToken={tokenSource} />;
}
