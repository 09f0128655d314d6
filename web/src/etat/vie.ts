// The state document's life: which space is open (an account's, the user's local one, or the
// demonstration's), reading its "etat.json", saving every change, keeping the Engine's mirror and
// catalogue current, and moving between spaces when the user signs in or out.
//
// One rule holds it together: the pending save of a space is written and its saver stopped before
// the host's active space changes, so a document only ever lands in the space it was read from.
import { effect, signal } from "@preact/signals";
import { backend, demarrerBackend } from "../backend";
import { chargerEtat } from "../donnees/chargement";
import { magasinHote, texteErreur, type Magasin } from "../donnees/magasin";
import { SauvegardeEtat } from "../donnees/sauvegarde";
import { GestionEspaces } from "../espaces/gestion";
import { fsHote, joindre, type FsEspaces } from "../espaces/fs";
import { invoke } from "../hote";
import { langue, type Langue } from "../i18n";
import { donnees, initialiserMoteur, json, pousserEtat } from "../moteur";
import { reinitialiser } from "../navigation";
import { catalogue } from "./catalogue";
import { demarreEnDemo, DOSSIER_DEMO, ecrireChoixDemo, lireChoixDemo } from "./demo";
import { miroir, normaliserEtat } from "./normalisation";
import {
  ajouter,
  alerteEtat,
  espace,
  etat,
  etatVide,
  maj,
  remplacerEtat,
  statutEtat,
  supprimer,
  surChangement,
} from "./store";
import { TEXTES_VIE } from "./textes";
import type { Etat } from "./types";

/** What the state's life needs of a session. */
export interface SessionVie {
  utilisateur: { id: string; email: string };
}

export type RaisonSessionVie = "connexion" | "rafraichissement" | "utilisateur" | "expiration" | "deconnexion" | "bascule";

export interface BackendVie {
  configure(): boolean;
  /** Starts the backend client: restores the stored session of this account (or the last one). */
  demarrer(idCompte: string | null): Promise<SessionVie | null>;
  session(): SessionVie | null;
  surSession(f: (s: SessionVie | null, raison: RaisonSessionVie) => void): () => void;
}

export interface MoteurVie {
  /** Sets the Engine's language and returns its catalogue in that language. */
  catalogue(l: Langue): Promise<Record<string, unknown>>;
  pousser(e: Etat): Promise<void>;
  etatDemo(): Promise<Record<string, unknown>>;
}

export interface DependancesVie {
  magasin: Magasin;
  fs: FsEspaces;
  backend: BackendVie;
  moteur: MoteurVie;
  reinitialiserNavigation: () => void;
  /** Flushes the save when the page goes away; returns the removal. */
  surDepart: (f: () => void) => () => void;
  delaiSauvegardeMs: number;
  maintenant: () => Date;
}

type Cible = { mode: "demo" } | { mode: "local" } | { mode: "compte"; compte: SessionVie["utilisateur"] };

type Alerte = { cle: keyof typeof TEXTES_VIE; detail?: string } | { texte: string; sauvegarde: true };

/** The sign-in screen is due: a backend is configured, nobody is signed in, and this is not the demonstration. */
export const besoinConnexion = signal(false);

const alerte = signal<Alerte | null>(null);
effect(() => {
  const a = alerte.value;
  const l = langue.value;
  if (!a) alerteEtat.value = null;
  else if ("texte" in a) alerteEtat.value = a.texte;
  else alerteEtat.value = TEXTES_VIE[a.cle][l].replace("{0}", a.detail ?? "");
});

/** The user dismissed the state's message. */
export function fermerAlerteEtat(): void {
  alerte.value = null;
}

class VieEtat {
  private readonly gestion: GestionEspaces;
  private gestionLue = false;
  private sauvegarde: SauvegardeEtat | null = null;
  private arrets: (() => void)[] = [];
  private arretsEspace: (() => void)[] = [];
  private file: Promise<unknown> = Promise.resolve();
  private pousse: Etat | null = null;
  private poussee: Promise<void> | null = null;
  private langueCatalogue: Langue | null = null;
  private demandeCatalogue = 0;
  /** The host's active space folder as this module last set it. */
  dossier: string | null = null;

  constructor(private readonly d: DependancesVie) {
    this.gestion = new GestionEspaces(d.fs, d.maintenant);
  }

