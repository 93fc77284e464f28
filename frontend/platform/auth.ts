// Page side of the authentication plugin: creates the service's browser client from the key the host
// hands over and runs it in native mode: no cookies, the client's authorization kept by the host and
// sent as a header, and every request to the frontend API sent by the host's HTTP plugin.
import { Clerk } from "@clerk/clerk-js";
import { invoke } from "./invoke";
import { routeOriginThroughHost } from "./http";

// What the host's `initialize` command answers.
interface AuthInitialState {
  publishableKey: string;
  frontendApi: string;
  clientState: { hasAuthorization: boolean; storage: "keyring" | "memory" };
}

interface AuthorizationAnswer {
  authorization: string | null;
}

type FapiRequest = { url?: URL; headers?: HeadersInit; credentials?: RequestCredentials };
type FapiResponse = { headers?: Headers };

const AFTER_SIGN_OUT_URL = "/sign-in";

async function beforeRequest(request: FapiRequest): Promise<void> {
  request.credentials = "omit";
  request.url?.searchParams.set("_is_native", "1");
  const headers = new Headers(request.headers);
  const { authorization } = await invoke<AuthorizationAnswer>("plugin:clerk|get_client_authorization_header");
  if (authorization) headers.set("authorization", authorization);
  request.headers = headers;
}

async function afterResponse(_request: FapiRequest, response?: FapiResponse): Promise<void> {
  const authorization = response?.headers?.get("authorization");
  if (authorization) {
    await invoke("plugin:clerk|set_client_authorization_header", { authorization });
  }
}

function installNativeHooks(clerk: Clerk): void {
  clerk.__internal_onBeforeRequest(beforeRequest);
  clerk.__internal_onAfterResponse(afterResponse);
}

// The host answers a failure as plain text; start-up reports it as an error so its message is shown.
async function initialState(): Promise<AuthInitialState> {
  try {
    return await invoke<AuthInitialState>("plugin:clerk|initialize");
  } catch (reason) {
    throw reason instanceof Error ? reason : new Error(String(reason));
  }
}

export async function initializeClerk(): Promise<Clerk> {
  const state = await initialState();
  const clerk = new Clerk(state.publishableKey);
  routeOriginThroughHost(`https://${clerk.frontendApi}`);
  installNativeHooks(clerk);
  await clerk.load({ standardBrowser: false, telemetry: false, afterSignOutUrl: AFTER_SIGN_OUT_URL });
  return clerk;
}
