// The backend base URL fixed at build time; the host's proxy holds the same value and admits only its origin.
export const BACKEND_URL: string = import.meta.env.VITE_BACKEND_URL;