  demarrer(options: { demo: boolean }): Promise<void> {
    return this.enFile(async () => {
      statutEtat.value = "chargement";
      try {
        await this.majCatalogue(langue.value);
        const configure = this.d.backend.configure();
        if (configure) await this.lireRegistre();
        const session = await this.d.backend.demarrer(this.gestion.actif?.id ?? null);
        const choix = await lireChoixDemo(this.d.fs);
        const demo = demarreEnDemo({ option: options.demo, backend: configure, session: !!session, choix });
        await this.ouvrir(
          demo ? { mode: "demo" } : session ? { mode: "compte", compte: session.utilisateur } : { mode: "local" },
        );
      } catch (e) {
        this.echec(e);
      }
      // Heard only now: the restored session's announcement is not a sign-in.
      this.arrets.push(this.d.backend.surSession((s, r) => void this.enFile(() => this.surSession(s, r))));
      this.arrets.push(
        effect(() => {
          const l = langue.value;
          if (l !== this.langueCatalogue) void this.majCatalogue(l);
        }),
      );
      this.arrets.push(this.d.surDepart(() => void this.viderSauvegarde()));
      this.majBesoinConnexion();
    });
  }

  arreter(): void {
    for (const f of [...this.arrets, ...this.arretsEspace]) f();
    this.arrets = [];
    this.arretsEspace = [];
    this.sauvegarde?.desactiver();
  }

  continuerSansCompte(): Promise<void> {
    return this.enFile(async () => {
      if (espace.value.mode === "demo") return;
      await this.changer(async () => {
        await ecrireChoixDemo(this.d.fs, true);
        await this.ouvrir({ mode: "demo" });
      });
    });
  }

  quitterDemo(): Promise<void> {
    return this.enFile(async () => {
      if (espace.value.mode !== "demo") return;
      await this.changer(async () => {
        await ecrireChoixDemo(this.d.fs, false);
        const s = this.d.backend.session();
        await this.ouvrir(s ? { mode: "compte", compte: s.utilisateur } : { mode: "local" });
      });
    });
  }

  viderSauvegarde(): Promise<void> {
    return this.sauvegarde ? this.sauvegarde.vider() : Promise.resolve();
  }

  /** Pushes the state into the Engine's mirror unless the state in force is already there. */
  async assurerMiroir(): Promise<void> {
    while (this.pousse !== etat.value) {
      if (this.poussee) {
        await this.poussee.catch(() => {});
        continue;
      }
      const e = etat.value;
      const p = this.d.moteur.pousser(miroir(e)).then(() => {
        this.pousse = e;
      });
      this.poussee = p;
      try {
        await p;
      } finally {
        this.poussee = null;
      }
    }
  }

  private enFile<T>(f: () => Promise<T>): Promise<T> {
    const p = this.file.then(f, f);
    this.file = p.catch(() => {});
    return p;
  }

  private async changer(f: () => Promise<void>): Promise<void> {
    try {
      await f();
    } catch (e) {
      this.echec(e);
    }
    this.d.reinitialiserNavigation();
    this.majBesoinConnexion();
  }

  private async surSession(s: SessionVie | null, raison: RaisonSessionVie): Promise<void> {
    const e = espace.value;
    if (s && (raison === "connexion" || raison === "bascule")) {
      if (e.mode === "compte" && e.compteId === s.utilisateur.id) return this.majBesoinConnexion();
      await this.changer(async () => {
        if (e.mode === "demo") await ecrireChoixDemo(this.d.fs, false);
        await this.ouvrir({ mode: "compte", compte: s.utilisateur });
      });
    } else if (!s && (raison === "deconnexion" || raison === "bascule") && e.mode === "compte") {
      await this.changer(async () => {
        await this.marquerDeconnecte(e.compteId);
        await this.ouvrir({ mode: "local" });
      });
    } else {
      // An expired session keeps its space open: signing in again to the same account goes on there.
      this.majBesoinConnexion();
    }
  }

  /** Stops saving the open space, once its last change is written. */
  private async detacher(): Promise<void> {
    const s = this.sauvegarde;
    this.sauvegarde = null;
    for (const f of this.arretsEspace) f();
    this.arretsEspace = [];
    if (s) {
      await s.vider();
      s.desactiver();
    }
  }

