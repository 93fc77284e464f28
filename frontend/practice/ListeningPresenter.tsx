// Speaks a question's numbers; the dot grows and pulses while a number is being spoken.
import { useEffect, useRef, useState } from "react";
import { browserSpeechEnv, speakQuestion, type SpeechEnv } from "./speech";

interface ListeningPresenterProps {
  question: number[];
  speedMs: number;
  onComplete: () => void;
  /** Tests speak through their own double. */
  speech?: SpeechEnv;
}

export function ListeningPresenter({ question, speedMs, onComplete, speech }: ListeningPresenterProps) {
  const [speaking, setSpeaking] = useState(false);
  const onCompleteRef = useRef(onComplete);
  useEffect(() => {
    onCompleteRef.current = onComplete;
  }, [onComplete]);

  useEffect(() => {
    return speakQuestion(question, speedMs, speech ?? browserSpeechEnv(), setSpeaking, () => onCompleteRef.current());
  }, [question, speedMs, speech]);

  return (
    <div className="flex h-full flex-col items-center justify-center gap-8">
      <div className="flex h-20 w-20 items-center justify-center rounded-full bg-blue-slate-100">
        <div
          data-speaking={speaking}
          className={`h-12 w-12 rounded-full bg-blue-slate-500 transition-transform duration-200 ${speaking ? "scale-110 animate-pulse" : "scale-100"}`}
        />
      </div>
      <p className="text-lg font-medium text-muted-foreground">Listening...</p>
    </div>
  );
}
