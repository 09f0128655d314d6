// The user's session and where it is kept: the credential vault, as JSON text, under "session" or
// "session." + the account id.
import { estObjet, lireJson, type Objet } from "./json";

export interface Facteur {
  id: string;
  statut: string;
}

export interface Utilisateur {
  id: string;
  email: string;
  fournisseur: string;
  metadonnees: Objet;
  facteurs: Facteur[];
}

export interface Session {
  accessToken: string;
  refreshToken: string;
  /** Expiry instant, ms since the epoch. */
  expireLe: number;
  utilisateur: Utilisateur;
}

/** The vault as the client sees it; the host's, the page's session storage, or memory in tests. */
export interface Coffre {
  lire(cle: string): Promise<string | null>;
  ecrire(cle: string, valeur: string): Promise<void>;
  effacer(cle: string): Promise<void>;
}

export const CLE_SESSION = "session";
export const CLE_PKCE = "pkce";
export const CLE_PKCE_GOOGLE = "pkce.google";

/** Account ids the vault accepts after "session.": 8 to 80 of [A-Za-z0-9_-], not only digits. */
export function idCompteValide(id: string): boolean {
  return /^[A-Za-z0-9_-]{8,80}$/.test(id) && !/^[0-9]+$/.test(id);
}

export function cleSessionCompte(id: string): string | null {
  return idCompteValide(id) ? `${CLE_SESSION}.${id}` : null;
}

function texte(v: unknown): string {
  return typeof v === "string" ? v : "";
}

export function lireUtilisateur(brut: unknown): Utilisateur | null {
  if (!estObjet(brut) || typeof brut.id !== "string" || !brut.id) return null;
  const app = estObjet(brut.app_metadata) ? brut.app_metadata : {};
  const facteurs = Array.isArray(brut.factors) ? brut.factors : [];
  return {
    id: brut.id,
    email: texte(brut.email),
    fournisseur: texte(app.provider),
    metadonnees: estObjet(brut.user_metadata) ? brut.user_metadata : {},
    facteurs: facteurs
      .filter(estObjet)
      .filter((f) => typeof f.id === "string")
      .map((f) => ({ id: f.id as string, statut: texte(f.status) })),
  };
}

/**
 * A session from an authentication answer: both tokens must be texts; the user comes from `user`,
 * or the current one when absent.
 */
export function sessionDepuisReponse(corps: unknown, courant: Utilisateur | null, maintenant: number): Session | null {
  if (!estObjet(corps)) return null;
  const { access_token, refresh_token } = corps;
  if (typeof access_token !== "string" || typeof refresh_token !== "string") return null;
  const utilisateur = lireUtilisateur(corps.user) ?? courant;
  if (!utilisateur) return null;
  const expiresAt = Number(corps.expires_at);
  const expiresIn = corps.expires_in === undefined || corps.expires_in === null ? 3600 : Number(corps.expires_in);
  let expireLe: number;
  if (corps.expires_at !== undefined && corps.expires_at !== null && Number.isFinite(expiresAt)) expireLe = expiresAt * 1000;
  else expireLe = maintenant + (Number.isFinite(expiresIn) ? expiresIn : 3600) * 1000;
  return { accessToken: access_token, refreshToken: refresh_token, expireLe, utilisateur };
}

/** A stored session read back; anything malformed is no session. */
export function lireSessionStockee(t: string | null): Session | null {
  if (!t) return null;
  const v = lireJson(t);
  if (!estObjet(v)) return null;
  const u = estObjet(v.utilisateur) ? v.utilisateur : null;
  if (typeof v.accessToken !== "string" || typeof v.refreshToken !== "string" || !u) return null;
  if (typeof u.id !== "string" || !u.id) return null;
  return {
    accessToken: v.accessToken,
    refreshToken: v.refreshToken,
    expireLe: Number.isFinite(Number(v.expireLe)) ? Number(v.expireLe) : 0,
    utilisateur: {
      id: u.id,
      email: texte(u.email),
      fournisseur: texte(u.fournisseur),
      metadonnees: estObjet(u.metadonnees) ? u.metadonnees : {},
      facteurs: Array.isArray(u.facteurs)
        ? u.facteurs.filter(estObjet).map((f) => ({ id: texte(f.id), statut: texte(f.statut) }))
        : [],
    },
  };
}

/** The assurance level written in an access token ("aal1", "aal2"), or "" when unreadable. */
export function niveauJeton(jeton: string): string {
  const parts = jeton.split(".");
  if (parts.length !== 3) return "";
  try {
    const b64 = parts[1].replace(/-/g, "+").replace(/_/g, "/");
    const v = lireJson(atob(b64 + "=".repeat((4 - (b64.length % 4)) % 4)));
    return estObjet(v) ? texte(v.aal) : "";
  } catch {
    return "";
  }
}

/** True while the account has a verified second factor that this session has not passed yet. */
export function codeRequis(s: Session | null): boolean {
  if (!s || !s.utilisateur.facteurs.some((f) => f.statut === "verified")) return false;
  const niveau = niveauJeton(s.accessToken);
  return niveau !== "" && niveau !== "aal2";
}

/** Memory vault (tests, and the fallback when no storage is usable). */
export class CoffreMemoire implements Coffre {
  readonly valeurs = new Map<string, string>();
  async lire(cle: string) {
    return this.valeurs.get(cle) ?? null;
  }
  async ecrire(cle: string, valeur: string) {
    this.valeurs.set(cle, valeur);
  }
  async effacer(cle: string) {
    this.valeurs.delete(cle);
  }
}

/** The page's session storage, outside the desktop host (browser preview). */
export class CoffrePage implements Coffre {
  async lire(cle: string) {
    return sessionStorage.getItem(cle);
  }
  async ecrire(cle: string, valeur: string) {
    sessionStorage.setItem(cle, valeur);
  }
  async effacer(cle: string) {
    sessionStorage.removeItem(cle);
  }
}
