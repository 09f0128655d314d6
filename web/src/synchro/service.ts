// The synchronisation service: one run at a time through the procedure `synchroniser`, batches
// within their limits, the answers applied through the store's remote changes, retries on their
// cadence, the status shown to the user. Everything outside (the backend, the file store, the
// state document, timers) comes in as dependencies so tests run it against the stand-in.
import { signal } from "@preact/signals";
import type { ModifDistante } from "../etat/distant";
import type { Changement } from "../etat/store";
import type { Enregistrement, Etat } from "../etat/types";
import { ecrivainSynchro, lireSynchro, type EcrivainEnOrdre } from "../donnees/documents";
import type { Magasin } from "../donnees/magasin";
import { construireLot, comptesLocaux, type Lot } from "./lot";
import {
  DELAIS_SYNCHRO,
  empreinte,
  etatSynchroVide,
  LIMITES,
  LOCALES,
  lireEtatSynchro,
  profilVide,
  type DelaisSynchro,
  type EtatSynchro,
} from "./modele";
import { accuser, lireReponse, recevoir, traiterRefus, type Effets } from "./reception";

export type EtatStatut = "inactive" | "attenteDecision" | "premierChargement" | "enCours" | "aJour" | "horsLigne" | "erreur";

export interface StatutSynchro {
  etat: EtatStatut;
  /** The last error's message, in French (shown through the dictionary). */
  message: string | null;
  /** Records received during a first load; null otherwise. */
  progression: number | null;
  /** ISO time of the last successful run. */
  derniereReussite: string | null;
  enAttente: number;
  /** What the local data holds, while the first-link decision is awaited. */
  decision: Record<string, number> | null;
  /** A deletion was refused: only the team's managers may delete. */
  suppressionReservee: boolean;
}

/** The account data (the procedure `mon_compte`), as far as synchronisation reads it. */
export interface CompteSynchro {
  id: string;
  organisation_id?: string | null;
  role_org?: string | null;
  equipe?: boolean;
  serveur_maintenant?: string;
  organisation?: { conservation_mois?: number | null } | null;
}

/** The state document as the service sees it. */
export interface DocumentSynchro {
  lire(): Etat;
  appliquer(modifs: ModifDistante[], entreprise?: Record<string, unknown>): void;
  vider(cols: string[], entreprise: boolean): void;
  surChangement(f: (e: Etat, c: Changement) => void): () => void;
}

/** A backend failure as the service reads it (the backend client's error). */
interface Echec {
  genre?: string;
  code?: string;
  texteFr?: string;
}

export interface DependancesSynchro {
  rpc(nom: string, args: Record<string, unknown>, options: { delaiMs?: number }): Promise<unknown>;
  /** Whether a session is open (a signed-out run does nothing). */
  connecte(): boolean;
  magasin: Magasin;
  document: DocumentSynchro;
  /** The difference server clock − local clock, for every time stamp the application writes. */
  definirDecalage(ms: number): void;
  /** The local clock, ms. */
  maintenant(): number;
  planifier(ms: number, f: () => void): () => void;
  aLeFocus(): boolean;
  /** Sets the local data aside into a space ("autre-compte", "autre-equipe", "repartir-de-zero"). */
  mettreDeCote(raison: string): Promise<void>;
  /** Reads the account data again (which starts the service again). */
  relireCompte(): Promise<void>;
  /** A call deleted past the retention: its recording goes too. */
  supprimerEnregistrement?(appel: Enregistrement): Promise<void>;
  /** The sales processes are loaded: their migrations may run. */
  processusCharges?(): void;
  /** Lets the page breathe during long work. */
  ceder?(): Promise<void>;
  delais?: Partial<DelaisSynchro>;
}

const VIDES = ["offres", "profilsClients", "objections", "contacts", "interactions", "appels", "frameworks"];
const MOIS_CONSERVATION = new Set([3, 6, 12]);

