// The backend client: requests through the host's proxy, the endpoints, and the session-expiry guard.
export {
  ApiError,
  apiRequest,
  getBackendBaseUrl,
  invokeProxyRequest,
  setSessionExpiredHandler,
  type ApiRequestOptions,
  type ProxyRequest,
  type ProxyResponse,
  type TokenSource,
} from "./client";
export * from "./endpoints";
export { SessionGuard } from "./SessionGuard";
