// Lets the sign-in flow keep the sign-in page mounted while it finishes after the session became active.
import { createContext } from "react";

/** Called with true while the flow still needs the page (organisation selection), false when done. */
export const SignInHoldContext = createContext<(hold: boolean) => void>(() => {});