  private async lireRegistre(): Promise<void> {
    if (this.gestionLue) return;
    await this.gestion.demarrer();
    this.gestionLue = true;
  }

  private async ouvrir(c: Cible): Promise<void> {
    statutEtat.value = "chargement";
    await this.detacher();
    alerte.value = null;
    let dossier: string;
    let avertissement: string | null = null;
    let libelle: string | null = null;
    if (c.mode === "compte") {
      await this.lireRegistre();
      const o = await this.gestion.ouvrirCompte({ id: c.compte.id, email: c.compte.email });
      dossier = o.dossier;
      avertissement = o.avertissement;
      const entree = this.gestion.actif;
      libelle = entree?.nomEspace || entree?.nomCompte || c.compte.email || null;
    } else {
      dossier = c.mode === "demo" ? DOSSIER_DEMO : "";
      await this.d.fs.activer(dossier);
    }
    this.dossier = dossier;
    let donne: Etat | undefined;
    if (c.mode === "demo") {
      try {
        donne = normaliserEtat(await this.d.moteur.etatDemo());
      } catch (e) {
        console.error(e);
      }
    }
    const magasin = this.magasinObserve();
    const r = await chargerEtat(magasin.m, normaliserEtat, etatVide, donne);
    remplacerEtat(r.etat);
    espace.value = {
      mode: c.mode,
      compteId: c.mode === "compte" ? c.compte.id : null,
      libelle,
    };
    const s = new SauvegardeEtat(this.d.magasin, () => etat.value, { delaiMs: this.d.delaiSauvegardeMs });
    if (!r.sauvegardePermise) {
      s.desactiver();
      alerte.value = { cle: "nonMisDeCote", detail: r.erreur ?? "" };
    } else if (r.misDeCote) {
      const nom = await this.nomMisDeCote(dossier, magasin.fenetre);
      alerte.value = nom ? { cle: "misDeCoteNom", detail: nom } : { cle: "misDeCote" };
    } else if (avertissement) {
      alerte.value = { texte: avertissement, sauvegarde: true };
    }
    this.sauvegarde = s;
    this.arretsEspace.push(surChangement(() => s.marquer()));
    this.arretsEspace.push(
      s.erreur.subscribe((m) => {
        if (m) alerte.value = { texte: m, sauvegarde: true };
        else if (alerte.value && "sauvegarde" in alerte.value) alerte.value = null;
      }),
    );
    if (r.aSauver) {
      s.marquer();
      await s.vider();
    }
    // The screens need only the page's state: they show it while the Engine's mirror is pushed
    // (every Engine computation awaits that push through assurerMiroir).
    statutEtat.value = "pret";
    try {
      await this.assurerMiroir();
    } catch (e) {
      // The next Engine computation pushes again.
      console.error(e);
    }
  }

  /** The file store, noting when a document is set aside (its new name holds the second). */
  private magasinObserve(): { m: Magasin; fenetre: { avant: number; apres: number } | null } {
    const o: { m: Magasin; fenetre: { avant: number; apres: number } | null } = { m: this.d.magasin, fenetre: null };
    const base = this.d.magasin;
    const secondes = () => Math.max(0, Math.floor(this.d.maintenant().getTime() / 1000));
    o.m = {
      lire: (nom) => base.lire(nom),
      ecrire: (nom, contenu) => base.ecrire(nom, contenu),
      mettreDeCote: async (nom) => {
        const avant = secondes();
        await base.mettreDeCote(nom);
        o.fenetre = { avant, apres: secondes() };
      },
    };
    return o;
  }

  /**
   * The set-aside file's name: certain when the clock did not tick during the set-aside, else found
   * among the candidates when the space's folder can be looked into.
   */
  private async nomMisDeCote(dossier: string, f: { avant: number; apres: number } | null): Promise<string | null> {
    if (!f) return null;
    const nom = (s: number) => `etat-illisible-${s}.json`;
    if (f.avant === f.apres) return nom(f.avant);
    if (dossier === "" || dossier === ".") return null;
    for (let s = f.apres; s >= f.avant; s--) {
      try {
        if ((await this.d.fs.infos("donnees", joindre(dossier, nom(s)))).existe) return nom(s);
      } catch {
        return null;
      }
    }
    return null;
  }

