// Account operations of the authentication service: password sign-in, sign-up, recovery, the
// sign-in links that come back through the "kestrava2" scheme, second factor, sign-out.
import { langue } from "../i18n";
import type { ClientBackend } from "./client";
import { ADRESSE_RETOUR } from "./config";
import { erreurAuth, erreurIllisible, ErreurBackend } from "./erreurs";
import { estObjet, lireJson, type Objet } from "./json";
import { M } from "./messages";
import { defi, nouveauVerificateur } from "./pkce";
import { envoyer, estSucces, type Reponse, type Requete } from "./requete";
import {
  CLE_PKCE,
  CLE_PKCE_GOOGLE,
  codeRequis,
  lireUtilisateur,
  sessionDepuisReponse,
  type Session,
  type Utilisateur,
} from "./session";

export interface ResultatConnexion {
  session: Session;
  /** The account has a second factor: the code must be entered before anything else works. */
  codeRequis: boolean;
}

interface EnAttente {
  verificateur: string;
  type: string;
  email?: string;
  le?: number;
}

const retour = () => encodeURIComponent(ADRESSE_RETOUR);

async function auth(c: ClientBackend, r: Requete): Promise<Reponse> {
  const reponse = await c.anonyme(r);
  if (!estSucces(reponse.statut)) throw erreurAuth(reponse.corps, reponse.statut);
  return reponse;
}

async function authUtilisateur(c: ClientBackend, r: Requete): Promise<Reponse> {
  const reponse = await c.authentifie(r);
  if (!estSucces(reponse.statut)) throw erreurAuth(reponse.corps, reponse.statut);
  return reponse;
}

async function ouvrirSession(c: ClientBackend, corps: unknown, statut: number): Promise<ResultatConnexion> {
  const s = sessionDepuisReponse(corps, null, c.maintenant());
  if (!s) throw erreurIllisible(statut, null);
  await c.installer(s, "connexion");
  return { session: s, codeRequis: codeRequis(s) };
}

function normaliserEmail(email: string): string {
  return email.trim().toLowerCase();
}

export async function connexionMotDePasse(c: ClientBackend, email: string, motDePasse: string): Promise<ResultatConnexion> {
  const r = await auth(c, {
    methode: "POST",
    chemin: "auth/v1/token?grant_type=password",
    corps: { email: normaliserEmail(email), password: motDePasse },
  });
  return ouvrirSession(c, r.corps, r.statut);
}

export interface Inscription {
  email: string;
  motDePasse: string;
  nom: string;
  entreprise: string;
  source?: string;
}

/** Signs up: "connecte" when the answer opens a session, "confirmation" when an e-mail must be confirmed. */
export async function inscription(c: ClientBackend, i: Inscription): Promise<"connecte" | "confirmation"> {
  const verificateur = nouveauVerificateur();
  const email = normaliserEmail(i.email);
  const r = await auth(c, {
    methode: "POST",
    chemin: `auth/v1/signup?redirect_to=${retour()}`,
    corps: {
      email,
      password: i.motDePasse,
      data: { nom: i.nom.trim(), entreprise: i.entreprise.trim(), source: i.source ?? "", langue: langue.value },
      code_challenge: await defi(verificateur),
      code_challenge_method: "s256",
    },
  });
  const corps = estObjet(r.corps) ? r.corps : {};
  if (typeof corps.access_token === "string" && typeof corps.refresh_token === "string") {
    await ouvrirSession(c, corps, r.statut);
    return "connecte";
  }
  const utilisateur = estObjet(corps.user) ? corps.user : corps;
  if (Array.isArray(utilisateur.identities) && utilisateur.identities.length === 0)
    throw erreurAuth({ error_code: "user_already_exists" }, r.statut);
  await c.coffre.ecrire(CLE_PKCE, JSON.stringify({ verificateur, type: "signup", email } satisfies EnAttente));
  return "confirmation";
}

