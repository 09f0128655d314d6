// The backend error: every failure of the backend client becomes one, with a kind, a code, the
// message (French, shown through the dictionary), the HTTP status (0 without answer) and the answer
// body as details.
import { traduire } from "./dictionnaire";
import { M } from "./messages";

export type GenreErreur = "reseau" | "session" | "annule" | "illisible" | "auth" | "base" | "fonction";

export class ErreurBackend extends Error {
  constructor(
    readonly genre: GenreErreur,
    readonly code: string,
    /** The message as written, in French. */
    readonly texteFr: string,
    readonly statut = 0,
    readonly details: unknown = null,
  ) {
    super(traduire(texteFr));
    this.name = "ErreurBackend";
  }

  /** The message in the current interface language (it may have changed since). */
  get texte(): string {
    return traduire(this.texteFr);
  }
}

export function estErreurBackend(e: unknown, genre?: GenreErreur, code?: string): e is ErreurBackend {
  return e instanceof ErreurBackend && (!genre || e.genre === genre) && (!code || e.code === code);
}

export const erreurReseau = () => new ErreurBackend("reseau", "reseau", M.reseau);
export const erreurDelai = () => new ErreurBackend("reseau", "delai", M.delai);
export const erreurSessionAbsente = () => new ErreurBackend("session", "session_absente", M.sessionAbsente, 401);
export const erreurSessionExpiree = () => new ErreurBackend("session", "session_expiree", M.sessionExpiree, 401);
export const erreurBascule = () => new ErreurBackend("annule", "bascule_espace", M.basculeEspace);
export const erreurAnnule = () => new ErreurBackend("annule", "annule", "");
export const erreurIllisible = (statut = 0, details: unknown = null) =>
  new ErreurBackend("illisible", "reponse_illisible", M.generique, statut, details);

function objet(v: unknown): Record<string, unknown> {
  return v && typeof v === "object" && !Array.isArray(v) ? (v as Record<string, unknown>) : {};
}

function texte(v: unknown): string {
  return typeof v === "string" ? v : "";
}

// ---- Functions ------------------------------------------------------------------------------

const MESSAGES_FONCTION: Record<string, string> = {
  non_connecte: M.sessionExpiree,
  compte_introuvable: M.compteIntrouvable,
  requete_trop_longue: M.requeteTropLongue,
  modele_sans_tarif: M.modeleSansTarif,
  cle_serveur_absente: M.cleServeurAbsente,
  cle_serveur_refusee: M.cleServeurRefusee,
  modele_indisponible: M.modeleIndisponible,
  api_indisponible: M.apiIndisponible,
  api_error: M.apiIndisponible,
  erreur_interne: M.generique,
  erreur_base: M.generique,
  erreur_debit: M.generique,
  configuration: M.generique,
  methode_interdite: M.generique,
  rate_limit_error: M.tresDemande,
  overloaded_error: M.tresDemande,
  invalid_request_error: M.requeteInvalide,
  insufficient_aal: M.codeDAbord,
};

// Names of model and service providers never reach the user through a server message.
const NOMS_TAIS = /\b(claude|anthropic|opus|sonnet|haiku|soniox|deepgram|openai|gpt|gemini)\b/i;

/** The message shown for a function failure, in French. */
export function messageFonction(code: string, messageServeur: string, statut: number): string {
  if (code === "requete_invalide") return messageServeur.trim() || M.requeteRefusee;
  const connu = MESSAGES_FONCTION[code];
  if (connu) return connu;
  const m = messageServeur.trim();
  if (m && !m.includes("—") && !NOMS_TAIS.test(m)) return m;
  return statut === 429 || statut === 529 ? M.tresDemande : M.generique;
}

/** The error type of a function answer: `error.type`, "non_connecte" for a 401, else "http_" + status. */
export function typeErreurFonction(corps: unknown, statut: number): string {
  const type = texte(objet(objet(corps).error).type);
  if (type) return type;
  return statut === 401 ? "non_connecte" : `http_${statut}`;
}