function echec(e: unknown): Echec {
  return e && typeof e === "object" ? (e as Echec) : {};
}

export class ServiceSynchro {
  readonly statut = signal<StatutSynchro>({
    etat: "inactive",
    message: null,
    progression: null,
    derniereReussite: null,
    enAttente: 0,
    decision: null,
    suppressionReservee: false,
  });
  /** The last refusals, for the details panel. */
  readonly refus = signal<EtatSynchro["refus"]>([]);

  private readonly delais: DelaisSynchro;
  private readonly ecrivain: EcrivainEnOrdre;
  private s: EtatSynchro | null = null;
  private lu = false;
  private compte: CompteSynchro | null = null;
  private actif = false;
  private gen = 0;
  private decalage = 0;
  private enCours: Promise<void> | null = null;
  private encore = false;
  private encoreForce = false;
  private limites = { enregistrements: LIMITES.enregistrements, appels: LIMITES.appels };
  private essaiReseau = 0;
  private file: Promise<unknown> = Promise.resolve();
  private ecoute: (() => void) | null = null;
  private minuteries = new Map<string, () => void>();
  private ecriture: Promise<void> | null = null;
  private sale = false;

  constructor(private readonly d: DependancesSynchro) {
    this.delais = { ...DELAIS_SYNCHRO, ...d.delais };
    this.ecrivain = ecrivainSynchro(d.magasin);
  }

  /** The bookkeeping (tests and the details panel read it). */
  get etatSynchro(): EtatSynchro | null {
    return this.s;
  }

  // ---- Life -----------------------------------------------------------------------------------

  /** On each refresh of the account data. Starts run one at a time, in order. */
  demarrer(compte: CompteSynchro): Promise<void> {
    return this.enFile(() => this.faireDemarrer(compte));
  }

  /** Stops everything; an answer still on its way is dropped. */
  arreter(): void {
    this.gen++;
    this.actif = false;
    this.ecoute?.();
    this.ecoute = null;
    for (const f of this.minuteries.values()) f();
    this.minuteries.clear();
    this.maj({ etat: "inactive", progression: null, decision: null });
  }

  /** Sign-out: one last run of at most a few seconds, then stop. */
  async deconnexion(): Promise<void> {
    if (this.actif) {
      let fin = () => {};
      await Promise.race([
        this.executer(true).catch(() => {}),
        new Promise<void>((ok) => (fin = this.d.planifier(this.delais.deconnexion, ok))),
      ]);
      fin();
    }
    this.arreter();
    this.compte = null;
  }

  /** The user's choice when local data exists before the first link to an account. */
  decider(choix: "garder" | "zero"): Promise<void> {
    return this.enFile(async () => {
      const compte = this.compte;
      if (!compte || this.statut.value.etat !== "attenteDecision") return;
      if (choix === "zero") {
        try {
          await this.d.mettreDeCote("repartir-de-zero");
        } catch (e) {
          this.maj({ etat: "erreur", message: echec(e).texteFr ?? String((e as Error)?.message ?? e) });
          return;
        }
        this.d.document.vider(VIDES, true);
      }
      this.s = etatSynchroVide(this.identite(compte));
      this.maj({ decision: null, etat: "premierChargement", progression: 0 });
      await this.sauver();
      this.allumer();
    });
  }

  /** Asks for a run: after the local-change delay, or at once. */
  demander(immediat = false): void {
    if (!this.actif) return;
    if (immediat) {
      void this.executer(false);
      return;
    }
    this.minuterie("demande", this.delais.apresChangement, () => void this.executer(false));
  }

  /** Runs now, even with nothing to send. */
  executerMaintenant(): Promise<void> {
    return this.executer(true);
  }

  /** A call in progress was saved: not sent until it ends or its last save is old. */
  marquerAppelEnCours(id: string): void {
    if (!this.s) return;
    this.s.pointsAppels[id] = this.iso();
    void this.sauver();
  }

