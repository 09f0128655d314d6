// The backend client: the session (kept in the vault, refreshed once for all callers), authenticated
// requests with their single retry, functions, procedures and the anonymous state read.
import { signal } from "@preact/signals";
import { langue } from "../i18n";
import { backendConfigure, type ConfigBackend } from "./config";
import {
  erreurAuth,
  erreurBascule,
  erreurBase,
  erreurFonction,
  erreurIllisible,
  erreurSessionAbsente,
  erreurSessionExpiree,
} from "./erreurs";
import { estObjet, type Objet } from "./json";
import { M } from "./messages";
import { envoyer, estSucces, type Reponse, type Requete, type Transport } from "./requete";
import {
  CLE_SESSION,
  cleSessionCompte,
  idCompteValide,
  lireSessionStockee,
  sessionDepuisReponse,
  type Coffre,
  type Session,
} from "./session";

/** Time limits, in ms. Tests shorten them; nothing else should. */
export const DELAIS = {
  requete: 30000,
  deconnexion: 8000,
  /** A session expiring within this margin is refreshed before use. */
  marge: 60000,
  demo: 400,
  premierTexteLive: 20000,
  premierTexteFichiers: 180000,
  premierTexte: 60000,
  /** Silence allowed in a model stream once its first text has arrived. */
  inactivite: 45000,
  partiel: 120,
  murmurTotal: 150000,
  aidePremier: 45000,
  aideInactivite: 90000,
  aideTotal: 120000,
  pkceGoogle: 15 * 60000,
};
export type Delais = typeof DELAIS;

export type RaisonSession = "connexion" | "rafraichissement" | "utilisateur" | "expiration" | "deconnexion" | "bascule";

export interface OptionsClient {
  config: () => ConfigBackend;
  coffre: Coffre;
  /** Opens an address in the system browser. */
  ouvrirUrl?: (url: string) => Promise<unknown>;
  /** The Engine's demonstration answer for a task. */
  reponseDemo?: (tache: string, payload: unknown) => Promise<Objet> | Objet;
  maintenant?: () => number;
  /** Waits (busy retries, demonstration answers); tests record the waits instead. */
  attendre?: (ms: number, signal?: AbortSignal) => Promise<void>;
  delais?: Partial<Delais>;
  /** One vault key per account ("session." + id) rather than the single "session". */
  sessionsParCompte?: boolean;
  fetch?: typeof fetch;
}

function attendreVraiment(ms: number, signal?: AbortSignal): Promise<void> {
  return new Promise((ok) => {
    const t = setTimeout(fini, ms);
    function fini() {
      clearTimeout(t);
      signal?.removeEventListener("abort", fini);
      ok();
    }
    signal?.addEventListener("abort", fini, { once: true });
  });
}

export class ClientBackend {
  readonly session = signal<Session | null>(null);
  /** Message for the sign-in screen (the session expired, the vault failed), French. */
  readonly messageSession = signal<string | null>(null);
  /** True after a session was lost by expiry, until the next sign-in or sign-out. */
  readonly sessionPerdue = signal(false);

  readonly delais: Delais;
  readonly coffre: Coffre;
  readonly transport: Transport;
  readonly maintenant: () => number;
  readonly attendre: (ms: number, signal?: AbortSignal) => Promise<void>;
  readonly ouvrirUrl: (url: string) => Promise<unknown>;
  /** Set by whoever wires the Engine; an empty object until then. */
  reponseDemo: (tache: string, payload: unknown) => Promise<Objet> | Objet;
  readonly sessionsParCompte: boolean;

  private gen = 0;
  private rafraichissement: { gen: number; promesse: Promise<Session> } | null = null;
  private readonly ecouteurs = new Set<(s: Session | null, raison: RaisonSession) => void>();
  /** Accounts signed out during this run: a late refresh must not write them back to the vault. */
  private readonly sortis = new Set<string>();

