// Test stand-in for the host's proxy_request command: routes each request by method and path to a
// scripted answer and records what the page sent. A route may answer later (a held reply) or fail.
import { removeStub, stubHost } from "@/platform/test/bridge";
import type { ProxyRequest } from "../client";

type Answer = { status: number; body?: string } | { fail: string };

type Route = Answer | ((request: ProxyRequest) => Answer | Promise<Answer>);

export class FakeHost {
  readonly requests: ProxyRequest[] = [];
  private routes = new Map<string, Route>();

  /** `key` is "METHOD /path" without the query; answers persist until replaced. */
  on(key: string, route: Route): this {
    this.routes.set(key, route);
    return this;
  }

  json(key: string, value: unknown, status = 200): this {
    return this.on(key, { status, body: JSON.stringify(value) });
  }

  /** Holds the next request of `key` until the returned function is called with its answer. */
  hold(key: string): (answer: Answer) => void {
    let release!: (answer: Answer) => void;
    const gate = new Promise<Answer>((resolve) => (release = resolve));
    this.routes.set(key, () => gate);
    return (answer) => release(answer);
  }

  sent(key: string): ProxyRequest[] {
    return this.requests.filter((r) => keyOf(r) === key);
  }

  install(): void {
    stubHost(async (cmd, args) => {
      if (cmd !== "proxy_request") throw `Command ${cmd} not found`;
      const request = args.request as ProxyRequest;
      this.requests.push(request);
      const route = this.routes.get(keyOf(request)) ?? { status: 404, body: '{"detail":"Not Found"}' };
      const answer = typeof route === "function" ? await route(request) : route;
      if ("fail" in answer) throw answer.fail;
      return { status: answer.status, headers: {}, body: answer.body ?? "" };
    });
  }

  uninstall(): void {
    removeStub();
  }
}

function keyOf(request: ProxyRequest): string {
  return `${request.method} ${new URL(request.url).pathname}`;
}
