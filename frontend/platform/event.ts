// Page side of the event plugin: the host delivers an event by calling window.__quorivoEvent.
import { invoke } from "./invoke";

interface HostEvent<T = unknown> {
  event: string;
  id: number;
  payload: T;
}

type Handler = (event: HostEvent) => void;

declare global {
  interface Window {
    __quorivoEvent?: (handlerId: number, event: HostEvent) => void;
  }
}

const handlers = new Map<number, Handler>();
let nextHandler = 1;

function installDelivery(): void {
  if (typeof window !== "undefined" && !window.__quorivoEvent) {
    window.__quorivoEvent = (handlerId, event) => handlers.get(handlerId)?.(event);
  }
}

// Resolves with a function that stops listening.
export async function listen<T>(event: string, handler: (event: HostEvent<T>) => void): Promise<() => Promise<void>> {
  installDelivery();
  const handlerId = nextHandler++;
  handlers.set(handlerId, handler as Handler);
  try {
    const eventId = await invoke<number>("plugin:event|listen", { event, handler: handlerId });
    return async () => {
      handlers.delete(handlerId);
      await invoke("plugin:event|unlisten", { event, eventId });
    };
  } catch (reason) {
    handlers.delete(handlerId);
    throw reason;
  }
}

export function emit(event: string, payload?: unknown): Promise<void> {
  return invoke<void>("plugin:event|emit", payload === undefined ? { event } : { event, payload });
}
