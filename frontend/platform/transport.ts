// The page's end of the host bridge, and the only module that knows where the host listens: WebKit's
// script message handler "quorivo". It carries one text to the host and settles with the host's answer
// or failure. Another webview changes this module alone.

/** Sends one message (JSON text) to the host; resolves with its answer, rejects with its failure. */
export type Transport = (message: string) => Promise<unknown>;

type MessageHandler = { postMessage(message: string): Promise<unknown> };

declare global {
  interface Window {
    webkit?: { messageHandlers?: { quorivo?: MessageHandler } };
  }
}

let standIn: Transport | null = null;

/** The way to the host, or null when the page runs outside the application. */
export function hostTransport(): Transport | null {
  if (standIn) return standIn;
  const handler = typeof window !== "undefined" ? window.webkit?.messageHandlers?.quorivo : undefined;
  return handler ? (message) => handler.postMessage(message) : null;
}

/** For tests only (see test/bridge.ts): a stand-in host in place of the real one; null removes it. */
export function setTransportStandIn(transport: Transport | null): void {
  standIn = transport;
}
