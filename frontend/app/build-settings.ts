// The front end's build-time settings; the authentication SDK falls back to its key when given none.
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

export interface SupportContact {
  readonly email: string;
  /** As written for display; the dial link keeps only its digits. */
  readonly phone: string;
}

// The support contact shown on the contact page and named in the terms and privacy texts.
export const SUPPORT_CONTACT: SupportContact = Object.freeze({ ...__QUORIVO_SETTINGS__.supportContact });