  constructor(private readonly options: OptionsClient) {
    this.delais = { ...DELAIS, ...options.delais };
    this.coffre = options.coffre;
    this.maintenant = options.maintenant ?? Date.now;
    this.attendre = options.attendre ?? attendreVraiment;
    this.ouvrirUrl = options.ouvrirUrl ?? (async () => {});
    this.reponseDemo = options.reponseDemo ?? (() => ({}));
    this.sessionsParCompte = options.sessionsParCompte ?? true;
    this.transport = {
      config: options.config,
      langue: () => langue.value,
      fetch: options.fetch ?? ((...a) => fetch(...a)),
      delaiParDefaut: this.delais.requete,
    };
  }

  config(): ConfigBackend {
    return this.options.config();
  }

  configure(): boolean {
    return backendConfigure(this.config());
  }

  /** Raised at every account switch and sign-out; answers started before it are dropped. */
  get generation(): number {
    return this.gen;
  }

  /**
   * Demonstration mode: no backend configured, or no account in use (never signed in, or signed out
   * by the user). A session lost by expiry is not the demonstration.
   */
  demonstration(): boolean {
    return !this.configure() || (!this.session.value && !this.sessionPerdue.value);
  }

  surSession(f: (s: Session | null, raison: RaisonSession) => void): () => void {
    this.ecouteurs.add(f);
    return () => this.ecouteurs.delete(f);
  }

  private annoncer(s: Session | null, raison: RaisonSession): void {
    for (const f of [...this.ecouteurs]) {
      try {
        f(s, raison);
      } catch {
        // A failing listener must not stop the others; its error may carry session data, so it is
        // not printed.
      }
    }
  }

  // ---- Vault ----------------------------------------------------------------------------------

  private cleDe(idCompte: string): string {
    return (this.sessionsParCompte && cleSessionCompte(idCompte)) || CLE_SESSION;
  }

  private async garder(s: Session): Promise<boolean> {
    try {
      await this.coffre.ecrire(this.cleDe(s.utilisateur.id), JSON.stringify(s));
      return true;
    } catch {
      this.messageSession.value = M.coffre;
      return false;
    }
  }

  private async oublier(idCompte: string): Promise<void> {
    try {
      await this.coffre.effacer(this.cleDe(idCompte));
    } catch {
      // The session is gone from memory; a stale entry is refused by the server at its next use.
    }
  }

  /**
   * Restores the session at start: the account's own key first, else the single-account key, which
   * is moved to its per-account key (kept until the copy holds a refresh token).
   */
  async restaurer(idCompte: string | null = null): Promise<Session | null> {
    const gen = this.gen;
    let s: Session | null = null;
    try {
      if (this.sessionsParCompte && idCompte && idCompteValide(idCompte))
        s = lireSessionStockee(await this.coffre.lire(`${CLE_SESSION}.${idCompte}`));
      if (!s) {
        const ancienne = lireSessionStockee(await this.coffre.lire(CLE_SESSION));
        if (ancienne && this.sessionsParCompte && idCompteValide(ancienne.utilisateur.id)) {
          const cle = `${CLE_SESSION}.${ancienne.utilisateur.id}`;
          const deja = lireSessionStockee(await this.coffre.lire(cle));
          if (!deja) await this.coffre.ecrire(cle, JSON.stringify(ancienne));
          const copie = deja ?? lireSessionStockee(await this.coffre.lire(cle));
          if (copie?.refreshToken) await this.coffre.effacer(CLE_SESSION);
          s = copie ?? ancienne;
        } else s = ancienne;
        if (s && idCompte && s.utilisateur.id !== idCompte && this.sessionsParCompte) s = null;
      }
    } catch {
      s = null;
    }
    if (gen !== this.gen) return this.session.value;
    this.session.value = s;
    if (s) this.annoncer(s, "connexion");
    return s;
  }

