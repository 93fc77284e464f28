// The only module that touches the raw host bridge (WebKit's script message handler "quorivo").
// Wire format: postMessage({ cmd, args }) resolves with the command's JSON answer; a failure arrives
// as an Error whose message is the host's failure text, which `invoke` hands on as a plain string.

type BridgeHandler = { postMessage(message: unknown): Promise<unknown> };

declare global {
  interface Window {
    webkit?: { messageHandlers?: { quorivo?: BridgeHandler } };
  }
}

export function hasBridge(): boolean {
  return typeof window !== "undefined" && !!window.webkit?.messageHandlers?.quorivo;
}

export async function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const handler = typeof window !== "undefined" ? window.webkit?.messageHandlers?.quorivo : undefined;
  if (!handler) {
    throw `Command ${cmd} failed: no host bridge`;
  }
  try {
    return (await handler.postMessage({ cmd, args })) as T;
  } catch (reason) {
    throw reason instanceof Error ? reason.message : String(reason);
  }
}
