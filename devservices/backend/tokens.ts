// Checks the session tokens of the administration calls as the centre's backend does: an RS256
// signature by a key the authentication service publishes (looked up by key id, fetched again when an
// unknown id shows up, since the local service makes a new key at each start, but at most once every
// few seconds, so that made-up key ids cannot turn each request into a fetch), the issuer, the time
// window, and the role in the token's active organisation.
import { createPublicKey, verify, type JsonWebKey, type KeyObject } from "node:crypto";
import https from "node:https";

export const ADMIN_ROLE = "admin"; // the claim's form of "org:admin"
// Clocks of the two services may differ by a little.
const CLOCK_SKEW_S = 5;
const MAX_JWKS_BYTES = 256 * 1024;
const JWKS_TIMEOUT_MS = 5_000;
export const JWKS_REFETCH_MS = 5_000;

export class TokenError extends Error {
  constructor(
    readonly status: 401 | 403 | 503,
    message: string,
  ) {
    super(message);
  }
}

export interface VerifiedToken {
  subject: string;
  organizationId: string | null;
  role: string | null;
}

export interface TokenVerifierOptions {
  issuer: string;
  // Where the authentication service publishes its keys; defaults to the issuer's well-known address.
  jwksUrl?: string;
  // Certificate authority that signs the key service's certificate (the local CA).
  ca?: Buffer | string;
  // Milliseconds; the token's time window and the pause between key set fetches.
  now?: () => number;
}

export interface TokenVerifier {
  // Yields the token's subject when the token is valid and its active organisation role is admin.
  verifyAdmin(authorization: string | undefined): Promise<VerifiedToken>;
}

interface Jwk extends JsonWebKey {
  kid?: string;
  alg?: string;
  use?: string;
}

function decodeSegment(segment: string, what: string): Record<string, unknown> {
  if (!/^[A-Za-z0-9_-]+$/.test(segment)) throw new TokenError(401, `Invalid token: malformed ${what}`);
  let parsed: unknown;
  try {
    parsed = JSON.parse(Buffer.from(segment, "base64url").toString("utf8"));
  } catch {
    throw new TokenError(401, `Invalid token: malformed ${what}`);
  }
  if (!parsed || typeof parsed !== "object" || Array.isArray(parsed)) throw new TokenError(401, `Invalid token: malformed ${what}`);
  return parsed as Record<string, unknown>;
}

function fetchJson(url: string, ca: Buffer | string | undefined): Promise<unknown> {
  return new Promise((resolve, reject) => {
    const req = https.get(url, { ca, timeout: JWKS_TIMEOUT_MS, headers: { accept: "application/json" } }, (res) => {
      const chunks: Buffer[] = [];
      let size = 0;
      res.on("data", (chunk: Buffer) => {
        size += chunk.length;
        if (size > MAX_JWKS_BYTES) req.destroy(new Error("key set too large"));
        else chunks.push(chunk);
      });
      res.on("end", () => {
        if (res.statusCode !== 200) return reject(new Error(`key set answered ${res.statusCode}`));
        try {
          resolve(JSON.parse(Buffer.concat(chunks).toString("utf8")));
        } catch {
          reject(new Error("key set is not JSON"));
        }
      });
      res.on("error", reject);
    });
    req.on("timeout", () => req.destroy(new Error("key set request timed out")));
    req.on("error", reject);
  });
}

