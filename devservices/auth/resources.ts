// JSON shapes of the frontend API resources, as the browser SDK parses them (snake_case, times in ms).
import type { Account } from "./accounts";

export interface SignInState {
  id: string;
  account: Account;
  identifier: string;
  status: "needs_second_factor" | "complete";
  createdSessionId: string | null;
  code: { value: string; expiresAt: number; emailAddressId: string } | null;
  codeAttempts: number;
  firstFactorVerifiedAt: number;
  secondFactorVerifiedAt: number | null;
  createdAt: number;
  abandonAt: number;
}

export interface SessionState {
  id: string;
  account: Account;
  status: "active" | "removed" | "ended";
  lastActiveOrganizationId: string | null;
  lastActiveAt: number;
  expireAt: number;
  abandonAt: number;
  createdAt: number;
  updatedAt: number;
  token: string;
  tokenExpiresAt: number; // seconds since the epoch
}

export interface ClientState {
  id: string;
  signIn: SignInState | null;
  sessions: SessionState[];
  lastActiveSessionId: string | null;
  createdAt: number;
  updatedAt: number;
}

export function environmentJson(applicationName: string): Record<string, unknown> {
  const attribute = (enabled: boolean, extra: Record<string, unknown> = {}) => ({
    enabled,
    required: false,
    verifications: [],
    used_for_first_factor: false,
    first_factors: [],
    used_for_second_factor: false,
    second_factors: [],
    verify_at_sign_up: false,
    ...extra,
  });
  return {
    object: "environment",
    id: "env_dev_local",
    auth_config: {
      object: "auth_config",
      id: "aac_dev_local",
      single_session_mode: true,
      claimed_at: null,
      reverification: false,
      preferred_channels: null,
    },
    display_config: {
      object: "display_config",
      id: "display_config_dev_local",
      instance_environment_type: "development",
      application_name: applicationName,
      theme: {
        general: {
          color: "#2563eb",
          background_color: "#ffffff",
          font_family: "Inter",
          font_color: "#17202a",
          label_font_weight: "600",
          padding: "1em",
          border_radius: "0.625em",
          box_shadow: "none",
        },
        buttons: { font_color: "#ffffff", font_family: "Inter", font_weight: "600" },
        accounts: { background_color: "#ffffff" },
      },
      preferred_sign_in_strategy: "password",
      logo_image_url: "",
      favicon_image_url: "",
      home_url: "",
      sign_in_url: "",
      sign_up_url: "",
      user_profile_url: "",
      waitlist_url: "",
      after_sign_in_url: "",
      after_sign_up_url: "",
      after_sign_out_one_url: "",
      after_sign_out_all_url: "",
      after_switch_session_url: "",
      after_join_waitlist_url: "",
      organization_profile_url: "",
      create_organization_url: "",
      after_leave_organization_url: "",
      after_create_organization_url: "",
      support_email: "",
      branded: false,
      show_devmode_warning: false,
      captcha_public_key: null,
      captcha_widget_type: null,
      captcha_public_key_invisible: null,
      captcha_provider: "turnstile",
      captcha_oauth_bypass: [],
      terms_url: "",
      privacy_policy_url: "",
    },
    user_settings: {
      attributes: {
        email_address: attribute(true, {
          verifications: ["email_code"],
          first_factors: ["email_code"],
          used_for_second_factor: true,
          second_factors: ["email_code"],
        }),
        phone_number: attribute(false),
        username: attribute(true, { required: true, used_for_first_factor: true }),
        web3_wallet: attribute(false),
        first_name: attribute(true),
        last_name: attribute(true),
        password: attribute(true, { required: true }),
        authenticator_app: attribute(true, { used_for_second_factor: true, second_factors: ["totp"] }),
        backup_code: attribute(false),
        passkey: attribute(false),
      },
      sign_in: { second_factor: { required: true, enabled: true } },
      sign_up: {
        captcha_enabled: false,
        captcha_widget_type: null,
        custom_action_required: false,
        progressive: true,
        mode: "restricted",
        legal_consent_enabled: false,
        allowlist_only: false,
      },
      restrictions: {
        allowlist: { enabled: false },
        blocklist: { enabled: false },
        block_email_subaddresses: { enabled: false },
        block_disposable_email_domains: { enabled: false },
      },
      username_settings: { min_length: 3, max_length: 64 },
      actions: { delete_self: false, create_organization: false },
      attack_protection: {
        user_lockout: { enabled: false, max_attempts: 100, duration_in_minutes: 60 },
        pii: { enabled: false },
        email_link: { require_same_client: false },
        enumeration_protection: { enabled: false },
      },
      passkey_settings: { allow_autofill: false, show_sign_in_button: false },
      social: {},
      saml: { enabled: false },
      enterprise_sso: { enabled: false, self_serve_directory_sync: false },
      password_settings: {
        disable_hibp: true,
        min_length: 8,
        max_length: 72,
        require_special_char: false,
        require_numbers: false,
        require_uppercase: false,
        require_lowercase: false,
        show_zxcvbn: false,
        min_zxcvbn_strength: 0,
        enforce_hibp_on_sign_in: false,
        allowed_special_characters: "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~",
      },
    },
    organization_settings: {
      enabled: true,
      max_allowed_memberships: 100,
      force_organization_selection: false,
      actions: { admin_delete: false },
      domains: { enabled: false, enrollment_modes: [], default_role: null },
      slug: { disabled: false },
      organization_creation_defaults: { enabled: false },
    },
    commerce_settings: {
      object: "commerce_settings",
      id: "commerce_settings_dev_local",
      billing: {
        stripe_publishable_key: null,
        organization: { enabled: false, has_paid_plans: false },
        user: { enabled: false, has_paid_plans: false },
      },
    },
    api_keys_settings: { object: "api_keys_settings", id: "api_keys_settings_dev_local", user_api_keys_enabled: false, orgs_api_keys_enabled: false },
    protect_config: { object: "protect_config", id: "protect_config_dev_local", loaders: [] },
    maintenance_mode: false,
    client_debug_mode: false,
  };
}

