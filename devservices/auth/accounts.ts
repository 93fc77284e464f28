// Seeded accounts of the local authentication service. The passwords are fixture values for local
// development and tests only; the service never runs anywhere but on loopback.

export type SecondFactor = "email_code" | "totp";

export interface Organization {
  id: string;
  name: string;
  slug: string;
}

export interface Account {
  id: string;
  username: string;
  password: string;
  firstName: string;
  lastName: string;
  email: string;
  emailId: string;
  secondFactors: SecondFactor[];
  memberships: { organization: Organization; role: string; id: string }[];
  createdAt: number;
}

export const CENTRE: Organization = { id: "org_veska_centre", name: "VESKA Centre", slug: "veska-centre" };

const SEEDED_AT = Date.UTC(2026, 0, 5, 9, 0, 0);

export const ACCOUNTS: readonly Account[] = [
  {
    id: "user_student01",
    username: "student",
    password: "abacus-student-1",
    firstName: "Mina",
    lastName: "Park",
    email: "mina.park@veska.example",
    emailId: "idn_student01_email",
    secondFactors: ["email_code"],
    memberships: [{ organization: CENTRE, role: "org:member", id: "orgmem_student01" }],
    createdAt: SEEDED_AT,
  },
  {
    id: "user_admin01",
    username: "admin",
    password: "abacus-admin-1",
    firstName: "Daniel",
    lastName: "Osei",
    email: "daniel.osei@veska.example",
    emailId: "idn_admin01_email",
    secondFactors: ["email_code"],
    memberships: [{ organization: CENTRE, role: "org:admin", id: "orgmem_admin01" }],
    createdAt: SEEDED_AT,
  },
  {
    // A username holding an "@": it must be looked up as a username, not read as an e-mail address.
    id: "user_atname01",
    username: "lee@centre",
    password: "abacus-at-1",
    firstName: "Lee",
    lastName: "Tan",
    email: "lee.tan@veska.example",
    emailId: "idn_atname01_email",
    secondFactors: ["email_code"],
    memberships: [],
    createdAt: SEEDED_AT,
  },
  {
    // Second factor by authenticator app only: the desktop sign-in cannot complete it.
    id: "user_totp01",
    username: "authapp",
    password: "abacus-totp-1",
    firstName: "Ana",
    lastName: "Ruiz",
    email: "ana.ruiz@veska.example",
    emailId: "idn_totp01_email",
    secondFactors: ["totp"],
    memberships: [],
    createdAt: SEEDED_AT,
  },
];

// Usernames and e-mail addresses match without regard to case, as the hosted service does.
export function findAccount(identifier: string, accounts: readonly Account[] = ACCOUNTS): Account | undefined {
  const wanted = identifier.trim().toLowerCase();
  if (!wanted) return undefined;
  return (
    accounts.find((a) => a.username.toLowerCase() === wanted) ??
    accounts.find((a) => a.email.toLowerCase() === wanted)
  );
}
