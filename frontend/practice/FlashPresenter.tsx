// Shows a question's numbers one at a time on the display's frames (see flashSchedule).
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { flushSync } from "react-dom";
import { browserFrameClock, runFlash, type FlashView, type FrameClock } from "./flashSchedule";

// The blank gap between two flashed numbers, under its documented name beside the presenter that uses it.
export { FLASH_GAP_MS } from "./flashSchedule";

interface FlashPresenterProps {
  numbers: number[];
  speedMs: number;
  onComplete: () => void;
  /** Tests drive the schedule with their own clock. */
  clock?: FrameClock;
}

export function FlashPresenter({ numbers, speedMs, onComplete, clock = browserFrameClock }: FlashPresenterProps) {
  const [view, setView] = useState<FlashView>({ index: 0, visible: true });
  const onCompleteRef = useRef(onComplete);
  useEffect(() => {
    onCompleteRef.current = onComplete;
  }, [onComplete]);

  // A layout effect, so the first frame asked for is the one that paints the first number.
  useLayoutEffect(() => {
    setView((v) => (v.index === 0 && v.visible ? v : { index: 0, visible: true }));
    return runFlash(
      numbers.length,
      speedMs,
      clock,
      // Drawn within the frame's own callback, not after its paint.
      (next) => flushSync(() => setView(next)),
      () => onCompleteRef.current(),
    );
  }, [numbers, speedMs, clock]);

  const shown = view.visible && view.index < numbers.length ? numbers[view.index] : null;
  return (
    <div className="flex h-full items-center justify-center">
      {shown !== null && (
        <span key={view.index} data-flash-index={view.index} className="text-7xl font-bold text-foreground tabular-nums">
          {String(shown)}
        </span>
      )}
    </div>
  );
}