function emailJson(account: Account): Record<string, unknown> {
  return {
    object: "email_address",
    id: account.emailId,
    email_address: account.email,
    reserved: false,
    verification: { object: "verification", status: "verified", strategy: "admin", attempts: null, expire_at: null },
    linked_to: [],
    matches_sso_connection: false,
    created_at: account.createdAt,
    updated_at: account.createdAt,
  };
}

// "mina.park@veska.example" shown as "m*******@veska.example", as the hosted service masks it.
export function maskEmail(email: string): string {
  const at = email.indexOf("@");
  if (at <= 0) return email;
  return `${email[0]}${"*".repeat(Math.max(at - 1, 1))}${email.slice(at)}`;
}

export function publicUserDataJson(account: Account): Record<string, unknown> {
  return {
    first_name: account.firstName,
    last_name: account.lastName,
    image_url: "",
    has_image: false,
    identifier: account.username,
    username: account.username,
    user_id: account.id,
  };
}

export function organizationJson(org: { id: string; name: string; slug: string }, createdAt: number): Record<string, unknown> {
  return {
    object: "organization",
    id: org.id,
    name: org.name,
    slug: org.slug,
    image_url: "",
    has_image: false,
    members_count: 1,
    pending_invitations_count: 0,
    max_allowed_memberships: 100,
    admin_delete_enabled: false,
    public_metadata: {},
    created_at: createdAt,
    updated_at: createdAt,
  };
}

export function membershipJson(account: Account, membership: Account["memberships"][number]): Record<string, unknown> {
  const admin = membership.role === "org:admin";
  return {
    object: "organization_membership",
    id: membership.id,
    role: membership.role,
    role_name: admin ? "Admin" : "Member",
    permissions: admin
      ? ["org:sys_profile:manage", "org:sys_profile:delete", "org:sys_memberships:read", "org:sys_memberships:manage"]
      : ["org:sys_memberships:read"],
    public_metadata: {},
    organization: organizationJson(membership.organization, account.createdAt),
    public_user_data: publicUserDataJson(account),
    created_at: account.createdAt,
    updated_at: account.createdAt,
  };
}

