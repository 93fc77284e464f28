// The stand-in host of the page's tests, put where the page's transport looks for the real one.
import { setTransportStandIn, type Transport } from "../transport";

/** What the host answers a command with; a throw is the command's failure (its text, or an Error's message). */
type CommandAnswer = (cmd: string, args: Record<string, unknown>) => unknown;

/** Hands every message to `transport` as it is posted: for tests of the wire format itself. */
export function stubTransport(transport: Transport): void {
  setTransportStandIn(transport);
}

/** Answers commands as the host does: the answer as JSON text, a failure as an Error whose message is its text as JSON text. */
export function stubHost(answer: CommandAnswer): void {
  stubTransport(async (message) => {
    const { cmd, args } = JSON.parse(message) as { cmd: string; args: Record<string, unknown> };
    let value: unknown;
    try {
      value = await answer(cmd, args);
    } catch (reason) {
      throw new Error(JSON.stringify(reason instanceof Error ? reason.message : String(reason)));
    }
    return JSON.stringify(value ?? null);
  });
}

/** Takes the stand-in away: the page has no host again. */
export function removeStub(): void {
  setTransportStandIn(null);
}