export async function renvoyerConfirmation(c: ClientBackend, email: string): Promise<void> {
  await auth(c, { methode: "POST", chemin: "auth/v1/resend", corps: { type: "signup", email: normaliserEmail(email) } });
}

/** Sends the password recovery e-mail; its link comes back to the application. */
export async function recuperation(c: ClientBackend, email: string): Promise<void> {
  const verificateur = nouveauVerificateur();
  const e = normaliserEmail(email);
  await auth(c, {
    methode: "POST",
    chemin: `auth/v1/recover?redirect_to=${retour()}`,
    corps: { email: e, code_challenge: await defi(verificateur), code_challenge_method: "s256" },
  });
  await c.coffre.ecrire(CLE_PKCE, JSON.stringify({ verificateur, type: "recovery", email: e } satisfies EnAttente));
}

export async function changerMotDePasse(c: ClientBackend, motDePasse: string): Promise<void> {
  const r = await authUtilisateur(c, { methode: "PUT", chemin: "auth/v1/user", corps: { password: motDePasse } });
  await appliquerUtilisateur(c, r.corps);
}

async function appliquerUtilisateur(c: ClientBackend, corps: unknown): Promise<Utilisateur | null> {
  const u = lireUtilisateur(corps);
  const s = c.session.value;
  if (u && s && s.utilisateur.id === u.id) await c.installer({ ...s, utilisateur: u }, "utilisateur");
  return u;
}

/** Reads the user again (factors, metadata) and updates the session. */
export async function relireUtilisateur(c: ClientBackend): Promise<Utilisateur | null> {
  const r = await authUtilisateur(c, { methode: "GET", chemin: "auth/v1/user" });
  return appliquerUtilisateur(c, r.corps);
}

// ---- External sign-in and links -------------------------------------------------------------

/** The provider's sign-in address; the pending verifier is kept for 15 minutes. */
export async function adresseConnexionGoogle(c: ClientBackend): Promise<string> {
  const verificateur = nouveauVerificateur();
  await c.coffre.ecrire(
    CLE_PKCE_GOOGLE,
    JSON.stringify({ verificateur, type: "oauth", le: c.maintenant() } satisfies EnAttente),
  );
  const q = new URLSearchParams({
    provider: "google",
    redirect_to: ADRESSE_RETOUR,
    code_challenge: await defi(verificateur),
    code_challenge_method: "s256",
    prompt: "select_account",
  });
  return `${c.config().url}/auth/v1/authorize?${q}`;
}

/** Opens the provider's sign-in in the system browser. */
export async function connexionGoogle(c: ClientBackend): Promise<void> {
  await c.ouvrirUrl(await adresseConnexionGoogle(c));
}

async function lireEnAttente(c: ClientBackend, cle: string): Promise<EnAttente | null> {
  const v = lireJson((await c.coffre.lire(cle)) ?? "");
  if (!estObjet(v) || typeof v.verificateur !== "string" || !v.verificateur) return null;
  return { verificateur: v.verificateur, type: String(v.type ?? ""), email: v.email as string, le: Number(v.le) };
}

async function googleEnAttente(c: ClientBackend): Promise<EnAttente | null> {
  const g = await lireEnAttente(c, CLE_PKCE_GOOGLE);
  if (!g || !Number.isFinite(g.le)) return null;
  const age = c.maintenant() - (g.le as number);
  return age >= 0 && age < c.delais.pkceGoogle ? g : null;
}

export function estLienConnexion(url: string): boolean {
  const u = analyser(url);
  return !!u && (u.host === "auth-callback" || u.pathname.replace(/^\/+/, "").startsWith("auth-callback"));
}

function analyser(url: string): URL | null {
  try {
    const u = new URL(url);
    return u.protocol === "kestrava2:" ? u : null;
  } catch {
    return null;
  }
}

export type ResultatLien = { genre: "connexion" | "recuperation"; session: Session; codeRequis: boolean };