  /** Switches to another account's stored session (or none); older answers are dropped. */
  async changerDeCompte(idCompte: string | null): Promise<Session | null> {
    this.gen++;
    this.session.value = null;
    this.sessionPerdue.value = false;
    const gen = this.gen;
    let s: Session | null = null;
    if (idCompte && idCompteValide(idCompte)) {
      try {
        s = lireSessionStockee(await this.coffre.lire(this.cleDe(idCompte)));
      } catch {
        s = null;
      }
    }
    if (gen !== this.gen) return this.session.value;
    this.session.value = s;
    this.annoncer(s, "bascule");
    return s;
  }

  /** A new session from a sign-in or a user update: kept, announced. */
  async installer(s: Session, raison: RaisonSession): Promise<Session> {
    if (raison === "connexion") {
      const avant = this.session.value;
      if (avant && avant.utilisateur.id !== s.utilisateur.id) this.gen++;
      this.sortis.delete(s.utilisateur.id);
      this.sessionPerdue.value = false;
      this.messageSession.value = null;
    }
    this.session.value = s;
    await this.garder(s);
    this.annoncer(s, raison);
    return s;
  }

  /** Sign-out's local half: the session is gone at once, from memory and vault. */
  async oublierSession(): Promise<Session | null> {
    const s = this.session.value;
    this.gen++;
    this.session.value = null;
    this.sessionPerdue.value = false;
    this.messageSession.value = null;
    if (s) {
      this.sortis.add(s.utilisateur.id);
      await this.oublier(s.utilisateur.id);
    }
    this.annoncer(null, "deconnexion");
    return s;
  }

  private async expirer(): Promise<void> {
    const s = this.session.value;
    if (!s) return;
    this.session.value = null;
    this.sessionPerdue.value = true;
    this.messageSession.value = M.sessionExpiree;
    await this.oublier(s.utilisateur.id);
    this.annoncer(null, "expiration");
  }

  // ---- Tokens ---------------------------------------------------------------------------------

  /** The access token to use now, refreshed first when it expires within the margin. */
  async jetonValide(): Promise<string> {
    const s = this.session.value;
    if (!s) throw erreurSessionAbsente();
    if (s.expireLe - this.maintenant() < this.delais.marge) return (await this.rafraichir()).accessToken;
    return s.accessToken;
  }

  /** Refreshes the session; concurrent callers share one refresh. */
  rafraichir(): Promise<Session> {
    if (this.rafraichissement && this.rafraichissement.gen === this.gen) return this.rafraichissement.promesse;
    const promesse = this.faireRafraichir().finally(() => {
      if (this.rafraichissement?.promesse === promesse) this.rafraichissement = null;
    });
    this.rafraichissement = { gen: this.gen, promesse };
    return promesse;
  }

  private async faireRafraichir(): Promise<Session> {
    const s = this.session.value;
    if (!s) throw erreurSessionAbsente();
    const gen = this.gen;
    const r = await envoyer(this.transport, {
      methode: "POST",
      chemin: "auth/v1/token?grant_type=refresh_token",
      corps: { refresh_token: s.refreshToken },
    });
    if (estSucces(r.statut)) {
      const n = sessionDepuisReponse(r.corps, s.utilisateur, this.maintenant());
      if (!n) throw erreurIllisible(r.statut, r.corps);
      if (gen !== this.gen) {
        // The account was switched meanwhile: its rotated tokens still belong in its own entry.
        if (this.sessionsParCompte && !this.sortis.has(n.utilisateur.id) && cleSessionCompte(n.utilisateur.id))
          await this.garder(n);
        throw erreurBascule();
      }
      this.session.value = n;
      await this.garder(n);
      this.annoncer(n, "rafraichissement");
      return n;
    }
    // A refused refresh token ends the session; a busy or slow server does not.
    if (r.statut >= 400 && r.statut < 500 && r.statut !== 408 && r.statut !== 429) {
      if (gen !== this.gen) throw erreurBascule();
      await this.expirer();
      throw erreurSessionExpiree();
    }
    throw erreurAuth(r.corps, r.statut);
  }

