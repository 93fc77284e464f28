// The four-slide introduction a new user sees over the whole window until it is finished or skipped once.
import { useRef, useState, type ComponentType } from "react";
import * as Dialog from "@radix-ui/react-dialog";
import { ChartColumn, Rocket, Volume2 } from "lucide-react";
import { Button } from "@/ui/button";
import type { SettingKey } from "@/db/settings";

export interface OnboardingSlide {
  id: string;
  title: string;
  body: string;
  icon: ComponentType<{ className?: string }>;
}

export const ONBOARDING_SLIDES: readonly OnboardingSlide[] = [
  {
    id: "welcome",
    title: "Welcome to Quorivo VESKA!",
    body: "Train mental math with quick, focused practice built for abacus students.",
    icon: Rocket,
  },
  {
    id: "modes",
    title: "Choose How You Practice",
    body: "Listening builds mental calculation through audio. Flash sharpens speed with visual number recall.",
    icon: Volume2,
  },
  {
    id: "progress",
    title: "Track Your Progress",
    body: "Follow your streak, accuracy, weak spots, and practice history as you improve over time.",
    icon: ChartColumn,
  },
  {
    id: "start",
    title: "Get Started",
    body: "You're ready to start practicing! You can revisit this onboarding anytime in Settings.",
    icon: Rocket,
  },
];

interface OnboardingDialogProps {
  open: boolean;
  /** Called with false once the user has finished or skipped; may return a promise the dialog waits for. */
  onOpenChange: (open: boolean) => void | Promise<void>;
  setSetting: (key: SettingKey, value: string) => Promise<void>;
}

const LAST = ONBOARDING_SLIDES.length - 1;

export function OnboardingDialog({ open, onOpenChange, setSetting }: OnboardingDialogProps) {
  const [index, setIndex] = useState(0);
  // A second press while the completion is being saved would record and close twice.
  const finishing = useRef(false);
  const slide = ONBOARDING_SLIDES[index];
  const Icon = slide.icon;
  const isLast = index === LAST;

  const finish = async () => {
    if (finishing.current) return;
    finishing.current = true;
    try {
      await setSetting("onboarding_completed", "true");
      // Waiting for the owner to close first keeps the welcome slide from flashing up before the dialog goes.
      await onOpenChange(false);
    } finally {
      setIndex(0);
      finishing.current = false;
    }
  };

  return (
    <Dialog.Root open={open}>
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-50 flex items-center justify-center bg-background/80 backdrop-blur-sm">
          <Dialog.Content
            // Only Skip and Get Started close it: no Escape, no press outside, no close button.
            onEscapeKeyDown={(event) => event.preventDefault()}
            onPointerDownOutside={(event) => event.preventDefault()}
            onInteractOutside={(event) => event.preventDefault()}
            className="mx-4 w-full max-w-md rounded-2xl border bg-card p-8 shadow-lg"
          >
            <div className="mb-6 flex items-center justify-between">
              <div className="flex gap-2" data-testid="onboarding-dots">
                {ONBOARDING_SLIDES.map((s, i) => (
                  <span
                    key={s.id}
                    aria-current={i === index ? "step" : undefined}
                    className={
                      i === index
                        ? "h-2 w-5 rounded-full bg-primary transition-all"
                        : "h-2 w-2 rounded-full bg-muted transition-all"
                    }
                  />
                ))}
              </div>
              {!isLast && (
                <button
                  type="button"
                  onClick={() => void finish()}
                  className="text-sm font-medium text-muted-foreground hover:text-foreground"
                >
                  Skip
                </button>
              )}
            </div>
            <div className="mx-auto mb-6 flex h-20 w-20 items-center justify-center rounded-2xl bg-primary/10">
              <Icon className="h-10 w-10 text-primary" aria-hidden="true" />
            </div>
            <div className="mb-8 space-y-3 text-center">
              <Dialog.Title className="text-xl font-bold">{slide.title}</Dialog.Title>
              <Dialog.Description className="text-sm leading-relaxed text-muted-foreground">{slide.body}</Dialog.Description>
            </div>
            <Button
              size="lg"
              className="w-full"
              onClick={() => (isLast ? void finish() : setIndex(index + 1))}
            >
              {isLast ? "Get Started" : "Next"}
            </Button>
          </Dialog.Content>
        </Dialog.Overlay>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
