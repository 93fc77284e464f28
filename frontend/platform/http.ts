// Page side of the HTTP plugin: a fetch-compatible function whose requests the host sends, so that
// headers a page may not set (an empty Origin) go out as given and no cross-origin rules apply.
import { invoke } from "./invoke";

type HeaderList = [string, string][];

interface FetchSendAnswer {
  status: number;
  statusText: string;
  url: string;
  headers: HeaderList;
  rid: number;
}

const NULL_BODY_STATUSES = new Set([101, 103, 204, 205, 304]);

function abortError(signal: AbortSignal): unknown {
  return signal.reason ?? new DOMException("The operation was aborted.", "AbortError");
}

async function bodyBytes(body: BodyInit | null | undefined): Promise<{ data: number[] | null; type: string | null }> {
  if (body === null || body === undefined) return { data: null, type: null };
  // Response serialises every kind of body the way fetch would, with its default content type.
  const wrapped = new Response(body);
  const bytes = new Uint8Array(await wrapped.arrayBuffer());
  return { data: Array.from(bytes), type: wrapped.headers.get("content-type") };
}

// Host failures arrive as text; fetch reports network failures as a TypeError.
function networkError(reason: unknown): TypeError {
  return new TypeError(typeof reason === "string" ? reason : reason instanceof Error ? reason.message : String(reason));
}

export async function hostFetch(input: RequestInfo | URL, init: RequestInit = {}): Promise<Response> {
  const request = typeof input === "object" && "url" in input && !(input instanceof URL) ? input : null;
  const url = request ? request.url : String(input);
  const method = (init.method ?? request?.method ?? "GET").toUpperCase();
  // A plain Headers object keeps names that a Request would silently drop (Origin among them).
  const headers = new Headers(request?.headers);
  new Headers(init.headers).forEach((value, name) => headers.set(name, value));
  const signal = init.signal ?? request?.signal ?? null;

  let body: BodyInit | null | undefined = init.body;
  if (body === undefined && request && request.body) body = await request.arrayBuffer();
  const { data, type } = await bodyBytes(body);
  if (type && !headers.has("content-type")) headers.set("content-type", type);

  if (signal?.aborted) throw abortError(signal);
  const headerList: HeaderList = [];
  headers.forEach((value, name) => headerList.push([name, value]));

  let rid: number;
  try {
    rid = await invoke<number>("plugin:http|fetch", { clientConfig: { method, url, headers: headerList, data } });
  } catch (reason) {
    throw networkError(reason);
  }

  let onAbort: (() => void) | undefined;
  const aborted = new Promise<never>((_, reject) => {
    if (!signal) return;
    onAbort = () => {
      invoke("plugin:http|fetch_cancel", { rid }).catch(() => undefined);
      reject(abortError(signal));
    };
    // An abort while the host was starting the request fired no event this listener could see.
    if (signal.aborted) onAbort();
    else signal.addEventListener("abort", onAbort, { once: true });
  });
  aborted.catch(() => undefined);

  try {
    const exchange = (async () => {
      let answer: FetchSendAnswer;
      let bytes: number[];
      try {
        answer = await invoke<FetchSendAnswer>("plugin:http|fetch_send", { rid });
        bytes = await invoke<number[]>("plugin:http|fetch_read_body", { rid: answer.rid });
      } catch (reason) {
        throw networkError(reason);
      }
      const responseHeaders = new Headers();
      for (const [name, value] of answer.headers) {
        try {
          responseHeaders.append(name, value);
        } catch {
          // A header the page's Headers refuses is left out rather than failing the whole response.
        }
      }
      let response: Response;
      try {
        response = new Response(NULL_BODY_STATUSES.has(answer.status) ? null : new Uint8Array(bytes), {
          status: answer.status,
          statusText: answer.statusText,
          headers: responseHeaders,
        });
      } catch (reason) {
        throw networkError(reason);
      }
      Object.defineProperty(response, "url", { value: answer.url || url });
      return response;
    })();
    return await (signal ? Promise.race([exchange, aborted]) : exchange);
  } finally {
    if (signal && onAbort) signal.removeEventListener("abort", onAbort);
  }
}

// Replaces the page's fetch so that requests to the given origins go through the host; every other
// request keeps the page's own fetch. Installing again only adds origins.
const routedOrigins = new Set<string>();
let pageFetch: typeof fetch | undefined;

export function routeOriginThroughHost(origin: string): void {
  routedOrigins.add(new URL(origin).origin);
  if (pageFetch) return;
  pageFetch = globalThis.fetch.bind(globalThis);
  const original = pageFetch;
  globalThis.fetch = (input: RequestInfo | URL, init?: RequestInit) => {
    let target: string;
    try {
      target = new URL(typeof input === "object" && "url" in input && !(input instanceof URL) ? input.url : String(input)).origin;
    } catch {
      return original(input, init);
    }
    return routedOrigins.has(target) ? hostFetch(input, init) : original(input, init);
  };
}
