// The backend's records as they travel on the wire. The local backend stand-in declares its records
// from these, so the two cannot drift apart.
export type PostStatus = "Draft" | "Published";

export interface Post {
  // Opaque: the centre's backend may send a number or a text; it is only printed into paths and keys.
  id: string | number;
  title: string;
  content: string;
  status: PostStatus;
  publishedAt: string | null;
  createdAt: string;
  updatedAt: string;
}

export interface Notification {
  id: string | number;
  title: string;
  body: string;
  createdAt: string;
  updatedAt: string;
}

export interface PostInput {
  title: string;
  content: string;
  status: PostStatus;
}

export interface NotificationInput {
  title: string;
  body: string;
}
