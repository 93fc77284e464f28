// Writes one front-end line into the host's log; a failed write costs a console warning, nothing more.
import { error, info, registerLogWrapper } from "@/platform/log";

export function writeNativeLog(level: string, message: string): void {
  try {
    const write = level === "error" ? error : info;
    write(message).catch((reason: unknown) => {
      console.warn("[diagnostics] Failed to write native log", reason);
    });
  } catch (reason) {
    console.warn("[diagnostics] Failed to write native log", reason);
  }
}

// The host names the caller of writeNativeLog as the line's location, not this bridge.
registerLogWrapper(writeNativeLog);