  /** The call ended: it goes out shortly. */
  finAppel(id: string): void {
    if (!this.s) return;
    delete this.s.pointsAppels[id];
    void this.sauver();
    this.minuterie(`fin-${id}`, this.delais.finAppel, () => this.demander(true));
  }

  /** The run in progress, if any, ended. */
  async finExecution(): Promise<void> {
    while (this.enCours) await this.enCours;
  }

  /** Writes of "synchro.json" in progress, done (tests, quitting). */
  async attendreEcriture(): Promise<void> {
    while (this.ecriture) await this.ecriture;
  }

  // ---- Start ----------------------------------------------------------------------------------

  private async faireDemarrer(compte: CompteSynchro): Promise<void> {
    if (!this.lu) {
      this.s = lireEtatSynchro(await lireSynchro(this.d.magasin));
      this.lu = true;
      this.refus.value = this.s?.refus ?? [];
    }
    const org = compte.organisation_id ?? null;
    if (!org) {
      this.arreter();
      this.compte = compte;
      return;
    }
    const serveur = Date.parse(compte.serveur_maintenant ?? "");
    if (Number.isFinite(serveur)) {
      this.decalage = serveur - this.d.maintenant();
      this.d.definirDecalage(this.decalage);
    }
    const avant = this.compte;
    this.compte = compte;
    const identite = this.identite(compte);
    const s = this.s;
    if (avant && (avant.id !== compte.id || (avant.organisation_id ?? null) !== org)) {
      // Another account on a running service: nothing of the previous one's run may land.
      this.gen++;
      this.actif = false;
    }
    if (s && s.compteId && (s.compteId !== compte.id || s.organisationId !== org)) {
      try {
        await this.d.mettreDeCote(s.compteId !== compte.id ? "autre-compte" : "autre-equipe");
      } catch (e) {
        // The data stays where it is, unsent: better stopped than mixed into another account.
        this.arreter();
        this.maj({ etat: "erreur", message: echec(e).texteFr ?? String((e as Error)?.message ?? e) });
        return;
      }
      this.d.document.vider(VIDES, true);
      this.s = etatSynchroVide(identite);
    } else if (s && s.compteId) {
      if (identite.equipe && !s.equipe) delete s.depuis;
      else if (!identite.equipe && s.equipe) this.retirerAppelsDesAutres();
      Object.assign(s, identite);
    } else {
      const comptes = comptesLocaux(this.d.document.lire());
      if (Object.values(comptes).some((n) => n > 0)) {
        this.s = s ?? etatSynchroVide({ ...identite, compteId: null });
        this.actif = false;
        this.maj({ etat: "attenteDecision", decision: comptes, progression: null });
        return;
      }
      this.s = etatSynchroVide(identite);
    }
    await this.sauver();
    this.allumer();
  }

  private identite(c: CompteSynchro) {
    const roleOrg = c.role_org ?? null;
    return {
      compteId: c.id,
      organisationId: c.organisation_id ?? null,
      roleOrg,
      equipe: c.equipe ?? (roleOrg === "proprietaire" || roleOrg === "manager"),
    };
  }

  private retirerAppelsDesAutres(): void {
    const s = this.s!;
    const moi = s.compteId;
    const autres = new Set(s.autres);
    const ids = this.d.document
      .lire()
      .appels.filter((a) => autres.has(a.id) || (typeof a.compteId === "string" && a.compteId && a.compteId !== moi))
      .map((a) => a.id);
    if (ids.length) this.d.document.appliquer([{ col: "appels", retirer: ids }]);
    for (const id of ids) delete s.connus.appels?.[id];
    s.autres = [];
  }

  private allumer(): void {
    this.actif = true;
    this.maj({ decision: null });
    this.ecoute ??= this.d.document.surChangement((e, c) => this.changementLocal(e, c));
    this.planifierPeriodique();
    this.conserver();
    void this.executer(true);
  }

  // ---- Local changes --------------------------------------------------------------------------

