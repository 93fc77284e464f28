// The Listening and Flash pages: the setup form, then the runner with the page's presenter; every finished run is saved.
import { useCallback, useState, type ReactNode } from "react";
import type { FinishedSession } from "@/db/records";
import { saveSession } from "@/db/sessions";
import { FlashPresenter } from "./FlashPresenter";
import { ListeningPresenter } from "./ListeningPresenter";
import { PracticeRunner, type ShowingProps } from "./PracticeRunner";
import { PracticeSetup } from "./PracticeSetup";
import type { PracticeSettings, PracticeType } from "./types";

interface PageProps {
  type: PracticeType;
  heading: string;
  line: string;
  renderShowing: (props: ShowingProps) => ReactNode;
}

function PracticePage({ type, heading, line, renderShowing }: PageProps) {
  const [session, setSession] = useState<PracticeSettings | null>(null);
  // The runner's result screen says when the save fails; the reason also goes to the console.
  const onFinish = useCallback(
    (finished: FinishedSession) =>
      saveSession(finished).catch((e: unknown) => {
        console.error("[Practice] Saving the session failed:", e);
        throw e;
      }),
    [],
  );

  if (session) {
    return <PracticeRunner settings={session} onExit={() => setSession(null)} onFinish={onFinish} renderShowing={renderShowing} />;
  }
  return (
    <div className="space-y-6">
      <div>
        <h1 className="text-2xl font-bold tracking-tight">{heading}</h1>
        <p className="text-sm text-muted-foreground">{line}</p>
      </div>
      <PracticeSetup type={type} onStart={setSession} />
    </div>
  );
}

const listening = ({ question, speedMs, onComplete }: ShowingProps) => (
  <ListeningPresenter question={question} speedMs={speedMs} onComplete={onComplete} />
);

const flash = ({ question, speedMs, onComplete }: ShowingProps) => (
  <FlashPresenter numbers={question} speedMs={speedMs} onComplete={onComplete} />
);

export function ListeningPage() {
  return (
    <PracticePage
      type="Listening"
      heading="Listening Practice"
      line="Practice mental math through audio listening"
      renderShowing={listening}
    />
  );
}

export function FlashPage() {
  return (
    <PracticePage type="Flash" heading="Flash Practice" line="Practice mental math with visual number recall" renderShowing={flash} />
  );
}
