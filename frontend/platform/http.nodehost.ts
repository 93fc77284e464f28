// Test stand-in for the native host: answers the page's bridge calls in Node, with the HTTP plugin's
// fetch commands sending real requests (trusting the given CA) and the other commands from handlers.
import http from "node:http";
import https from "node:https";
import { stubHost } from "./test/bridge";

type Handler = (args: Record<string, unknown>) => unknown;

interface PendingRequest {
  method: string;
  url: string;
  headers: [string, string][];
  data: number[] | null;
  request?: http.ClientRequest;
  cancelled?: boolean;
}

interface SentRequest {
  method: string;
  url: string;
  headers: Record<string, string>;
  body: string;
}

export interface NodeHost {
  calls: { cmd: string; args: Record<string, unknown> }[];
  sent: SentRequest[];
  handlers: Record<string, Handler>;
  install(): void;
}

export function createNodeHost(options: { ca?: Buffer | string; handlers?: Record<string, Handler> } = {}): NodeHost {
  const pending = new Map<number, PendingRequest>();
  const bodies = new Map<number, Buffer>();
  let nextRid = 1;

  function send(rid: number): Promise<unknown> {
    const entry = pending.get(rid);
    if (!entry) return Promise.reject("invalid request id");
    return new Promise((resolve, reject) => {
      const target = new URL(entry.url);
      const headers: Record<string, string> = {};
      for (const [name, value] of entry.headers) headers[name.toLowerCase()] = value;
      const body = entry.data ? Buffer.from(entry.data) : undefined;
      host.sent.push({ method: entry.method, url: entry.url, headers, body: body?.toString("utf8") ?? "" });
      const lib = target.protocol === "https:" ? https : http;
      const request = lib.request(target, { method: entry.method, headers, ca: options.ca }, (response) => {
        const chunks: Buffer[] = [];
        response.on("data", (c: Buffer) => chunks.push(c));
        response.on("error", (e) => reject(e.message));
        response.on("end", () => {
          pending.delete(rid);
          const bodyRid = nextRid++;
          bodies.set(bodyRid, Buffer.concat(chunks));
          const list: [string, string][] = [];
          for (let i = 0; i < response.rawHeaders.length; i += 2) list.push([response.rawHeaders[i]!, response.rawHeaders[i + 1]!]);
          resolve({ status: response.statusCode, statusText: response.statusMessage ?? "", url: entry.url, headers: list, rid: bodyRid });
        });
      });
      request.on("error", (e) => {
        pending.delete(rid);
        reject(entry.cancelled ? "Request cancelled" : e.message);
      });
      entry.request = request;
      request.end(body);
    });
  }

  const host: NodeHost = {
    calls: [],
    sent: [],
    handlers: {
      "plugin:http|fetch": (args) => {
        const config = args.clientConfig as { method: string; url: string; headers: [string, string][]; data: number[] | null };
        const rid = nextRid++;
        pending.set(rid, { method: config.method, url: config.url, headers: config.headers, data: config.data });
        return rid;
      },
      "plugin:http|fetch_send": (args) => send(args.rid as number),
      "plugin:http|fetch_read_body": (args) => {
        const body = bodies.get(args.rid as number);
        if (!body) throw "invalid body id";
        bodies.delete(args.rid as number);
        return Array.from(body);
      },
      "plugin:http|fetch_cancel": (args) => {
        const entry = pending.get(args.rid as number);
        if (entry) {
          entry.cancelled = true;
          entry.request?.destroy();
        }
        return null;
      },
      ...options.handlers,
    },
    install() {
      stubHost((cmd, args) => {
        host.calls.push({ cmd, args });
        const fn = host.handlers[cmd];
        if (!fn) throw `Command ${cmd} not found`;
        return fn(args);
      });
    },
  };
  return host;
}
