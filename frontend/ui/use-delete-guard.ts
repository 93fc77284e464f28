// One press deletes one thing: a list whose rows move up after a delete must not let the second click of a
// double-click land on the row that moved under the pointer, nor let a press in while the delete runs.
import { useCallback, useEffect, useRef, useState, type MouseEvent } from "react";

/** How far the pointer may drift and still count as the same spot: the usual double-click distance. */
export const SAME_SPOT_PX = 5;

export interface DeleteGuard {
  /** True while a delete of the list runs: its delete buttons take no press. */
  running: boolean;
  /**
   * Runs `remove` for a press on a delete button. Ignored while a delete runs, and, after a delete that changed
   * the list, for a pointer press on the same spot until the pointer has moved. `remove` resolves true when
   * the list changed (the rows moved), false when nothing was deleted.
   */
  press: (event: MouseEvent, remove: () => Promise<boolean>) => void;
}

type Spot = { x: number; y: number };

const sameSpot = (a: Spot, b: Spot) => Math.hypot(a.x - b.x, a.y - b.y) <= SAME_SPOT_PX;

export function useDeleteGuard(): DeleteGuard {
  const [running, setRunning] = useState(false);
  const runningNow = useRef(false);
  // Where the pointer pressed the last delete; cleared once it moves away or a delete leaves the rows in place.
  const held = useRef<Spot | null>(null);

  useEffect(() => {
    const onMove = (event: PointerEvent) => {
      if (held.current && !sameSpot(held.current, { x: event.clientX, y: event.clientY })) held.current = null;
    };
    // Scrolling moves the rows on purpose: what lies under the pointer afterwards is what the user chose.
    const onWheel = () => {
      held.current = null;
    };
    window.addEventListener("pointermove", onMove);
    window.addEventListener("wheel", onWheel, { passive: true });
    return () => {
      window.removeEventListener("pointermove", onMove);
      window.removeEventListener("wheel", onWheel);
    };
  }, []);

  const press = useCallback((event: MouseEvent, remove: () => Promise<boolean>) => {
    if (runningNow.current) return;
    // A click from the keyboard has no click count and no place: it acts on the focused button.
    const pointer = event.detail > 0;
    const spot = { x: event.clientX, y: event.clientY };
    // The second click of a double-click (the browser counts it) never chooses a row of its own.
    if (pointer && (event.detail > 1 || (held.current && sameSpot(held.current, spot)))) return;
    held.current = pointer ? spot : null;
    runningNow.current = true;
    setRunning(true);
    void remove()
      .then(
        (changed) => {
          if (!changed) held.current = null;
        },
        () => {
          held.current = null;
        },
      )
      .finally(() => {
        runningNow.current = false;
        setRunning(false);
      });
  }, []);

  return { running, press };
}
