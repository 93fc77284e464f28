import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./styles.css";

// Placeholder screen until the application shell lands.
function Placeholder() {
  return (
    <main className="flex min-h-screen items-center justify-center">
      <h1 className="text-2xl font-semibold">Quorivo VESKA</h1>
    </main>
  );
}

const root = document.getElementById("root");
if (root) {
  createRoot(root).render(
    <StrictMode>
      <Placeholder />
    </StrictMode>,
  );
}