  private changementLocal(e: Etat, c: Changement): void {
    if (c.origine === "distant" || !this.actif || !this.s) return;
    const s = this.s;
    if (c.type === "suppression" && c.col) {
      const col = Object.entries(LOCALES).find(([, l]) => l === c.col)?.[0];
      if (col && c.id) (s.suppressions[col] ??= {})[c.id] ??= this.iso();
    }
    if ((c.type === "entreprise" || c.type === "remplacement") && !profilVide(e.entreprise)) {
      const emp = empreinte(e.entreprise);
      if (emp !== s.entrepriseSynchro?.empreinte) {
        if (s.entrepriseLocale) s.entrepriseLocale.empreinte = emp;
        else s.entrepriseLocale = { empreinte: emp, majLe: this.iso(), creeLe: s.entrepriseSynchro?.creeLe || this.iso() };
      }
    }
    void this.sauver();
    this.demander();
  }

  // ---- Runs -----------------------------------------------------------------------------------

  private executer(force: boolean): Promise<void> {
    if (this.enCours) {
      this.encore = true;
      this.encoreForce ||= force;
      return this.enCours;
    }
    const p = (async () => {
      let f = force;
      do {
        this.encore = false;
        await this.uneExecution(f);
        f = this.encoreForce;
        this.encoreForce = false;
      } while (this.encore && this.actif);
    })();
    this.enCours = p.finally(() => {
      this.enCours = null;
    });
    return this.enCours;
  }

  private peutTourner(): boolean {
    return this.actif && !!this.s && !!this.compte?.organisation_id && this.d.connecte();
  }

  private contexte() {
    const ms = this.d.maintenant() + this.decalage;
    return {
      compteId: this.compte!.id,
      maintenant: new Date(ms).toISOString(),
      maintenantMs: ms,
      limiteEnregistrements: this.limites.enregistrements,
      limiteAppels: this.limites.appels,
      delaiAppelEnCours: this.delais.appelEnCours,
      ceder: this.d.ceder,
    };
  }

  private async construire(): Promise<Lot> {
    const s = this.s!;
    const e = this.d.document.lire();
    // A document emptied behind our back (a fresh install, a lost file) must not delete the
    // account's data: a new start instead.
    const connus = Object.values(s.connus).reduce((n, t) => n + Object.keys(t).length, 0);
    const vide = VIDES.every((c) => !Array.isArray(e[c]) || (e[c] as unknown[]).length === 0);
    if (connus >= 5 && vide && !e.reglages.onboarde) {
      this.s = etatSynchroVide(this.identite(this.compte!));
      return construireLot(e, this.s, { ...this.contexte(), limiteEnregistrements: 0, limiteAppels: 0 });
    }
    const lot = await construireLot(e, s, this.contexte());
    if (lot.estampilles.length) this.d.document.appliquer(lot.estampilles);
    return lot;
  }

  private aRecharger(): string[] {
    const s = this.s!;
    const r = new Set(s.aRecharger);
    if (!s.frameworksCharges) r.add("frameworks");
    if (!s.offresChargees) r.add("offres");
    return [...r].sort();
  }

  private async uneExecution(force: boolean): Promise<void> {
    for (;;) {
      if (!this.peutTourner()) return;
      const gen = this.gen;
      let lot: Lot | null = null;
      try {
        await this.tours(force, gen, (l) => (lot = l));
        return;
      } catch (e) {
        if (gen !== this.gen) return;
        const x = echec(e);
        const l = lot as Lot | null;
        if (x.genre === "base" && (x.code === "22023" || x.code === "57014") && l && l.nombre > 1) {
          // The server could not take this batch: half as many, at once.
          this.limites.enregistrements = Math.max(1, Math.floor(Math.min(this.limites.enregistrements, l.nombre) / 2));
          if (l.appels > 0) this.limites.appels = Math.max(1, Math.floor(Math.min(this.limites.appels, l.appels) / 2));
          force = true;
          continue;
        }
        // Nothing was acknowledged: all of it still waits.
        if (l) this.maj({ enAttente: l.nombre + l.enAttente });
        this.echouer(x);
        return;
      }
    }
  }