export function erreurFonction(corps: unknown, statut: number): ErreurBackend {
  const code = typeErreurFonction(corps, statut);
  const message = texte(objet(objet(corps).error).message);
  return new ErreurBackend("fonction", code, messageFonction(code, message, statut), statut, corps);
}

// ---- Database procedures --------------------------------------------------------------------

export function erreurBase(corps: unknown, statut: number): ErreurBackend {
  const c = objet(corps);
  const code = texte(c.code) || `http_${statut}`;
  const message = texte(c.message).trim();
  let fr: string;
  switch (code) {
    case "42501":
    case "P0001":
    case "22023":
      fr = message || M.generique;
      break;
    case "57014":
      fr = M.baseLente;
      break;
    case "P0002":
      fr = message || M.compteIntrouvable;
      break;
    default:
      fr = M.generique;
  }
  return new ErreurBackend("base", code, fr, statut, corps);
}

// ---- Authentication -------------------------------------------------------------------------

const MESSAGES_AUTH: [string[], string][] = [
  [["invalid_credentials", "invalid_grant"], M.identifiants],
  [["email_not_confirmed"], M.emailNonConfirme],
  [["user_already_exists", "email_exists"], M.compteExiste],
  [["weak_password"], M.motDePasseFaible],
  [["email_address_invalid", "validation_failed", "email_address_not_authorized"], M.emailInvalide],
  [["over_email_send_rate_limit", "over_request_rate_limit"], M.tropDEmails],
  [["signup_disabled"], M.inscriptionsFermees],
  [
    ["refresh_token_not_found", "session_not_found", "session_expired", "refresh_token_already_used", "bad_jwt"],
    M.sessionExpiree,
  ],
  [["otp_expired", "flow_state_expired", "flow_state_not_found"], M.lienExpire],
  [["bad_code_verifier", "pkce_absent"], M.emailConfirme],
  [["same_password"], M.memeMotDePasse],
  [["user_not_found"], M.aucunCompte],
  [["mfa_verification_failed", "mfa_verification_rejected"], M.codeIncorrect],
  [["mfa_challenge_expired"], M.codeExpire],
  [["mfa_ip_address_mismatch"], M.connexionChangee],
  [["mfa_factor_not_found"], M.facteurAbsent],
  [
    ["mfa_totp_enroll_not_enabled", "mfa_totp_verify_not_enabled", "mfa_verify_not_enabled", "mfa_enroll_not_enabled"],
    M.facteurFerme,
  ],
  [["too_many_enrolled_mfa_factors"], M.tropDeFacteurs],
  [["insufficient_aal"], M.codeDAbord],
];

/** The code of an authentication failure: `error_code`, else derived from the answer's text. */
export function codeAuth(corps: unknown): string {
  const c = objet(corps);
  const code = texte(c.error_code);
  if (code) return code;
  const erreur = texte(c.error);
  const t = [c.msg, c.message, c.error_description, erreur].map(texte).join(" ").toLowerCase();
  if (t.includes("invalid login credentials")) return "invalid_credentials";
  if (t.includes("email not confirmed")) return "email_not_confirmed";
  if (t.includes("already registered") || t.includes("already exists")) return "user_already_exists";
  if (t.includes("refresh token")) return "refresh_token_not_found";
  if (t.includes("password should") || t.includes("weak")) return "weak_password";
  if (t.includes("rate limit")) return "over_email_send_rate_limit";
  if (t.includes("signups not allowed")) return "signup_disabled";
  if (t.includes("expired") || (t.includes("invalid") && erreur === "access_denied")) return "otp_expired";
  return erreur || "erreur_auth";
}

export function messageAuth(code: string, statut: number): string {
  for (const [codes, m] of MESSAGES_AUTH) if (codes.includes(code)) return m;
  return statut >= 500 || statut === 0 ? M.generique : M.connexionEchouee;
}

export function erreurAuth(corps: unknown, statut: number): ErreurBackend {
  const code = codeAuth(corps);
  return new ErreurBackend("auth", code, messageAuth(code, statut), statut, corps);
}
