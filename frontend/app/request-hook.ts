// The authentication SDK awaits this window hook before each request: an empty Origin lets the host send it as a native client.
type HookedRequest = { headers?: HeadersInit };

declare global {
  interface Window {
    __internal_onBeforeRequest?: (request: HookedRequest) => void;
  }
}

export function onBeforeRequest(request: HookedRequest): void {
  const headers = new Headers(request.headers);
  headers.set("Origin", "");
  request.headers = headers;
}

export function installRequestHook(): void {
  window.__internal_onBeforeRequest = onBeforeRequest;
}