/**
 * Handles a sign-in link received through the "kestrava2" scheme. A link is honoured only for a
 * sign-in that this application started and that is still pending, and only once: a link carrying
 * tokens from anywhere else could otherwise sign the user into someone else's account.
 */
export async function traiterLienConnexion(c: ClientBackend, url: string): Promise<ResultatLien> {
  const u = analyser(url);
  if (!u || !estLienConnexion(url)) throw new ErreurBackend("auth", "lien_invalide", M.lienInvalide);
  const p = new URLSearchParams(u.search);
  for (const [k, v] of new URLSearchParams(u.hash.replace(/^#/, ""))) if (!p.has(k)) p.set(k, v);

  if (p.get("error") || p.get("error_code")) {
    throw erreurAuth(
      {
        error: p.get("error") ?? "",
        error_code: p.get("error_code") ?? "",
        error_description: p.get("error_description") ?? "",
      },
      400,
    );
  }

  const code = p.get("code");
  if (code) {
    const google = await googleEnAttente(c);
    const attente = google ?? (await lireEnAttente(c, CLE_PKCE));
    if (!attente) throw erreurAuth({ error_code: "pkce_absent" }, 400);
    const r = await auth(c, {
      methode: "POST",
      chemin: "auth/v1/token?grant_type=pkce",
      corps: { auth_code: code, code_verifier: attente.verificateur },
    });
    await effacer(c, google ? CLE_PKCE_GOOGLE : CLE_PKCE);
    const o = await ouvrirSession(c, r.corps, r.statut);
    return { genre: attente.type === "recovery" ? "recuperation" : "connexion", ...o };
  }

  const access = p.get("access_token");
  const refresh = p.get("refresh_token");
  if (access && refresh) {
    const google = await googleEnAttente(c);
    const attente = google ?? (await lireEnAttente(c, CLE_PKCE));
    if (!attente) throw new ErreurBackend("auth", "lien_inattendu", M.lienInattendu);
    // Consumed before anything else, so that the same link cannot be used twice.
    await effacer(c, CLE_PKCE_GOOGLE);
    await effacer(c, CLE_PKCE);
    const r = await envoyer(c.transport, { methode: "GET", chemin: "auth/v1/user", jeton: access });
    if (!estSucces(r.statut)) throw erreurAuth(r.corps, r.statut);
    const utilisateur = lireUtilisateur(r.corps);
    if (!utilisateur) throw erreurIllisible(r.statut, null);
    const corps: Objet = { access_token: access, refresh_token: refresh };
    for (const k of ["expires_at", "expires_in"]) if (p.get(k)) corps[k] = Number(p.get(k));
    const s = sessionDepuisReponse(corps, utilisateur, c.maintenant());
    if (!s) throw erreurIllisible(r.statut, null);
    await c.installer(s, "connexion");
    const genre = p.get("type") === "recovery" || attente.type === "recovery" ? "recuperation" : "connexion";
    return { genre, session: s, codeRequis: codeRequis(s) };
  }

  throw new ErreurBackend("auth", "lien_invalide", M.lienInvalide);
}

async function effacer(c: ClientBackend, cle: string): Promise<void> {
  try {
    await c.coffre.effacer(cle);
  } catch {
    // A verifier left behind is single-use on the server side anyway.
  }
}

/** True while a sign-in started here waits for its link (e-mail confirmation, recovery, browser). */
export async function connexionEnAttente(c: ClientBackend): Promise<boolean> {
  return !!(await googleEnAttente(c)) || !!(await lireEnAttente(c, CLE_PKCE));
}

// ---- Second factor --------------------------------------------------------------------------

export interface NouveauFacteur {
  id: string;
  qrCode: string;
  secret: string;
  uri: string;
}

function dateHeure(ms: number): string {
  const d = new Date(ms);
  const z = (n: number) => String(n).padStart(2, "0");
  return `${d.getFullYear()}-${z(d.getMonth() + 1)}-${z(d.getDate())} ${z(d.getHours())}:${z(d.getMinutes())}`;
}

/** Starts enrolling an authenticator app; unverified leftovers are deleted first. */
export async function inscrireFacteur(c: ClientBackend): Promise<NouveauFacteur> {
  const u = (await relireUtilisateur(c)) ?? c.session.value?.utilisateur;
  for (const f of u?.facteurs ?? [])
    if (f.statut === "unverified")
      await authUtilisateur(c, { methode: "DELETE", chemin: `auth/v1/factors/${encodeURIComponent(f.id)}` });
  const r = await authUtilisateur(c, {
    methode: "POST",
    chemin: "auth/v1/factors",
    corps: { factor_type: "totp", friendly_name: `Kestrava Windows ${dateHeure(c.maintenant())}`, issuer: "Kestrava" },
  });
  const corps = estObjet(r.corps) ? r.corps : {};
  const totp = estObjet(corps.totp) ? corps.totp : {};
  if (typeof corps.id !== "string") throw erreurIllisible(r.statut, null);
  return {
    id: corps.id,
    qrCode: String(totp.qr_code ?? ""),
    secret: String(totp.secret ?? ""),
    uri: String(totp.uri ?? ""),
  };
}

/** The verified factor to challenge at sign-in, if any. */
export function facteurVerifie(s: Session | null): string | null {
  return s?.utilisateur.facteurs.find((f) => f.statut === "verified")?.id ?? null;
}

/** Challenges and verifies a 6-digit code; the answer's session (second level) replaces the current one. */
export async function verifierCode(c: ClientBackend, facteurId: string, code: string): Promise<Session> {
  const chiffres = code.replace(/\s+/g, "");
  if (!/^\d{6}$/.test(chiffres)) throw new ErreurBackend("auth", "code_invalide", M.sixChiffres);
  const id = encodeURIComponent(facteurId);
  const defiR = await authUtilisateur(c, { methode: "POST", chemin: `auth/v1/factors/${id}/challenge`, corps: {} });
  const challenge = estObjet(defiR.corps) ? defiR.corps.id : null;
  if (typeof challenge !== "string") throw erreurIllisible(defiR.statut, null);
  const r = await authUtilisateur(c, {
    methode: "POST",
    chemin: `auth/v1/factors/${id}/verify`,
    corps: { challenge_id: challenge, code: chiffres },
  });
  const s = sessionDepuisReponse(r.corps, c.session.value?.utilisateur ?? null, c.maintenant());
  if (!s) throw erreurIllisible(r.statut, null);
  await c.installer(s, "connexion");
  await relireUtilisateur(c).catch(() => null);
  return c.session.value ?? s;
}

export async function supprimerFacteur(c: ClientBackend, facteurId: string): Promise<void> {
  await authUtilisateur(c, { methode: "DELETE", chemin: `auth/v1/factors/${encodeURIComponent(facteurId)}` });
  await relireUtilisateur(c).catch(() => null);
}

// ---- Sign-out -------------------------------------------------------------------------------

let avantDeconnexion: (() => Promise<void>) | null = null;

/** Work that must finish while the session is still valid (the last synchronisation run). */
export function definirAvantDeconnexion(f: (() => Promise<void>) | null): void {
  avantDeconnexion = f;
}

/** Signs out: the session is gone at once; the server is told afterwards, its failures ignored. */
export async function deconnexion(c: ClientBackend): Promise<void> {
  if (avantDeconnexion && c.session.value) await avantDeconnexion().catch(() => {});
  const s = await c.oublierSession();
  if (!s) return;
  try {
    await envoyer(c.transport, {
      methode: "POST",
      chemin: "auth/v1/logout?scope=local",
      jeton: s.accessToken,
      delaiMs: c.delais.deconnexion,
    });
  } catch {
    // Already signed out here; the server forgets the session when it expires.
  }
}
