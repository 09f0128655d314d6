// Deployment values compiled into the application (config/deploiement.json at the repository root).
// An empty or unusable backend address means the application runs offline in demonstration mode.

declare const __KV_DEPLOIEMENT__: unknown;

export interface ConfigBackend {
  /** Project address without trailing slash; empty when no backend is configured. */
  url: string;
  /** Public key of the project, sent with every request. */
  cleAnonyme: string;
}

export interface ConfigDeploiement {
  backend: ConfigBackend;
  transcription: { url: string; urlUe: string };
}

/** Client identifier sent in "X-Client-Info". */
export const CLIENT_INFO = "kestrava-windows/0.4";
/** Redirection address of sign-up, password recovery and external sign-in. */
export const ADRESSE_RETOUR = "kestrava2://auth-callback";

const HOTES_LOCAUX = new Set(["127.0.0.1", "localhost", "[::1]"]);

function texte(v: unknown): string {
  return typeof v === "string" ? v.trim() : "";
}

function objet(v: unknown): Record<string, unknown> {
  return v && typeof v === "object" && !Array.isArray(v) ? (v as Record<string, unknown>) : {};
}

/**
 * An address the client may talk to: https, or plain http on the loopback only (local stand-ins).
 * Anything else is dropped so that a mistyped deployment value never sends tokens in the clear.
 */
export function adresseSure(brut: unknown, schemas: string[] = ["https:"]): string {
  const t = texte(brut).replace(/\/+$/, "");
  if (!t) return "";
  let u: URL;
  try {
    u = new URL(t);
  } catch {
    return "";
  }
  if (u.username || u.password || u.search || u.hash) return "";
  if (schemas.includes(u.protocol)) return t;
  const clair = u.protocol === "http:" || u.protocol === "ws:";
  if (clair && HOTES_LOCAUX.has(u.hostname)) return t;
  return "";
}

/** Reads a deployment document leniently: missing or invalid members become empty texts. */
export function lireDeploiement(brut: unknown): ConfigDeploiement {
  const d = objet(brut);
  const b = objet(d.backend);
  const tr = objet(d.transcription);
  const url = adresseSure(b.url);
  const cle = texte(b.cleAnonyme);
  return {
    backend: url && cle ? { url, cleAnonyme: cle } : { url: "", cleAnonyme: "" },
    transcription: { url: adresseSure(tr.url, ["wss:"]), urlUe: adresseSure(tr.urlUe, ["wss:"]) },
  };
}

let compile: ConfigDeploiement | null = null;

/** The compiled-in deployment values. */
export function deploiement(): ConfigDeploiement {
  if (!compile) compile = lireDeploiement(typeof __KV_DEPLOIEMENT__ === "undefined" ? {} : __KV_DEPLOIEMENT__);
  return compile;
}

export function backendConfigure(c: ConfigBackend): boolean {
  return c.url !== "" && c.cleAnonyme !== "";
}

/**
 * The "connect-src" sources of the security policy: the page itself, the backend in its HTTPS and
 * secure WebSocket forms, and the transcription endpoints. The host builds the same list from the
 * same file.
 */
export function sourcesConnexion(d: ConfigDeploiement = deploiement()): string[] {
  const sources = ["'self'"];
  const ajouter = (s: string) => {
    if (s && !sources.includes(s)) sources.push(s);
  };
  if (d.backend.url) {
    const u = new URL(d.backend.url);
    ajouter(u.origin);
    ajouter(`${u.protocol === "https:" ? "wss:" : "ws:"}//${u.host}`);
  }
  for (const t of [d.transcription.url, d.transcription.urlUe]) {
    if (!t) continue;
    const u = new URL(t);
    ajouter(`${u.protocol}//${u.host}`);
  }
  return sources;
}