  // ---- Requests -------------------------------------------------------------------------------

  /** A request with the public key only. */
  anonyme(r: Requete): Promise<Reponse> {
    return envoyer(this.transport, { ...r, jeton: null });
  }

  /**
   * A request with the user's token. A 401 (other than a second factor required) is retried once
   * with a fresher token; a second 401 ends the session.
   */
  async authentifie(r: Requete): Promise<Reponse> {
    const gen = this.gen;
    const jeton = await this.jetonValide();
    const premiere = await envoyer(this.transport, { ...r, jeton });
    if (premiere.statut !== 401 || premiere.texte.includes("insufficient_aal")) return premiere;
    if (gen !== this.gen) throw erreurBascule();
    const s = this.session.value;
    let autre: string;
    if (s && s.accessToken !== jeton && s.expireLe - this.maintenant() > this.delais.marge) autre = s.accessToken;
    else autre = (await this.rafraichir()).accessToken;
    if (gen !== this.gen) throw erreurBascule();
    const seconde = await envoyer(this.transport, { ...r, jeton: autre });
    if (seconde.statut === 401 && !seconde.texte.includes("insufficient_aal")) {
      if (gen !== this.gen) throw erreurBascule();
      await this.expirer();
      throw erreurSessionExpiree();
    }
    return seconde;
  }

  /** Calls an edge function; a failure raises the kind "fonction". */
  async fonction<T = Objet>(
    nom: string,
    corps: unknown = {},
    options: { delaiMs?: number; signal?: AbortSignal } = {},
  ): Promise<T> {
    const r = await this.authentifie({
      methode: "POST",
      chemin: `functions/v1/${nom}`,
      corps,
      delaiMs: options.delaiMs,
      signal: options.signal,
    });
    if (!estSucces(r.statut)) throw erreurFonction(r.corps, r.statut);
    return (r.corps ?? {}) as T;
  }

  /** Calls a database procedure; a failure raises the kind "base". */
  async rpc<T = unknown>(
    nom: string,
    args: Objet = {},
    options: { delaiMs?: number; signal?: AbortSignal } = {},
  ): Promise<T> {
    const r = await this.authentifie({
      methode: "POST",
      chemin: `rest/v1/rpc/${nom}`,
      corps: args,
      delaiMs: options.delaiMs,
      signal: options.signal,
    });
    if (!estSucces(r.statut)) throw erreurBase(r.corps, r.statut);
    return r.corps as T;
  }

  /** Sends a ticket attachment as the raw file body. */
  async piece(fichier: Blob, nom: string, ticket?: string): Promise<Objet> {
    let nomCode: string;
    try {
      nomCode = encodeURIComponent(nom);
    } catch {
      nomCode = "piece";
    }
    const entetes: Record<string, string> = { "x-kv-nom": nomCode };
    if (ticket) entetes["x-kv-ticket"] = ticket;
    const r = await this.authentifie({
      methode: "POST",
      chemin: "functions/v1/support/piece",
      brut: { donnees: fichier, type: fichier.type || "application/octet-stream" },
      entetes,
    });
    if (!estSucces(r.statut)) throw erreurFonction(r.corps, r.statut);
    return estObjet(r.corps) ? r.corps : {};
  }

  /**
   * The calendar providers the backend offers ("etat", public key only): the list, or null when
   * unknown (server error or no connection). Other failures: none.
   */
  async fournisseursAgenda(): Promise<string[] | null> {
    let r: Reponse;
    try {
      r = await this.anonyme({ methode: "GET", chemin: "functions/v1/etat" });
    } catch {
      return null;
    }
    if (r.statut >= 500) return null;
    if (!estSucces(r.statut) || !estObjet(r.corps)) return [];
    const liste = r.corps.agendaFournisseurs;
    if (Array.isArray(liste)) return liste.filter((f): f is string => typeof f === "string");
    return r.corps.agenda === true ? ["google"] : [];
  }
}
