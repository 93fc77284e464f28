// Pieces both sign-in cards share.

export const AUTH_BUTTON_CLASS =
  "w-full bg-blue-slate-500 text-white hover:bg-blue-slate-600 dark:bg-blue-slate-600 dark:hover:bg-blue-slate-700";

/** The one error line under the fields; a single click selects the whole text for copying. */
export function ErrorLine({ message }: { message: string | null }) {
  if (!message) return null;
  return (
    <p role="alert" className="select-all text-sm font-semibold text-red-500">
      {message}
    </p>
  );
}
