/// <reference types="vite/client" />

interface ImportMetaEnv {
  readonly VITE_BACKEND_URL: string;
  readonly VITE_CLERK_PUBLISHABLE_KEY: string;
}

declare const __QUORIVO_SETTINGS__: {
  centreContact: { email: string; phone: string };
  supportContact: { email: string; phone: string };
  videoChannelUrl: string;
  fontStyles: string;
  fontFiles: string;
};

// False in the release build: test-only code behind it is left out.
declare const __QUORIVO_TEST_HOOKS__: boolean;
