// The front end's only road to the centre's backend: every call is one proxy_request through the host.
// Console lines carry the method, the URL, the status and the message only: never a header, token or body.
import { invoke } from "@/platform/invoke";
import { BACKEND_URL } from "@/config/build-settings";

export interface ProxyRequest {
  url: string;
  method: string;
  headers: Record<string, string>;
  body: string | null;
}

export interface ProxyResponse {
  status: number;
  headers: Record<string, string>;
  body: string;
}

export class ApiError extends Error {
  readonly status: number;
  constructor(message: string, status: number) {
    super(message);
    this.name = "ApiError";
    this.status = status;
  }
}

export type TokenSource = () => Promise<string | null | undefined>;

export interface ApiRequestOptions {
  method?: "GET" | "POST" | "PATCH" | "DELETE";
  body?: unknown;
  getToken?: TokenSource;
}

let sessionExpiredHandler: (() => void) | null = null;

/** Registers what a 401 to an administration call runs; the last one registered stays. */
export function setSessionExpiredHandler(handler: () => void): void {
  sessionExpiredHandler = handler;
}

export function getBackendBaseUrl(): string {
  const base = BACKEND_URL.endsWith("/") ? BACKEND_URL.slice(0, -1) : BACKEND_URL;
  try {
    new URL(base);
  } catch {
    throw new ApiError("VITE_BACKEND_URL must be an absolute URL.", 0);
  }
  return base;
}

export function invokeProxyRequest(request: ProxyRequest): Promise<ProxyResponse> {
  return invoke<ProxyResponse>("proxy_request", { request });
}

function failureText(failure: unknown): string {
  return failure instanceof Error ? failure.message : String(failure);
}

function isJsonObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function reasonText(value: unknown): string {
  return typeof value === "string" ? value : JSON.stringify(value);
}

/** The reason of a failed reply: its `detail`, else its `message`, else its text, else "Request failed". */
function failureReason(body: string): string {
  let parsed: unknown;
  try {
    parsed = JSON.parse(body);
  } catch {
    parsed = undefined;
  }
  if (isJsonObject(parsed)) {
    if (Object.hasOwn(parsed, "detail") && parsed.detail !== null) return reasonText(parsed.detail);
    if (Object.hasOwn(parsed, "message") && parsed.message !== null) return reasonText(parsed.message);
  }
  return body !== "" ? body : "Request failed";
}

export async function apiRequest<T = unknown>(path: string, options: ApiRequestOptions = {}): Promise<T | undefined> {
  const headers: Record<string, string> = { Accept: "application/json" };
  const hasBody = options.body !== undefined;
  if (hasBody) headers["Content-Type"] = "application/json";
  if (options.getToken) {
    const token = await options.getToken();
    if (typeof token === "string" && token !== "") {
      headers.Authorization = `Bearer ${token}`;
    } else {
      console.warn("[API] No auth token available");
    }
  }
  const url = getBackendBaseUrl() + path;
  const method = options.method ?? "GET";
  const body = hasBody ? JSON.stringify(options.body) : null;
  console.log(`[API] ${method} ${url}`);

  let response: ProxyResponse;
  try {
    response = await invokeProxyRequest({ url, method, headers, body });
  } catch (failure) {
    const message = `Unable to reach backend: ${failureText(failure)}`;
    console.error(`[API] ${message}`);
    throw new ApiError(message, 0);
  }
  console.log(`[API] ${method} ${url} → ${response.status}`);

  if (response.status >= 400) {
    const message = `${failureReason(response.body)} (${response.status})`;
    if (response.status === 401 && options.getToken && sessionExpiredHandler) {
      console.warn("[API] Session expired, triggering sign-out");
      sessionExpiredHandler();
    }
    console.error(`[API] ${method} ${url} → ERROR: ${message}`);
    throw new ApiError(message, response.status);
  }
  if (response.status === 204 || response.body === "") return undefined;
  return JSON.parse(response.body) as T;
}