export function createTokenVerifier(options: TokenVerifierOptions): TokenVerifier {
  const issuer = options.issuer.replace(/\/$/, "");
  const jwksUrl = options.jwksUrl ?? `${issuer}/.well-known/jwks.json`;
  const now = options.now ?? (() => Date.now());
  let keys = new Map<string, KeyObject>();
  let refresh: Promise<void> | null = null;
  let lastFetchAt: number | null = null;
  let lastFailure: TokenError | null = null;

  async function loadKeys(): Promise<void> {
    let set: unknown;
    try {
      set = await fetchJson(jwksUrl, options.ca);
    } catch (err) {
      throw new TokenError(503, `Cannot verify token: the key service is unreachable (${err instanceof Error ? err.message : String(err)})`);
    }
    const list = set && typeof set === "object" && Array.isArray((set as { keys?: unknown }).keys) ? (set as { keys: Jwk[] }).keys : null;
    if (!list) throw new TokenError(503, "Cannot verify token: the key service answered no key set");
    const next = new Map<string, KeyObject>();
    for (const jwk of list) {
      if (!jwk || typeof jwk.kid !== "string" || jwk.kty !== "RSA") continue;
      if ((jwk.use !== undefined && jwk.use !== "sig") || (jwk.alg !== undefined && jwk.alg !== "RS256")) continue;
      try {
        next.set(jwk.kid, createPublicKey({ key: jwk, format: "jwk" }));
      } catch {
        // A key we cannot read signs nothing we accept.
      }
    }
    keys = next;
  }

  async function keyFor(kid: string): Promise<KeyObject | undefined> {
    const known = keys.get(kid);
    if (known) return known;
    if (!refresh) {
      const at = now();
      // A clock set back is no reason to wait.
      const since = lastFetchAt === null ? Infinity : at - lastFetchAt;
      if (since >= 0 && since < JWKS_REFETCH_MS) {
        if (lastFailure) throw lastFailure;
        return undefined;
      }
      lastFetchAt = at;
      // One fetch at a time, however many requests bring the new key id together.
      refresh = loadKeys()
        .then(
          () => {
            lastFailure = null;
          },
          (err: TokenError) => {
            lastFailure = err;
            throw err;
          },
        )
        .finally(() => {
          refresh = null;
        });
    }
    await refresh;
    return keys.get(kid);
  }

  return {
    async verifyAdmin(authorization) {
      const match = /^Bearer[ ]+([^\s]+)\s*$/i.exec(authorization ?? "");
      if (!match) throw new TokenError(401, authorization ? "Invalid authorization header: expected a bearer token" : "Missing bearer token");
      const parts = match[1]!.split(".");
      if (parts.length !== 3) throw new TokenError(401, "Invalid token: not a signed JWT");
      const [headerPart, payloadPart, signaturePart] = parts as [string, string, string];
      const header = decodeSegment(headerPart, "header");
      if (header.alg !== "RS256") throw new TokenError(401, "Invalid token: unsupported signing algorithm");
      if (typeof header.kid !== "string" || !header.kid) throw new TokenError(401, "Invalid token: no key id");
      if (!/^[A-Za-z0-9_-]*$/.test(signaturePart)) throw new TokenError(401, "Invalid token: malformed signature");

      const key = await keyFor(header.kid);
      if (!key) throw new TokenError(401, "Invalid token: unknown signing key");
      const signed = Buffer.from(`${headerPart}.${payloadPart}`, "ascii");
      if (!verify("RSA-SHA256", signed, key, Buffer.from(signaturePart, "base64url"))) {
        throw new TokenError(401, "Invalid token: bad signature");
      }

      const claims = decodeSegment(payloadPart, "payload");
      if (claims.iss !== issuer) throw new TokenError(401, "Invalid token: wrong issuer");
      const seconds = now() / 1000;
      if (typeof claims.exp !== "number") throw new TokenError(401, "Invalid token: no expiry");
      if (claims.exp <= seconds - CLOCK_SKEW_S) throw new TokenError(401, "Token expired");
      if (claims.nbf !== undefined && (typeof claims.nbf !== "number" || claims.nbf > seconds + CLOCK_SKEW_S)) {
        throw new TokenError(401, "Token not yet valid");
      }
      if (typeof claims.sub !== "string" || !claims.sub) throw new TokenError(401, "Invalid token: no subject");

      const org = claims.o && typeof claims.o === "object" ? (claims.o as Record<string, unknown>) : null;
      const organizationId = typeof org?.id === "string" ? org.id : null;
      const role = typeof org?.rol === "string" ? org.rol : null;
      if (!organizationId || role !== ADMIN_ROLE) throw new TokenError(403, "Administrator role required");
      return { subject: claims.sub, organizationId, role };
    },
  };
}