  private async marquerDeconnecte(id: string | null): Promise<void> {
    const entree = this.gestion.registre.espaces.find((x) => x.id === id);
    if (!entree) return;
    entree.deconnecte = true;
    try {
      await this.gestion.ecrire();
    } catch (e) {
      console.error(e);
    }
  }

  private async majCatalogue(l: Langue): Promise<void> {
    const n = ++this.demandeCatalogue;
    try {
      const c = await this.d.moteur.catalogue(l);
      if (n !== this.demandeCatalogue) return;
      catalogue.value = c;
      this.langueCatalogue = l;
    } catch (e) {
      console.error(e);
    }
  }

  private echec(e: unknown): void {
    // Nothing is saved into a space that may not be the one the state came from.
    this.sauvegarde?.desactiver();
    alerte.value = { cle: "demarrage", detail: texteErreur(e) };
    statutEtat.value = "pret";
  }

  private majBesoinConnexion(): void {
    besoinConnexion.value =
      statutEtat.value === "pret" && this.d.backend.configure() && !this.d.backend.session() && espace.value.mode !== "demo";
  }
}

function dependancesReelles(): DependancesVie {
  const c = backend();
  return {
    magasin: magasinHote,
    fs: fsHote,
    backend: {
      configure: () => c.configure(),
      demarrer: async (id) => {
        await demarrerBackend(id);
        return c.session.value;
      },
      session: () => c.session.value,
      surSession: (f) => c.surSession(f),
    },
    moteur: {
      catalogue: async (l) => {
        await initialiserMoteur(l);
        return donnees();
      },
      pousser: (e) => pousserEtat(e),
      etatDemo: () => json("etatDemo"),
    },
    reinitialiserNavigation: () => reinitialiser(),
    surDepart: (f) => {
      window.addEventListener("pagehide", f);
      window.addEventListener("beforeunload", f);
      return () => {
        window.removeEventListener("pagehide", f);
        window.removeEventListener("beforeunload", f);
      };
    },
    delaiSauvegardeMs: 500,
    maintenant: () => new Date(),
  };
}

let vie: VieEtat | null = null;

/**
 * Opens the state at start: the active space settled (the demonstration's, the restored session's
 * account, or the local one), its document read, pushed to the Engine, the catalogue fetched.
 * Tests pass their own dependencies.
 */
export function demarrerEtat(options: { demo: boolean }, dependances: Partial<DependancesVie> = {}): Promise<void> {
  vie?.arreter();
  vie = new VieEtat({ ...dependancesReelles(), ...dependances });
  return vie.demarrer(options);
}

/** Stops listening (tests, and a page about to render another state). */
export function arreterEtat(): void {
  vie?.arreter();
  vie = null;
}

/** Before an Engine computation that reads the state: the mirror holds the state in force. */
export function assurerMiroir(): Promise<void> {
  return vie ? vie.assurerMiroir() : Promise.resolve();
}

/** Writes the pending change now (quitting, closing the window). */
export function viderSauvegarde(): Promise<void> {
  return vie ? vie.viderSauvegarde() : Promise.resolve();
}

/** The sign-in screen's way into the demonstration, in its own space. */
export function continuerSansCompte(): Promise<void> {
  return vie ? vie.continuerSansCompte() : Promise.resolve();
}

/** Leaves the demonstration: to the sign-in screen with a backend, else to the user's own local space. */
export function quitterDemo(): Promise<void> {
  return vie ? vie.quitterDemo() : Promise.resolve();
}

/**
 * The main window's start: the launch options read from the host, then the state's life. Builds
 * made for tests expose the store to the WebDriver tests as `window.__kvEtat`.
 */
export async function demarrerApplication(): Promise<void> {
  let demo = false;
  try {
    demo = (await invoke("lancement_options")).demo === true;
  } catch {
    // Without the host's options the ordinary start applies.
  }
  if (window.__KV_HOTE?.automatisation) {
    (window as unknown as { __kvEtat: unknown }).__kvEtat = {
      etat: () => etat.value,
      statut: () => statutEtat.value,
      espace: () => espace.value,
      dossier: () => vie?.dossier ?? null,
      alerte: () => alerteEtat.value,
      besoinConnexion: () => besoinConnexion.value,
      ajouter,
      maj,
      supprimer,
      quitterDemo,
      continuerSansCompte,
      viderSauvegarde,
    };
  }
  await demarrerEtat({ demo });
}
