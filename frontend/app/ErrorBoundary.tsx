// Top-level error boundary: a render failure anywhere replaces the whole application by the error screen.
import { Component, type ErrorInfo, type ReactNode } from "react";
import { DamagedStoreError } from "@/db/errors";
import { formatError } from "./format-error";
import { writeNativeLog } from "./native-log";
import { reloadPage } from "./reload";

interface ErrorBoundaryProps {
  children?: ReactNode;
}

interface ErrorBoundaryState {
  // Wrapped, so that a thrown null or undefined still counts as a failure.
  error: { value: unknown } | null;
}

function renderFailureReport(value: unknown, componentStack: string | null | undefined): string {
  return `[App] Render failed\n${formatError(value)}\nComponent stack:\n${componentStack ?? ""}`;
}

function messageOf(value: unknown): string {
  if (typeof value === "object" && value !== null && "message" in value) {
    const message = (value as { message: unknown }).message;
    return typeof message === "string" ? message : String(message ?? "");
  }
  return "";
}

export class ErrorBoundary extends Component<ErrorBoundaryProps, ErrorBoundaryState> {
  state: ErrorBoundaryState = { error: null };

  static getDerivedStateFromError(value: unknown): Partial<ErrorBoundaryState> {
    return { error: { value } };
  }

  componentDidCatch(value: unknown, info: ErrorInfo): void {
    const report = renderFailureReport(value, info.componentStack);
    console.error(report);
    writeNativeLog("error", report);
  }

  render(): ReactNode {
    if (this.state.error === null) return this.props.children;
    const { value } = this.state.error;
    return <ErrorScreen message={messageOf(value)} damagedStore={value instanceof DamagedStoreError} />;
  }
}

// A stored history that cannot be opened gets its own words: the student must know it is kept.
const DAMAGED_STORE_TEXT = {
  heading: "Your practice history could not be opened",
  line: "Nothing was changed: the stored history is kept exactly as it is. Practice stays closed until it opens, so that no session is lost. Reload to try again.",
};

const START_FAILURE_TEXT = {
  heading: "Quorivo could not start",
  line: "The app encountered an unexpected error while loading. Reload to try again.",
};

// Inline styles only: the screen must not depend on the style sheet having loaded.
function ErrorScreen({ message, damagedStore = false }: { message: string; damagedStore?: boolean }) {
  const text = damagedStore ? DAMAGED_STORE_TEXT : START_FAILURE_TEXT;
  return (
    <div
      style={{
        minHeight: "100vh",
        display: "grid",
        placeItems: "center",
        padding: 24,
        fontFamily: "-apple-system, BlinkMacSystemFont, sans-serif",
        color: "#17202a",
      }}
    >
      <div style={{ maxWidth: 520 }}>
        <h1>{text.heading}</h1>
        <p>{text.line}</p>
        <pre
          style={{
            whiteSpace: "pre-wrap",
            overflowWrap: "anywhere",
            fontSize: 12,
            background: "#f3f4f6",
            padding: 12,
            borderRadius: 6,
          }}
        >
          {message}
        </pre>
        <button type="button" onClick={reloadPage}>
          Reload app
        </button>
      </div>
    </div>
  );
}
