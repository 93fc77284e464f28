// The front end's one authorisation rule: the organisation role "org:admin" makes an administrator.
const ADMIN_ROLE = "org:admin";

export function isAdmin(orgRole: string | null | undefined): boolean {
  return orgRole === ADMIN_ROLE;
}
