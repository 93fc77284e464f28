// The front end's build-time settings, fixed when the front end is built from the profile in config/.
// Every folder may read this module; it imports nothing.

/**
 * The build-time settings record, every value the build fixes in one place. No screen reads it: the
 * publishable key reaches the authentication SDK through the host's plugin, and the screens read the
 * named settings below; it stays as the one record of what a build carries.
 */
export interface BuildSettingsRecord {
  readonly BASE_URL: string;
  readonly DEV: boolean;
  readonly MODE: string;
  readonly PROD: boolean;
  readonly SSR: boolean;
  readonly VITE_BACKEND_URL: string;
  readonly VITE_CLERK_PUBLISHABLE_KEY: string;
}

export const BuildSettings: BuildSettingsRecord = Object.freeze({
  BASE_URL: import.meta.env.BASE_URL,
  DEV: import.meta.env.DEV,
  MODE: import.meta.env.MODE,
  PROD: import.meta.env.PROD,
  SSR: import.meta.env.SSR,
  VITE_BACKEND_URL: import.meta.env.VITE_BACKEND_URL,
  VITE_CLERK_PUBLISHABLE_KEY: import.meta.env.VITE_CLERK_PUBLISHABLE_KEY,
});

// The backend base URL; the host's proxy holds the same value and admits only its origin.
export const BACKEND_URL: string = import.meta.env.VITE_BACKEND_URL;

interface ContactDetails {
  readonly email: string;
  /** As written for display; a dial link keeps only its digits (see `dialHref`). */
  readonly phone: string;
}

// The training centre, offered in the sign-in help dialog.
export const CENTRE_CONTACT: ContactDetails = Object.freeze({ ...__QUORIVO_SETTINGS__.centreContact });

// The support contact shown on the contact page and named in the terms and privacy texts.
export const SUPPORT_CONTACT: ContactDetails = Object.freeze({ ...__QUORIVO_SETTINGS__.supportContact });

// The centre's video channel, linked from the updates page.
export const VIDEO_CHANNEL_URL: string = __QUORIVO_SETTINGS__.videoChannelUrl;

/**
 * The dial link of a number written any way: "tel:", then "+" and `countryCode` when one is given,
 * then the number's digits alone.
 */
export function dialHref(phone: string, countryCode?: string): string {
  return `tel:${countryCode ? `+${countryCode}` : ""}${phone.replace(/\D/g, "")}`;
}
