// @vitest-environment jsdom
import { act, renderHook, waitFor } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { getDatabase } from "@/db/database";
import { stubStorage } from "@/db/test-support";
import { EMPTY_PROGRESS, type ProgressRange } from "./stats";
import { useProgress } from "./useProgress";

// Loads go to the real database; a test may hold a load back until it releases it, to order completions.
const control = vi.hoisted(() => ({
  gates: [] as { range: string; open: () => void }[],
  holding: false,
  failWith: undefined as unknown,
  finished: 0,
}));

vi.mock("./stats", async (importOriginal) => {
  const real = await importOriginal<typeof import("./stats")>();
  return {
    ...real,
    loadProgress: async (range: ProgressRange) => {
      if (control.holding) {
        await new Promise<void>((open) => control.gates.push({ range, open }));
      }
      try {
        if (control.failWith !== undefined) throw control.failWith;
        return await real.loadProgress(range);
      } finally {
        control.finished++;
      }
    },
  };
});

async function storeSession(finishedAt: number, answered: number) {
  const db = await getDatabase();
  await db.execAsync(
    "INSERT INTO practice_sessions (started_at, finished_at, duration_ms, practice_type, mode, level, speed, num_questions, total, answered, correct, missed, remaining, accuracy, ended_early, settings_json) VALUES (?, ?, 0, 'Flash', 'Custom', NULL, 'Fast', 1, ?, ?, ?, 0, 0, 100, 0, '{}')",
    [finishedAt, finishedAt, answered, answered, answered],
  );
}

// One database for the file: the mocked module and the test share one module graph.
beforeAll(() => {
  stubStorage();
});

beforeEach(async () => {
  control.gates = [];
  control.holding = false;
  control.failWith = undefined;
  control.finished = 0;
  await (await getDatabase()).execAsync("DELETE FROM practice_sessions");
});

afterEach(() => {
  vi.restoreAllMocks();
});

describe("useProgress", () => {
  it("starts empty on 30 days and loads after the first render", async () => {
    await storeSession(Date.now() - 60_000, 5);
    const renders: { loading: boolean; loaded: boolean }[] = [];
    const { result } = renderHook(() => {
      const state = useProgress();
      renders.push({ loading: state.loading, loaded: state.loaded });
      return state;
    });
    expect(renders[0]).toEqual({ loading: false, loaded: false });
    expect(result.current.range).toBe("30D");
    await waitFor(() => expect(result.current.loaded).toBe(true));
    expect(result.current.loading).toBe(false);
    expect(result.current.data.overview.answered).toBe(5);
    expect(result.current.data.overview.activity).toHaveLength(30);
  });

  it("loads the new range after setRange", async () => {
    await storeSession(Date.now() - 10 * 86_400_000, 4);
    const { result } = renderHook(() => useProgress("30D"));
    await waitFor(() => expect(result.current.data.overview.sessions).toBe(1));
    act(() => result.current.setRange("7D"));
    await waitFor(() => expect(result.current.data.overview.activity).toHaveLength(7));
    expect(result.current.range).toBe("7D");
    expect(result.current.data.overview.sessions).toBe(0);
  });

  it("keeps the last good data after a failure, logs it, and clears the error on the next success", async () => {
    await storeSession(Date.now() - 60_000, 3);
    const logged = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const { result } = renderHook(() => useProgress("7D"));
    await waitFor(() => expect(result.current.loaded).toBe(true));
    const good = result.current.data;

    const failure = new Error("database disk image is malformed");
    control.failWith = failure;
    act(() => result.current.refresh());
    await waitFor(() => expect(result.current.error).toBe("database disk image is malformed"));
    expect(result.current.data).toBe(good);
    expect(result.current.loaded).toBe(true);
    expect(result.current.loading).toBe(false);
    expect(logged).toHaveBeenCalledWith("Progress load error:", "database disk image is malformed", failure);

    control.failWith = "not an error object";
    act(() => result.current.refresh());
    await waitFor(() => expect(result.current.error).toBe("Failed to load progress"));

    control.failWith = undefined;
    act(() => result.current.refresh());
    await waitFor(() => expect(result.current.error).toBeNull());
    expect(result.current.data.overview.answered).toBe(3);
  });

  it("ends with the load that was started last, whatever order they finish in", async () => {
    await storeSession(Date.now() - 10 * 86_400_000, 4);
    control.holding = true;
    const { result } = renderHook(() => useProgress("All"));
    await waitFor(() => expect(control.gates.length).toBeGreaterThan(0));
    act(() => result.current.setRange("7D"));
    await waitFor(() => expect(control.gates.at(-1)?.range).toBe("7D"));

    // The later load finishes first; the earlier one must not overwrite it.
    control.gates.at(-1)!.open();
    await waitFor(() => expect(result.current.loaded).toBe(true));
    expect(result.current.data.overview.activity).toHaveLength(7);
    for (const gate of control.gates.slice(0, -1)) gate.open();
    await waitFor(() => expect(control.finished).toBe(control.gates.length));
    expect(result.current.loading).toBe(false);
    expect(result.current.data.overview.activity).toHaveLength(7);
    expect(result.current.data.overview.sessions).toBe(0);
    expect(result.current.data).not.toBe(EMPTY_PROGRESS);
  });
});
