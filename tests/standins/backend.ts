// Stand-in for the backend project, on the loopback only: authentication service ("auth/v1/"),
// database procedures and tables ("rest/v1/"), edge functions ("functions/v1/"), with faults on
// demand. State lives in memory and ends with the server. Nothing is logged: the requests carry
// tokens.
import { randomUUID, randomBytes } from "node:crypto";
import { createServer, type IncomingMessage, type Server, type ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";
import {
  attendre as attendreVraiment,
  base32,
  codeTotp,
  defiPkce,
  entetesOrigine,
  Flux,
  jetonAleatoire,
  json,
  lireCorps,
  lireJson,
  preflight,
  signer,
  verifier,
} from "./commun.ts";
import { MagasinSynchro } from "./synchro.ts";

export type GenreFaute =
  | "401" // the token is refused once (gateway answer)
  | "aal" // a second factor is required
  | "occupe" // 429 or 529 with an optional retry-after
  | "statut" // any status and body
  | "arret" // the connection is dropped before any answer
  | "attente" // the answer comes after delaiMs
  | "lent" // streams: the first text comes after delaiMs
  | "silence" // streams: stalls after the first text (delaiMs, or until the server stops)
  | "coupure" // streams: cut before the end
  | "erreur_flux" // streams: an error event in the middle
  | "prose" // claude: prose around the JSON object
  | "max_tokens"
  | "refus";

export interface Faute {
  /** "claude", "murmur", "support/chat", "agenda/etat", "rpc/synchroniser", "auth/token", "rest/retours_aides", "*" */
  route: string;
  genre: GenreFaute;
  statut?: number;
  retryAfter?: string;
  corps?: unknown;
  delaiMs?: number;
  /** How many requests it applies to (1 by default). */
  fois?: number;
}

export interface RequeteVue {
  methode: string;
  chemin: string;
  query: Record<string, string>;
  entetes: Record<string, string | string[] | undefined>;
  corps: unknown;
}

interface Facteur {
  id: string;
  secret: string;
  statut: "verified" | "unverified";
  nom: string;
}

export interface UtilisateurStandin {
  id: string;
  email: string;
  motDePasse: string;
  confirme: boolean;
  fournisseur: string;
  metadonnees: Record<string, unknown>;
  facteurs: Facteur[];
  organisationId: string | null;
  roleOrg: string | null;
  creeLe: string;
}

interface SessionStandin {
  id: string;
  userId: string;
  aal: "aal1" | "aal2";
  actif: boolean;
}

interface Flot {
  userId: string;
  defi: string;
  type: "signup" | "recovery" | "oauth";
  utilise: boolean;
}

export interface ConnexionAgenda {
  id: string;
  fournisseur: string;
  email: string;
  connecteLe: string | null;
  offreId: string | null;
}

export interface OptionsBackend {
  /** Seconds an access token lives (expires_in). */
  dureeJeton?: number;
  /** Sign-up opens a session at once instead of asking for an e-mail confirmation. */
  confirmationAuto?: boolean;
  /** Pause between two streamed pieces, ms. */
  pasFluxMs?: number;
  /** Address returned by "transcription-jeton". */
  urlTranscription?: string;
  /** Seconds a transcription key stays valid for opening a connection. */
  dureeCleTranscription?: number;
  agendaFournisseurs?: string[];
}

export interface StandinBackend {
  url: string;
  cleAnonyme: string;
  requetes: RequeteVue[];
  /** E-mails "sent": address → links, newest last. */
  courriels: Map<string, string[]>;
  utilisateurs: Map<string, UtilisateurStandin>;
  synchro: MagasinSynchro;
  retoursAides: Map<string, Record<string, unknown>>;
  agenda: { connexions: Map<string, ConnexionAgenda[]>; evenements: Record<string, unknown>[]; erreurs: Record<string, unknown>[] };
  transcription: Map<string, { secondes: number; fin: boolean; compte: string }>;
  /** Keys issued by "transcription-jeton": key → session and expiry (ms since the epoch). */
  clesTranscription: Map<string, { sessionId: string; expireLe: number }>;
  /** What the speech-to-text stand-in asks of a key it receives. */
  verifierCleTranscription(cle: string): EtatCle;
  /** Model answers by task (raw text, streamed as is). */
  reponsesClaude: Map<string, string>;
  /** Assistant turns: content blocks and stop reason. */
  reponseMurmur: { blocs: Record<string, unknown>[]; stop: string };
  reponseAide: string;
  /** Ticket attachments received. */
  pieces: { nom: string; type: string; taille: number; ticket: string | null; compte: string }[];
  options: Required<OptionsBackend>;
  fautes: Faute[];
  ajouterFaute(f: Faute): void;
  creerUtilisateur(u: {
    email: string;
    motDePasse: string;
    confirme?: boolean;
    totp?: boolean;
    organisationId?: string | null;
    roleOrg?: string | null;
  }): UtilisateurStandin & { secretTotp?: string };
  /** Makes every access token issued so far invalid (as if they had expired). */
  expirerJetons(): void;
  dernierLien(email: string): string | undefined;
  /** Requests whose path starts with the given text. */
  vues(prefixe: string): RequeteVue[];
  arreter(): Promise<void>;
}

export type EtatCle = "valide" | "expiree" | "inconnue";

const TACHES_CONNUES = /^[a-z_]{2,40}$/;

function objet(v: unknown): Record<string, unknown> {
  return v && typeof v === "object" && !Array.isArray(v) ? (v as Record<string, unknown>) : {};
}

function texte(v: unknown): string {
  return typeof v === "string" ? v : "";
}

export async function demarrerBackend(opts: OptionsBackend = {}): Promise<StandinBackend> {
  const secret = randomBytes(32).toString("hex");
  const cleAnonyme = signer(secret, { role: "anon", iss: "kestrava-standin" });
  const options: Required<OptionsBackend> = {
    dureeJeton: 3600,
    confirmationAuto: false,
    pasFluxMs: 2,
    urlTranscription: "",
    dureeCleTranscription: 300,
    agendaFournisseurs: ["google", "microsoft"],
    ...opts,
  };

  const utilisateurs = new Map<string, UtilisateurStandin>();
  const sessions = new Map<string, SessionStandin>();
  const rafraichissements = new Map<string, { sessionId: string; utilise: boolean }>();
  const flots = new Map<string, Flot>();
  const defisFacteurs = new Map<string, { facteurId: string; expire: number }>();
  const courriels = new Map<string, string[]>();
  const requetes: RequeteVue[] = [];
  const fautes: Faute[] = [];
  let pasAvant = 0;
  // Pauses of slow answers end when the server stops, so no timer outlives it.
  const arret = new AbortController();
  const attendre = (ms: number) =>
    arret.signal.aborted
      ? Promise.resolve()
      : Promise.race([attendreVraiment(ms), new Promise<void>((ok) => arret.signal.addEventListener("abort", () => ok(), { once: true }))]);
  const pieces: { nom: string; type: string; taille: number; ticket: string | null; compte: string }[] = [];

  const synchro = new MagasinSynchro();
  const retoursAides = new Map<string, Record<string, unknown>>();
  const agenda = { connexions: new Map<string, ConnexionAgenda[]>(), evenements: [] as Record<string, unknown>[], erreurs: [] as Record<string, unknown>[] };
  const transcription = new Map<string, { secondes: number; fin: boolean; compte: string }>();
  const clesTranscription = new Map<string, { sessionId: string; expireLe: number }>();
  const reponsesClaude = new Map<string, string>();
  const etat = {
    reponseMurmur: { blocs: [{ type: "text", text: "Bonjour, je suis Murmur. Que puis-je préparer pour votre appel ?" }], stop: "end_turn" } as {
      blocs: Record<string, unknown>[];
      stop: string;
    },
    reponseAide: "Ouvrez les Réglages, puis la section Compte.",
  };

  const parEmail = (email: string) => [...utilisateurs.values()].find((u) => u.email === email);

  function creerUtilisateur(u: Parameters<StandinBackend["creerUtilisateur"]>[0]) {
    const id = randomUUID();
    const cree: UtilisateurStandin & { secretTotp?: string } = {
      id,
      email: u.email.trim().toLowerCase(),
      motDePasse: u.motDePasse,
      confirme: u.confirme ?? true,
      fournisseur: "email",
      metadonnees: {},
      facteurs: [],
      organisationId: u.organisationId === undefined ? `org-${id.slice(0, 8)}` : u.organisationId,
      roleOrg: u.roleOrg === undefined ? "proprietaire" : u.roleOrg,
      creeLe: new Date().toISOString(),
    };
    if (u.totp) {
      const s = base32(randomBytes(20));
      cree.facteurs.push({ id: randomUUID(), secret: s, statut: "verified", nom: "Téléphone" });
      cree.secretTotp = s;
    }
    utilisateurs.set(id, cree);
    return cree;
  }

  function vueUtilisateur(u: UtilisateurStandin) {
    return {
      id: u.id,
      aud: "authenticated",
      role: "authenticated",
      email: u.email,
      email_confirmed_at: u.confirme ? u.creeLe : null,
      app_metadata: { provider: u.fournisseur, providers: [u.fournisseur] },
      user_metadata: u.metadonnees,
      identities: [{ id: u.id, provider: u.fournisseur, identity_data: { email: u.email } }],
      factors: u.facteurs.map((f) => ({ id: f.id, friendly_name: f.nom, factor_type: "totp", status: f.statut })),
      created_at: u.creeLe,
    };
  }

  function ouvrirSessionAuth(u: UtilisateurStandin, aal: "aal1" | "aal2", sessionId?: string) {
    const id = sessionId ?? randomUUID();
    sessions.set(id, { id, userId: u.id, aal, actif: true });
    const maintenant = Math.floor(Date.now() / 1000);
    const refresh = jetonAleatoire(18);
    rafraichissements.set(refresh, { sessionId: id, utilise: false });
    const access = signer(secret, {
      sub: u.id,
      email: u.email,
      role: "authenticated",
      aal,
      session_id: id,
      iat: maintenant,
      exp: maintenant + options.dureeJeton,
      jti: jetonAleatoire(6),
    });
    return {
      access_token: access,
      token_type: "bearer",
      expires_in: options.dureeJeton,
      expires_at: maintenant + options.dureeJeton,
      refresh_token: refresh,
      user: vueUtilisateur(u),
    };
  }

  /** The user and session behind a bearer token, or null. */
  function porteur(req: IncomingMessage): { u: UtilisateurStandin; s: SessionStandin } | null {
    const h = req.headers.authorization ?? "";
    const jeton = h.startsWith("Bearer ") ? h.slice(7) : "";
    const c = verifier(secret, jeton);
    if (!c || c.role !== "authenticated") return null;
    if (Number(c.exp) * 1000 <= Date.now() || Number(c.iat) < pasAvant) return null;
    const s = sessions.get(String(c.session_id));
    const u = utilisateurs.get(String(c.sub));
    if (!s || !s.actif || !u) return null;
    return { u, s };
  }

  const aalManquant = (p: { u: UtilisateurStandin; s: SessionStandin }) =>
    p.s.aal !== "aal2" && p.u.facteurs.some((f) => f.statut === "verified");

  function envoyerCourriel(email: string, lien: string) {
    const l = courriels.get(email) ?? [];
    l.push(lien);
    courriels.set(email, l);
  }

  function nouveauFlot(u: UtilisateurStandin, defi: string, type: Flot["type"], retour: string): string {
    const code = randomUUID();
    flots.set(code, { userId: u.id, defi, type, utilise: false });
    const sep = retour.includes("?") ? "&" : "?";
    return `${retour}${sep}code=${code}`;
  }

  const erreurAuth = (res: ServerResponse, statut: number, code: string, msg: string) =>
    json(res, statut, { code: statut, error_code: code, msg });

  // ---- Authentication -----------------------------------------------------------------------

  async function routeAuth(req: IncomingMessage, res: ServerResponse, chemin: string, q: URLSearchParams, corps: unknown) {
    const b = objet(corps);
    const m = req.method;
    if (chemin === "token" && m === "POST") {
      const type = q.get("grant_type");
      if (type === "password") {
        const u = parEmail(texte(b.email).toLowerCase());
        if (!u || u.motDePasse !== b.password) return erreurAuth(res, 400, "invalid_credentials", "Invalid login credentials");
        if (!u.confirme) return erreurAuth(res, 400, "email_not_confirmed", "Email not confirmed");
        return json(res, 200, ouvrirSessionAuth(u, "aal1"));
      }
      if (type === "refresh_token") {
        const r = rafraichissements.get(texte(b.refresh_token));
        if (!r) return erreurAuth(res, 400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found");
        const s = sessions.get(r.sessionId);
        if (!s || !s.actif) return erreurAuth(res, 400, "session_not_found", "Session from session_id claim in JWT does not exist");
        if (r.utilise) {
          s.actif = false;
          return erreurAuth(res, 400, "refresh_token_already_used", "Invalid Refresh Token: Already Used");
        }
        r.utilise = true;
        return json(res, 200, ouvrirSessionAuth(utilisateurs.get(s.userId)!, s.aal, s.id));
      }
      if (type === "pkce") {
        const f = flots.get(texte(b.auth_code));
        if (!f || f.utilise) return erreurAuth(res, 404, "flow_state_not_found", "invalid flow state, no valid flow state found");
        if (defiPkce(texte(b.code_verifier)) !== f.defi) return erreurAuth(res, 403, "bad_code_verifier", "code challenge does not match previously saved code verifier");
        f.utilise = true;
        const u = utilisateurs.get(f.userId)!;
        u.confirme = true;
        return json(res, 200, ouvrirSessionAuth(u, "aal1"));
      }
      return erreurAuth(res, 400, "validation_failed", "unsupported_grant_type");
    }
    if (chemin === "signup" && m === "POST") {
      const email = texte(b.email).trim().toLowerCase();
      if (!/^[^@\s]+@[^@\s]+\.[^@\s]+$/.test(email)) return erreurAuth(res, 400, "email_address_invalid", "Email address is invalid");
      if (texte(b.password).length < 8)
        return erreurAuth(res, 422, "weak_password", "Password should be at least 8 characters.");
      const existant = parEmail(email);
      if (existant) return json(res, 200, { id: randomUUID(), email, identities: [] });
      const u = creerUtilisateur({ email, motDePasse: texte(b.password), confirme: options.confirmationAuto });
      u.metadonnees = objet(b.data);
      if (options.confirmationAuto) return json(res, 200, ouvrirSessionAuth(u, "aal1"));
      envoyerCourriel(email, nouveauFlot(u, texte(b.code_challenge), "signup", q.get("redirect_to") ?? ""));
      return json(res, 200, vueUtilisateur(u));
    }
    if (chemin === "recover" && m === "POST") {
      const u = parEmail(texte(b.email).trim().toLowerCase());
      if (u) envoyerCourriel(u.email, nouveauFlot(u, texte(b.code_challenge), "recovery", q.get("redirect_to") ?? ""));
      return json(res, 200, {});
    }
    if (chemin === "resend" && m === "POST") {
      const u = parEmail(texte(b.email).trim().toLowerCase());
      if (u && !u.confirme) {
        const ancien = [...flots.entries()].reverse().find(([, f]) => f.userId === u.id && f.type === "signup");
        if (ancien) envoyerCourriel(u.email, nouveauFlot(u, ancien[1].defi, "signup", "kestrava2://auth-callback"));
      }
      return json(res, 200, {});
    }
    if (chemin === "authorize" && m === "GET") {
      // The provider's consent, accepted at once for a fixed test account.
      const email = "google.test@exemple.fr";
      const u = parEmail(email) ?? Object.assign(creerUtilisateur({ email, motDePasse: jetonAleatoire() }), { fournisseur: "google" });
      const lien = nouveauFlot(u, q.get("code_challenge") ?? "", "oauth", q.get("redirect_to") ?? "");
      res.writeHead(302, { Location: lien }).end();
      return;
    }

    const p = porteur(req);
    if (!p) return erreurAuth(res, 401, "bad_jwt", "invalid JWT: unable to parse or verify signature, token is expired");
    if (chemin === "user" && m === "GET") return json(res, 200, vueUtilisateur(p.u));
    if (chemin === "user" && m === "PUT") {
      if (typeof b.password === "string") {
        if (b.password.length < 8) return erreurAuth(res, 422, "weak_password", "Password should be at least 8 characters.");
        if (b.password === p.u.motDePasse) return erreurAuth(res, 422, "same_password", "New password should be different from the old password.");
        p.u.motDePasse = b.password;
      }
      if (b.data) p.u.metadonnees = { ...p.u.metadonnees, ...objet(b.data) };
      return json(res, 200, vueUtilisateur(p.u));
    }
    if (chemin === "logout" && m === "POST") {
      p.s.actif = false;
      res.writeHead(204).end();
      return;
    }
    if (chemin === "factors" && m === "POST") {
      if (p.u.facteurs.length >= 10) return erreurAuth(res, 422, "too_many_enrolled_mfa_factors", "Maximum number of verified factors reached");
      const f: Facteur = { id: randomUUID(), secret: base32(randomBytes(20)), statut: "unverified", nom: texte(b.friendly_name) };
      p.u.facteurs.push(f);
      const uri = `otpauth://totp/${encodeURIComponent(texte(b.issuer))}:${encodeURIComponent(p.u.email)}?secret=${f.secret}&issuer=${encodeURIComponent(texte(b.issuer))}`;
      return json(res, 200, {
        id: f.id,
        type: "totp",
        friendly_name: f.nom,
        totp: { qr_code: `data:image/svg+xml;utf-8,<svg xmlns="http://www.w3.org/2000/svg"/>`, secret: f.secret, uri },
      });
    }
    const mf = /^factors\/([^/]+)(?:\/(challenge|verify))?$/.exec(chemin);
    if (mf) {
      const f = p.u.facteurs.find((x) => x.id === mf[1]);
      if (!f) return erreurAuth(res, 404, "mfa_factor_not_found", "Factor not found");
      if (!mf[2] && m === "DELETE") {
        p.u.facteurs = p.u.facteurs.filter((x) => x !== f);
        return json(res, 200, { id: f.id });
      }
      if (mf[2] === "challenge" && m === "POST") {
        const id = randomUUID();
        defisFacteurs.set(id, { facteurId: f.id, expire: Date.now() + 300000 });
        return json(res, 200, { id, type: "totp", expires_at: Math.floor(Date.now() / 1000) + 300 });
      }
      if (mf[2] === "verify" && m === "POST") {
        const d = defisFacteurs.get(texte(b.challenge_id));
        if (!d || d.facteurId !== f.id) return erreurAuth(res, 404, "mfa_factor_not_found", "Challenge not found");
        if (d.expire < Date.now()) return erreurAuth(res, 422, "mfa_challenge_expired", "Challenge expired");
        const code = texte(b.code);
        const valides = [-30000, 0, 30000].map((dt) => codeTotp(f.secret, Date.now() + dt));
        if (!valides.includes(code)) return erreurAuth(res, 422, "mfa_verification_failed", "Invalid TOTP code entered");
        defisFacteurs.delete(texte(b.challenge_id));
        f.statut = "verified";
        p.s.actif = false;
        return json(res, 200, ouvrirSessionAuth(p.u, "aal2"));
      }
    }
    return json(res, 404, { code: 404, msg: "Not found" });
  }

  // ---- Streams --------------------------------------------------------------------------------

  async function diffuserTexte(
    res: ServerResponse,
    morceaux: string[],
    faute: Faute | null,
    entetes: Record<string, string>,
    stop: string,
    blocsAvant: (f: Flux) => number = () => 0,
  ) {
    const f = new Flux(res);
    f.ouvrir(entetes);
    f.evenement("message_start", { message: { id: `msg_${jetonAleatoire(6)}`, role: "assistant", content: [] } });
    const index = blocsAvant(f);
    f.evenement("content_block_start", { index, content_block: { type: "text", text: "" } });
    if (faute?.genre === "lent") await attendre(faute.delaiMs ?? 1000);
    for (let i = 0; i < morceaux.length; i++) {
      if (f.ferme) return;
      f.evenement("content_block_delta", { index, delta: { type: "text_delta", text: morceaux[i] } });
      if (i === 0 && faute?.genre === "silence") {
        await attendre(faute.delaiMs ?? 3600000);
        if (f.ferme) return;
      }
      if (i === Math.floor(morceaux.length / 2)) {
        if (faute?.genre === "coupure") return f.couper();
        if (faute?.genre === "erreur_flux") {
          f.evenement("error", { error: { type: "overloaded_error", message: "Overloaded" } });
          return f.finir();
        }
        f.evenement("ping", {});
      }
      if (options.pasFluxMs) await attendre(options.pasFluxMs);
    }
    f.evenement("content_block_stop", { index });
    f.evenement("message_delta", { delta: { stop_reason: stop, stop_sequence: null }, usage: { output_tokens: 42 } });
    f.evenement("message_stop", {});
    f.finir();
  }

  const decouper = (t: string, n = 12) => {
    const l: string[] = [];
    for (let i = 0; i < t.length; i += n) l.push(t.slice(i, i + n));
    return l.length ? l : [""];
  };

  function stopDe(faute: Faute | null, defaut = "end_turn") {
    if (faute?.genre === "max_tokens") return "max_tokens";
    if (faute?.genre === "refus") return "refusal";
    return defaut;
  }

  async function claude(res: ServerResponse, corps: Record<string, unknown>, faute: Faute | null) {
    const tache = texte(corps.tache);
    if (!TACHES_CONNUES.test(tache)) return json(res, 400, { error: { type: "requete_invalide", message: "Tâche inconnue." } });
    let t =
      reponsesClaude.get(tache) ??
      JSON.stringify({ tache, reponse: `Réponse de test pour « ${tache} ».`, points: ["Premier point", "Second point"] });
    if (faute?.genre === "prose") t = `Voici ma proposition :\n${t}\nBonne chance pour l'appel !`;
    await diffuserTexte(res, decouper(t), faute, { "x-kv-modele": "modele-test-1" }, stopDe(faute));
  }

  async function murmurFlux(res: ServerResponse, corps: Record<string, unknown>, faute: Faute | null) {
    const messages = Array.isArray(corps.messages) ? corps.messages : [];
    const entetes: Record<string, string> = messages.length > 40 ? { "x-kv-historique": "coupe" } : {};
    const blocs = etat.reponseMurmur.blocs;
    const texteFinal = blocs.find((b) => b.type === "text");
    await diffuserTexte(
      res,
      decouper(texte(texteFinal?.text)),
      faute,
      entetes,
      stopDe(faute, etat.reponseMurmur.stop),
      (f) => {
        // Every non-text block goes before the text block.
        let i = 0;
        for (const b of blocs) {
          if (b.type === "text") continue;
          if (b.type === "thinking") {
            f.evenement("content_block_start", { index: i, content_block: { type: "thinking", thinking: "", signature: "" } });
            f.evenement("content_block_delta", { index: i, delta: { type: "thinking_delta", thinking: texte(b.thinking) } });
            f.evenement("content_block_delta", { index: i, delta: { type: "signature_delta", signature: texte(b.signature) } });
          } else if (b.type === "redacted_thinking") {
            f.evenement("content_block_start", { index: i, content_block: { type: "redacted_thinking", data: texte(b.data) } });
          } else if (b.type === "tool_use") {
            f.evenement("content_block_start", { index: i, content_block: { type: "tool_use", id: b.id, name: b.name, input: {} } });
            const j = JSON.stringify(b.input ?? {});
            for (const m of decouper(j, 7)) f.evenement("content_block_delta", { index: i, delta: { type: "input_json_delta", partial_json: m } });
          }
          f.evenement("content_block_stop", { index: i });
          i++;
        }
        return i;
      },
    );
  }

  // ---- Functions ------------------------------------------------------------------------------

  async function routeFonction(req: IncomingMessage, res: ServerResponse, nom: string, corps: unknown, faute: Faute | null) {
    if (nom === "etat") return json(res, 200, { agendaFournisseurs: options.agendaFournisseurs });
    const p = porteur(req);
    if (!p) return json(res, 401, { code: 401, message: "Invalid JWT" });
    if (aalManquant(p))
      return json(res, 401, { error: { type: "insufficient_aal", message: "Tapez d'abord votre code de double authentification." }, code: "insufficient_aal" });
    if (req.method !== "POST") return json(res, 405, { error: { type: "methode_interdite", message: "Méthode non autorisée." } });
    const b = objet(corps);
    switch (nom) {
      case "claude":
        return claude(res, b, faute);
      case "murmur":
        return murmurFlux(res, b, faute);
      case "support/chat":
        return diffuserTexte(res, decouper(etat.reponseAide), faute, {}, "end_turn");
      case "transcription-jeton": {
        const id = texte(b.session_id) && transcription.has(texte(b.session_id)) && !transcription.get(texte(b.session_id))!.fin ? texte(b.session_id) : randomUUID();
        if (!transcription.has(id)) transcription.set(id, { secondes: 0, fin: false, compte: p.u.id });
        const cle = jetonAleatoire();
        clesTranscription.set(cle, { sessionId: id, expireLe: Date.now() + options.dureeCleTranscription * 1000 });
        return json(res, 200, { access_token: cle, session_id: id, url_websocket: options.urlTranscription, moteur: "soniox" });
      }
      case "debit-transcription": {
        const s = transcription.get(texte(b.session_id));
        if (!s || s.compte !== p.u.id)
          return json(res, 404, { error: { type: "session_introuvable", message: "Session de transcription introuvable." } });
        s.secondes = Math.max(s.secondes, Number(b.secondes_cumulees) || 0);
        if (b.fin === true) s.fin = true;
        return json(res, 200, { fin: s.fin });
      }
    }
    if (nom.startsWith("agenda/")) return routeAgenda(res, nom.slice(7), b, p.u);
    return json(res, 404, { error: { type: "fonction_introuvable", message: "Fonction introuvable." } });
  }

  function routeAgenda(res: ServerResponse, op: string, b: Record<string, unknown>, u: UtilisateurStandin) {
    const connexions = agenda.connexions.get(u.id) ?? [];
    agenda.connexions.set(u.id, connexions);
    const trouver = () => connexions.findIndex((c) => c.id === texte(b.id));
    switch (op) {
      case "etat":
        return json(res, 200, { connexions });
      case "evenements":
        return json(res, 200, {
          connecte: connexions.length > 0,
          fournisseur: connexions[0]?.fournisseur ?? "google",
          connexions,
          evenements: connexions.length ? agenda.evenements : [],
          erreurs: agenda.erreurs,
        });
      case "connecter": {
        const fournisseur = texte(b.fournisseur);
        if (!["google", "microsoft"].includes(fournisseur))
          return json(res, 400, { error: { type: "requete_invalide", message: "Paramètres invalides." } });
        if (connexions.length >= 5 && !b.id) return json(res, 409, { error: { type: "trop_d_agendas", message: "5 agendas au plus." } });
        const q = new URLSearchParams({ fournisseur, retour: texte(b.retour), compte: u.id });
        if (b.offreId) q.set("offre", texte(b.offreId));
        return json(res, 200, { url: `${url}/agenda/consentement?${q}` });
      }
      case "lier": {
        const i = trouver();
        if (i < 0) return json(res, 404, { error: { type: "connexion_introuvable", message: "Agenda introuvable." } });
        connexions[i].offreId = b.offreId === null ? null : texte(b.offreId);
        return json(res, 200, { connexions });
      }
      case "deconnecter": {
        const i = trouver();
        if (i < 0) return json(res, 404, { error: { type: "connexion_introuvable", message: "Agenda introuvable." } });
        connexions.splice(i, 1);
        return json(res, 200, { connexions });
      }
    }
    return json(res, 404, { error: { type: "fonction_introuvable", message: "Fonction introuvable." } });
  }

  /** A ticket attachment: the raw file, its name URL-encoded in "x-kv-nom". */
  function routePiece(req: IncomingMessage, res: ServerResponse, brut: Buffer) {
    const p = porteur(req);
    if (!p) return json(res, 401, { code: 401, message: "Invalid JWT" });
    if (brut.length > 10 * 1024 * 1024) return json(res, 413, { error: { type: "requete_trop_longue", message: "Fichier trop volumineux." } });
    let nom: string;
    try {
      nom = decodeURIComponent(String(req.headers["x-kv-nom"] ?? ""));
    } catch {
      return json(res, 400, { error: { type: "requete_invalide", message: "Paramètres invalides." } });
    }
    const ticket = req.headers["x-kv-ticket"] ? String(req.headers["x-kv-ticket"]) : null;
    pieces.push({ nom, type: String(req.headers["content-type"] ?? ""), taille: brut.length, ticket, compte: p.u.id });
    return json(res, 200, { id: randomUUID(), nom, taille: brut.length, ticket });
  }

  /** The provider's consent page for a calendar: accepted at once, back to the application's link. */
  function consentementAgenda(res: ServerResponse, q: URLSearchParams) {
    const u = utilisateurs.get(q.get("compte") ?? "");
    const fournisseur = q.get("fournisseur") ?? "google";
    const retour = q.get("retour") ?? "";
    if (!u) return json(res, 404, {});
    const connexions = agenda.connexions.get(u.id) ?? [];
    const c: ConnexionAgenda = {
      id: randomUUID(),
      fournisseur,
      email: u.email,
      connecteLe: new Date().toISOString(),
      offreId: q.get("offre"),
    };
    connexions.push(c);
    agenda.connexions.set(u.id, connexions);
    const r = new URLSearchParams({ fournisseur, statut: "ok", email: c.email, connexion: c.id });
    res.writeHead(302, { Location: `${retour}?${r}` }).end();
  }

  // ---- Procedures and tables ------------------------------------------------------------------

  function routeRest(req: IncomingMessage, res: ServerResponse, chemin: string, q: URLSearchParams, corps: unknown) {
    const p = porteur(req);
    if (!p) return json(res, 401, { code: "PGRST301", message: "JWT expired", details: null, hint: null });
    if (aalManquant(p)) return json(res, 401, { code: "insufficient_aal", message: "insufficient_aal" });
    const b = objet(corps);
    if (chemin === "retours_aides" && req.method === "POST") {
      const lignes = Array.isArray(corps) ? corps : [corps];
      const cles = (q.get("on_conflict") ?? "").split(",");
      for (const l of lignes) {
        const ligne = { ...objet(l), compte_id: p.u.id };
        const cle = cles.map((k) => String(ligne[k as keyof typeof ligne] ?? "")).join("|");
        retoursAides.set(cle, ligne);
      }
      res.writeHead(201).end();
      return;
    }
    const rpc = /^rpc\/([a-z_]+)$/.exec(chemin);
    if (!rpc || req.method !== "POST") return json(res, 404, { code: "PGRST202", message: "Could not find the function" });
    switch (rpc[1]) {
      case "mon_compte":
        return json(res, 200, {
          id: p.u.id,
          email: p.u.email,
          nom: texte(p.u.metadonnees.nom),
          langue: texte(p.u.metadonnees.langue) || "fr",
          organisation_id: p.u.organisationId,
          organisation: p.u.organisationId ? { id: p.u.organisationId, nom: "Organisation de test", conservation_mois: null } : null,
          role_org: p.u.roleOrg,
          equipe: p.u.roleOrg === "proprietaire" || p.u.roleOrg === "manager",
          formule: "essai",
          serveur_maintenant: new Date().toISOString(),
        });
      case "poser_langue":
        if (b.p_langue !== "fr" && b.p_langue !== "en") return json(res, 400, { code: "22023", message: "Langue invalide." });
        p.u.metadonnees.langue = b.p_langue;
        res.writeHead(204).end();
        return;
      case "completer_inscription":
        p.u.metadonnees = { ...p.u.metadonnees, ...objet(b.p_infos) };
        return json(res, 200, { ok: true });
      case "synchroniser":
        if (!p.u.organisationId) return json(res, 400, { code: "P0002", message: "Organisation introuvable." });
        return json(res, 200, synchro.synchroniser(p.u.organisationId, p.u.id, b));
    }
    return json(res, 404, { code: "PGRST202", message: "Could not find the function" });
  }

  // ---- Server ---------------------------------------------------------------------------------

  function prendreFaute(route: string): Faute | null {
    const i = fautes.findIndex((f) => f.route === route || f.route === "*");
    if (i < 0) return null;
    const f = fautes[i];
    f.fois = (f.fois ?? 1) - 1;
    if (f.fois <= 0) fautes.splice(i, 1);
    return f;
  }

  async function fautePrealable(res: ServerResponse, f: Faute): Promise<boolean> {
    switch (f.genre) {
      case "attente":
        await attendre(f.delaiMs ?? 1000);
        return res.destroyed;
      case "401":
        json(res, 401, { code: 401, message: "Invalid JWT" });
        return true;
      case "aal":
        json(res, 401, { code: "insufficient_aal", error: { type: "insufficient_aal", message: "Double authentification requise." } });
        return true;
      case "occupe": {
        const statut = f.statut ?? 429;
        const type = statut === 529 ? "overloaded_error" : "rate_limit_error";
        json(res, statut, f.corps ?? { error: { type, message: "Service momentanément surchargé." } }, f.retryAfter === undefined ? {} : { "retry-after": f.retryAfter });
        return true;
      }
      case "statut":
        if (typeof f.corps === "string") res.writeHead(f.statut ?? 500, { "Content-Type": "text/html" }).end(f.corps);
        else json(res, f.statut ?? 500, f.corps ?? { error: { type: "erreur_interne", message: "" } }, f.retryAfter === undefined ? {} : { "retry-after": f.retryAfter });
        return true;
      case "arret":
        res.socket?.destroy();
        return true;
      default:
        return false;
    }
  }

  async function traiter(req: IncomingMessage, res: ServerResponse) {
    entetesOrigine(req, res);
    if (req.method === "OPTIONS") return preflight(req, res);
    const adresse = new URL(req.url ?? "/", "http://127.0.0.1");
    const chemin = adresse.pathname.replace(/^\/+/, "");
    const q = adresse.searchParams;
    const brut = await lireCorps(req);
    const estPiece = chemin === "functions/v1/support/piece";
    const corps = estPiece ? null : lireJson(brut);
    requetes.push({
      methode: req.method ?? "",
      chemin,
      query: Object.fromEntries(q),
      entetes: { ...req.headers },
      corps: estPiece ? `${brut.length} octets` : corps === undefined ? brut.toString("utf8") : corps,
    });
    if (chemin === "agenda/consentement") return consentementAgenda(res, q);
    if (corps === undefined) return json(res, 400, { code: 400, message: "Invalid JSON" });
    // The browser opens the provider's sign-in page without the key.
    if (req.headers.apikey !== cleAnonyme && chemin !== "auth/v1/authorize") return json(res, 401, { message: "Invalid API key" });

    let route = "";
    if (chemin.startsWith("auth/v1/")) route = `auth/${chemin.slice(8)}`;
    else if (chemin.startsWith("functions/v1/")) route = chemin.slice(13);
    else if (chemin.startsWith("rest/v1/")) route = chemin.slice(8).startsWith("rpc/") ? chemin.slice(8) : `rest/${chemin.slice(8)}`;
    else return json(res, 404, { message: "Not found" });
    const faute = prendreFaute(route);
    if (faute && (await fautePrealable(res, faute))) return;
    if (route.startsWith("auth/")) return routeAuth(req, res, chemin.slice(8), q, corps);
    if (estPiece) return routePiece(req, res, brut);
    if (chemin.startsWith("functions/v1/")) return routeFonction(req, res, route, corps, faute);
    return routeRest(req, res, chemin.slice(8), q, corps);
  }

  const serveur: Server = createServer((req, res) => {
    traiter(req, res).catch(() => {
      if (!res.headersSent) json(res, 500, { error: { type: "erreur_interne", message: "" } });
      else res.destroy();
    });
  });
  await new Promise<void>((ok, ko) => {
    serveur.once("error", ko);
    serveur.listen(0, "127.0.0.1", () => ok());
  });
  const url = `http://127.0.0.1:${(serveur.address() as AddressInfo).port}`;

  return {
    url,
    cleAnonyme,
    requetes,
    courriels,
    utilisateurs,
    synchro,
    retoursAides,
    agenda,
    transcription,
    clesTranscription,
    verifierCleTranscription: (cle) => {
      const c = clesTranscription.get(cle);
      if (!c) return "inconnue";
      return c.expireLe > Date.now() ? "valide" : "expiree";
    },
    reponsesClaude,
    get reponseMurmur() {
      return etat.reponseMurmur;
    },
    set reponseMurmur(v) {
      etat.reponseMurmur = v;
    },
    get reponseAide() {
      return etat.reponseAide;
    },
    set reponseAide(v) {
      etat.reponseAide = v;
    },
    options,
    fautes,
    ajouterFaute: (f) => fautes.push({ ...f }),
    creerUtilisateur,
    expirerJetons: () => {
      pasAvant = Math.floor(Date.now() / 1000) + 1;
    },
    dernierLien: (email) => courriels.get(email.toLowerCase())?.at(-1),
    vues: (prefixe) => requetes.filter((r) => r.chemin.startsWith(prefixe)),
    pieces,
    arreter: () =>
      new Promise<void>((ok) => {
        arret.abort();
        serveur.closeAllConnections();
        serveur.close(() => ok());
      }),
  };
}