export function userJson(account: Account, lastSignInAt: number | null): Record<string, unknown> {
  return {
    object: "user",
    id: account.id,
    external_id: null,
    username: account.username,
    first_name: account.firstName,
    last_name: account.lastName,
    image_url: "",
    has_image: false,
    primary_email_address_id: account.emailId,
    primary_phone_number_id: null,
    primary_web3_wallet_id: null,
    email_addresses: [emailJson(account)],
    phone_numbers: [],
    web3_wallets: [],
    external_accounts: [],
    enterprise_accounts: [],
    passkeys: [],
    saml_accounts: [],
    organization_memberships: account.memberships.map((m) => membershipJson(account, m)),
    password_enabled: true,
    totp_enabled: account.secondFactors.includes("totp"),
    backup_code_enabled: false,
    two_factor_enabled: account.secondFactors.length > 0,
    public_metadata: {},
    unsafe_metadata: {},
    last_sign_in_at: lastSignInAt,
    create_organization_enabled: false,
    create_organizations_limit: null,
    delete_self_enabled: false,
    legal_accepted_at: null,
    timezone: null,
    profile_image_id: "",
    created_at: account.createdAt,
    updated_at: account.createdAt,
  };
}

function secondFactorsJson(signIn: SignInState): Record<string, unknown>[] {
  return signIn.account.secondFactors.map((strategy) =>
    strategy === "email_code"
      ? {
          strategy: "email_code",
          email_address_id: signIn.account.emailId,
          safe_identifier: maskEmail(signIn.account.email),
          primary: true,
        }
      : { strategy: "totp" },
  );
}

function verificationJson(strategy: string, status: string, attempts: number | null, expireAt: number | null) {
  return { object: "verification", status, strategy, attempts, expire_at: expireAt, error: null };
}

export function signInJson(signIn: SignInState): Record<string, unknown> {
  const code = signIn.code;
  const secondFactor =
    signIn.secondFactorVerifiedAt !== null
      ? verificationJson("email_code", "verified", signIn.codeAttempts, code?.expiresAt ?? null)
      : code
        ? verificationJson("email_code", "unverified", signIn.codeAttempts, code.expiresAt)
        : null;
  return {
    object: "sign_in",
    id: signIn.id,
    status: signIn.status,
    supported_identifiers: ["username", "email_address"],
    identifier: signIn.identifier,
    user_data: { first_name: signIn.account.firstName, last_name: signIn.account.lastName, image_url: "", has_image: false },
    supported_first_factors: [{ strategy: "password" }],
    supported_second_factors: signIn.status === "needs_second_factor" ? secondFactorsJson(signIn) : [],
    first_factor_verification: verificationJson("password", "verified", null, null),
    second_factor_verification: secondFactor,
    created_session_id: signIn.createdSessionId,
    abandon_at: signIn.abandonAt,
    locale: null,
    timezone: null,
  };
}

export function tokenJson(jwt: string): Record<string, unknown> {
  return { object: "token", jwt };
}

export function sessionJson(session: SessionState, now: number): Record<string, unknown> {
  const ageMinutes = Math.floor((now - session.createdAt) / 60_000);
  return {
    object: "session",
    id: session.id,
    status: session.status,
    expire_at: session.expireAt,
    abandon_at: session.abandonAt,
    last_active_at: session.lastActiveAt,
    last_active_organization_id: session.lastActiveOrganizationId,
    last_active_token: tokenJson(session.token),
    factor_verification_age: [ageMinutes, ageMinutes],
    actor: null,
    tasks: null,
    user: userJson(session.account, session.createdAt),
    public_user_data: publicUserDataJson(session.account),
    created_at: session.createdAt,
    updated_at: session.updatedAt,
  };
}

export function clientJson(client: ClientState, now: number): Record<string, unknown> {
  const active = client.sessions.filter((s) => s.status === "active");
  return {
    object: "client",
    id: client.id,
    sessions: active.map((s) => sessionJson(s, now)),
    sign_in: client.signIn ? signInJson(client.signIn) : null,
    sign_up: null,
    last_active_session_id: client.lastActiveSessionId,
    last_authentication_strategy: client.lastActiveSessionId ? "password" : null,
    cookie_expires_at: null,
    captcha_bypass: false,
    created_at: client.createdAt,
    updated_at: client.updatedAt,
  };
}