  private async tours(force: boolean, gen: number, suivre: (l: Lot) => void): Promise<void> {
    const s = this.s!;
    const premier = s.depuis === undefined;
    let lot = await this.construire();
    suivre(lot);
    if (gen !== this.gen) return;
    if (!force && !premier && lot.nombre === 0 && !this.s!.aRecharger.length) {
      // Another run already sent what this one was asked for.
      const etat = this.statut.value.etat === "enCours" && lot.enAttente === 0 ? "aJour" : this.statut.value.etat;
      this.maj({ enAttente: lot.enAttente, etat });
      return;
    }
    this.annuler("reprise");
    this.maj({ etat: premier ? "premierChargement" : "enCours", progression: premier ? 0 : null, message: null });
    let tours = 0;
    let pages = 0;
    let recus = 0;
    let nouvellePage = false;
    for (;;) {
      const recharger = nouvellePage ? [] : this.aRecharger();
      const brut = await this.d.rpc(
        "synchroniser",
        {
          p_depuis: this.s!.depuis ?? null,
          p_changements: lot.changements,
          p_options: {
            equipe: this.s!.equipe,
            limite: LIMITES.page,
            limite_appels: LIMITES.appels,
            offres: true,
            ...(recharger.length ? { recharger } : {}),
          },
        },
        { delaiMs: this.delais.procedure },
      );
      if (gen !== this.gen) return;
      const rep = lireReponse(brut);
      if (!rep)
        throw {
          genre: "illisible",
          code: "reponse_illisible",
          texteFr: "Une erreur est survenue. Réessayez dans un instant.",
        };
      recus += this.appliquerReponse(rep, lot, recharger);
      if (premier) this.maj({ progression: recus });
      await this.sauver();
      if (!rep.complet && pages < LIMITES.pagesIncompletes) {
        pages++;
        nouvellePage = true;
      } else {
        tours++;
        pages = 0;
        nouvellePage = false;
      }
      lot = await this.construire();
      suivre(lot);
      if (gen !== this.gen) return;
      if (nouvellePage) continue;
      if (tours >= LIMITES.tours || (lot.nombre === 0 && !this.s!.aRecharger.length)) break;
    }
    // Success.
    this.limites = { enregistrements: LIMITES.enregistrements, appels: LIMITES.appels };
    this.essaiReseau = 0;
    const enAttente = lot.nombre + lot.enAttente;
    this.maj({
      etat: enAttente ? "enCours" : "aJour",
      progression: null,
      message: null,
      derniereReussite: this.iso(),
      enAttente,
    });
    // Something still waits: another run, rather than claiming to be up to date.
    if (enAttente) this.demander();
    if (this.s!.frameworksCharges) this.d.processusCharges?.();
    this.planifierPeriodique();
  }

  private appliquerReponse(rep: ReturnType<typeof lireReponse> & object, lot: Lot, recharger: string[]): number {
    const s = this.s!;
    const maintenant = this.iso();
    accuser(s, lot, maintenant);
    const e = this.d.document.lire();
    const effets: Effets = { modifs: [], appelsPurges: [], recus: 0, suppressionReservee: false };
    traiterRefus(e, s, rep, maintenant, effets);
    const recharges = new Set(recharger);
    recevoir(e, s, rep, lot, recharges, this.compte!.id, effets);
    for (const c of recharger) {
      if (c === "frameworks") s.frameworksCharges = true;
      if (c === "offres") s.offresChargees = true;
      s.aRecharger = s.aRecharger.filter((x) => x !== c);
    }
    s.depuis = rep.prochain_depuis;
    if (effets.modifs.length || effets.entreprise) this.d.document.appliquer(effets.modifs, effets.entreprise);
    for (const a of effets.appelsPurges) void this.d.supprimerEnregistrement?.(a).catch(() => {});
    if (rep.refuses.length) this.refus.value = [...s.refus];
    if (effets.suppressionReservee) this.maj({ suppressionReservee: true });
    return effets.recus;
  }

