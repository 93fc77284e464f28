// Page state over the progress figures: the chosen range and the last good load.
import { useCallback, useLayoutEffect, useRef, useState } from "react";
import { flushSync } from "react-dom";
import { EMPTY_PROGRESS, loadProgress, type ProgressData, type ProgressRange } from "./stats";

interface ProgressState {
  data: ProgressData;
  range: ProgressRange;
  setRange: (range: ProgressRange) => void;
  loaded: boolean;
  loading: boolean;
  error: string | null;
  refresh: () => void;
}

export function useProgress(initialRange: ProgressRange = "30D"): ProgressState {
  const [range, setRange] = useState<ProgressRange>(initialRange);
  const [data, setData] = useState<ProgressData>(EMPTY_PROGRESS);
  const [loaded, setLoaded] = useState(false);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  // Loads are never cancelled; only the one started last may touch the state.
  const latest = useRef(0);

  const load = useCallback((which: ProgressRange) => {
    const ticket = ++latest.current;
    setLoading(true);
    setError(null);
    loadProgress(which).then(
      (result) => {
        if (ticket !== latest.current) return;
        // Committed at once, so that a quick load lands in the frame of the page that started it: the
        // webview paints in software where there is no GPU, and a frame of empty figures costs as much as
        // the filled one.
        flushSync(() => {
          setData(result);
          setLoaded(true);
          setLoading(false);
        });
      },
      (failure: unknown) => {
        if (ticket !== latest.current) return;
        const message = failure instanceof Error ? failure.message : "Failed to load progress";
        console.error("Progress load error:", message, failure);
        setError(message);
        setLoading(false);
      },
    );
  }, []);

  // Started while the page is committed rather than after the browser had a chance to paint it.
  useLayoutEffect(() => {
    load(range);
  }, [load, range]);

  const refresh = useCallback(() => load(range), [load, range]);

  return { data, range, setRange, loaded, loading, error, refresh };
}
