// Tells a signed-out user that accounts come from the centre and how to reach it.
import * as Dialog from "@radix-ui/react-dialog";
import { X } from "lucide-react";
import { CENTRE_CONTACT, dialHref } from "@/config/build-settings";

export interface SignInHelpDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
}

const LINK_BLOCK = "block rounded-lg p-3 transition-colors hover:bg-muted/50";
const LINK_LABEL = "block text-sm text-muted-foreground";
const LINK_VALUE = "block text-base font-semibold text-blue-slate-600 underline dark:text-blue-slate-400";

export function SignInHelpDialog({ open, onOpenChange }: SignInHelpDialogProps) {
  const close = () => onOpenChange(false);
  return (
    <Dialog.Root open={open} onOpenChange={onOpenChange}>
      <Dialog.Portal>
        <Dialog.Overlay data-testid="help-backdrop" className="fixed inset-0 z-50 bg-black/40" onClick={close} />
        <div className="pointer-events-none fixed inset-0 z-50 flex items-center justify-center p-4">
          <Dialog.Content
            // Only the backdrop and the close button close it: no Escape, no other outside press.
            onEscapeKeyDown={(event) => event.preventDefault()}
            onPointerDownOutside={(event) => event.preventDefault()}
            onInteractOutside={(event) => event.preventDefault()}
            className="pointer-events-auto w-full max-w-sm rounded-xl border bg-card text-card-foreground shadow-lg"
          >
            <div className="flex items-center justify-between border-b px-6 py-4">
              <Dialog.Title className="text-lg font-bold">Need help?</Dialog.Title>
              <button
                type="button"
                aria-label="Close"
                onClick={close}
                className="rounded text-muted-foreground transition-colors hover:text-foreground"
              >
                <X className="size-5" />
              </button>
            </div>
            <div className="flex flex-col gap-5 px-6 py-5">
              <Dialog.Description className="text-sm leading-relaxed text-muted-foreground">
                Quorivo VESKA login details are provided by the centre. Contact us to learn more about classes and
                enrolment.
              </Dialog.Description>
              <div className="flex flex-col gap-4">
                <a href={`mailto:${CENTRE_CONTACT.email}`} className={LINK_BLOCK}>
                  <span className={LINK_LABEL}>Email</span>
                  <span className={LINK_VALUE}>{CENTRE_CONTACT.email}</span>
                </a>
                <a href={dialHref(CENTRE_CONTACT.phone, "1")} className={LINK_BLOCK}>
                  <span className={LINK_LABEL}>Phone</span>
                  <span className={LINK_VALUE}>{CENTRE_CONTACT.phone}</span>
                </a>
              </div>
            </div>
          </Dialog.Content>
        </div>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