  private echouer(x: Echec): void {
    const message = x.texteFr || "Une erreur est survenue. Réessayez dans un instant.";
    if (x.genre === "reseau") {
      const pas = this.delais.reseau[Math.min(this.essaiReseau, this.delais.reseau.length - 1)];
      this.essaiReseau++;
      this.maj({ etat: "horsLigne", message, progression: null });
      this.minuterie("reprise", pas, () => void this.executer(true));
    } else if (x.genre === "session" || x.genre === "annule") {
      this.maj({ etat: "inactive", message: x.genre === "session" ? message : null, progression: null });
    } else {
      this.maj({ etat: "erreur", message, progression: null });
      if (x.genre === "base" && x.code === "42501") void this.d.relireCompte().catch(() => {});
      else this.minuterie("reprise", this.delais.autreEchec, () => void this.executer(true));
    }
  }

  // ---- Retention ------------------------------------------------------------------------------

  private conserver(): void {
    this.minuterie("conservation", this.delais.conservation, () => this.conserver());
    const mois = Number(this.compte?.organisation?.conservation_mois);
    if (!MOIS_CONSERVATION.has(mois) || !this.s) return;
    const s = this.s;
    const limite = new Date(this.d.maintenant() + this.decalage);
    limite.setUTCMonth(limite.getUTCMonth() - mois);
    const purges = this.d.document.lire().appels.filter((a) => {
      if (s.pointsAppels[a.id]) return false;
      const t = Date.parse(String(a.debut ?? a.creeLe ?? ""));
      return Number.isFinite(t) && t < limite.getTime();
    });
    if (!purges.length) return;
    // The server applies the same retention: nothing to tell it.
    for (const a of purges) {
      delete s.connus.appels?.[a.id];
      delete s.suppressions.appels?.[a.id];
    }
    this.d.document.appliquer([{ col: "appels", retirer: purges.map((a) => a.id) }]);
    for (const a of purges) void this.d.supprimerEnregistrement?.(a).catch(() => {});
    void this.sauver();
  }

  // ---- Utilities ------------------------------------------------------------------------------

  private planifierPeriodique(): void {
    this.minuterie("periodique", this.delais.periodique, () => {
      this.planifierPeriodique();
      // With the window in front, a run also fetches what other computers changed.
      if (this.d.aLeFocus()) void this.executer(true);
      else if (this.statut.value.enAttente > 0) void this.executer(false);
    });
  }

  private minuterie(nom: string, ms: number, f: () => void): void {
    this.annuler(nom);
    const arret = this.d.planifier(ms, () => {
      this.minuteries.delete(nom);
      f();
    });
    this.minuteries.set(nom, arret);
  }

  private annuler(nom: string): void {
    this.minuteries.get(nom)?.();
    this.minuteries.delete(nom);
  }

  private iso(): string {
    return new Date(this.d.maintenant() + this.decalage).toISOString();
  }

  private maj(p: Partial<StatutSynchro>): void {
    this.statut.value = { ...this.statut.value, ...p };
  }

  private enFile<T>(f: () => Promise<T>): Promise<T> {
    const p = this.file.then(f, f);
    this.file = p.catch(() => {});
    return p;
  }

  /** Writes "synchro.json", the writes one after the other, the latest state each time. */
  private sauver(): Promise<void> {
    this.sale = true;
    if (!this.ecriture) {
      this.ecriture = (async () => {
        while (this.sale && this.s) {
          this.sale = false;
          try {
            await this.ecrivain.ecrire(JSON.stringify(this.s));
          } catch {
            // Written again with the next change; the data itself is in the state document.
          }
        }
      })().finally(() => {
        this.ecriture = null;
      });
    }
    return this.ecriture;
  }
}
