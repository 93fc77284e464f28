// The backend's endpoints, one apiRequest each; administration calls pass the caller's token source.
import { apiRequest, type TokenSource } from "./client";
import type { Notification, NotificationInput, Post, PostInput, PostStatus } from "./records";

export type { Notification, NotificationInput, Post, PostInput, PostStatus };

// An id comes from the backend's reply: encoded, so that no id can turn into another path or a query.
const segment = (id: Post["id"] | Notification["id"]) => encodeURIComponent(String(id));

// Member order is the order written on the wire.
const postBody = (input: PostInput) => ({ title: input.title, content: input.content, status: input.status });

export function fetchPosts(limit = 10, offset = 0) {
  return apiRequest<Post[]>(`/posts?limit=${limit}&offset=${offset}`);
}

export function fetchNotifications(limit = 10, offset = 0) {
  return apiRequest<Notification[]>(`/notifications?limit=${limit}&offset=${offset}`);
}

export function fetchAdminPosts(getToken: TokenSource, status?: PostStatus) {
  const query = status !== undefined ? `?status=${encodeURIComponent(status)}` : "";
  return apiRequest<Post[]>(`/admin/posts${query}`, { getToken });
}

export function createPost(getToken: TokenSource, input: PostInput) {
  return apiRequest(`/admin/posts`, { method: "POST", body: postBody(input), getToken });
}

export function updatePost(getToken: TokenSource, id: Post["id"], input: PostInput) {
  return apiRequest(`/admin/posts/${segment(id)}`, { method: "PATCH", body: postBody(input), getToken });
}

export function deletePost(getToken: TokenSource, id: Post["id"]) {
  return apiRequest(`/admin/posts/${segment(id)}`, { method: "DELETE", getToken });
}

export function createNotification(getToken: TokenSource, input: NotificationInput) {
  return apiRequest(`/admin/notifications`, { method: "POST", body: { title: input.title, body: input.body }, getToken });
}

export function fetchAdminNotifications(getToken: TokenSource) {
  return apiRequest<Notification[]>(`/admin/notifications`, { getToken });
}

export function deleteNotification(getToken: TokenSource, id: Notification["id"]) {
  return apiRequest(`/admin/notifications/${segment(id)}`, { method: "DELETE", getToken });
}
