// Runs around every e2e test file: an app that ended with a signal, or with an exit code its test did
// not declare, fails the test that started it (the file, for an app a file's beforeAll started).
import { afterAll, afterEach, beforeEach } from "vitest";
import { checkAppEnds, setInTest } from "./app";

function failOnBadEnds(scope: "test" | "file"): void {
  const failures = checkAppEnds(scope);
  if (failures.length > 0) throw new Error(`App ended unexpectedly:\n${failures.join("\n")}`);
}

beforeEach(() => setInTest(true));
afterEach(() => {
  setInTest(false);
  failOnBadEnds("test");
});
afterAll(() => failOnBadEnds("file"));
