// The training centre's contact details, fixed when the front end is built.
export interface ContactDetails {
  readonly email: string;
  /** As written for display; the dial link keeps only its digits. */
  readonly phone: string;
}

export const CENTRE_CONTACT: ContactDetails = Object.freeze({ ...__QUORIVO_SETTINGS__.centreContact });

/** The dial link for a North American number written any way: "tel:+1" and its digits. */
export function centrePhoneHref(phone: string): string {
  return `tel:+1${phone.replace(/\D/g, "")}`;
}
