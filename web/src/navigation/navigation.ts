// The current location of the main window, its back history (not the browser's), and the page
// address's fragment that mirrors it.
import { batch, computed, signal, type ReadonlySignal } from "@preact/signals";
import {
  ECRAN_PAR_DEFAUT,
  emplacement,
  fragment,
  lireFragment,
  memeEmplacement,
  resoudreAlias,
  sectionSurlignee,
  type Ecran,
  type Emplacement,
  type IdSection,
} from "./ecrans";
import { CIBLES_RACCOURCIS } from "./sections";

export const HISTORIQUE_MAX = 50;

/** The page address as navigation needs it; the page's own by default. */
export interface AdressePage {
  /** The fragment with its "#", or "" when there is none. */
  lire(): string;
  /** Writes the fragment without adding a browser history entry. */
  ecrire(fragment: string): void;
  effacer(): void;
  /** Calls `rappel` when the fragment is changed from outside; returns the unsubscribe. */
  ecouter(rappel: () => void): () => void;
}

export function adresseFenetre(w: Window = window): AdressePage {
  const sansFragment = () => w.location.href.split("#")[0];
  return {
    lire: () => w.location.hash,
    // replaceState fires no hashchange, so writing our own fragment never reads it back.
    ecrire: (f) => w.history.replaceState(w.history.state, "", sansFragment() + f),
    effacer: () => w.history.replaceState(w.history.state, "", sansFragment()),
    ecouter: (rappel) => {
      w.addEventListener("hashchange", rappel);
      return () => w.removeEventListener("hashchange", rappel);
    },
  };
}

export type CrochetAnalyse = (idAppel: string) => void;

export interface Navigation {
  ecranCourant: ReadonlySignal<Ecran>;
  idCourant: ReadonlySignal<string | null>;
  peutRevenir: ReadonlySignal<boolean>;
  sectionCourante: ReadonlySignal<IdSection | null>;
  /** Navigates and keeps the previous location for `retour`. */
  aller(ecran: Ecran, id?: string | null): void;
  /** Navigates without touching the history. */
  remplacer(ecran: Ecran, id?: string | null): void;
  retour(): void;
  /** Empties the history, shows `ecran` with no id and removes the fragment. */
  reinitialiser(ecran?: Ecran): void;
  /** The call-analysis view's hook; returns its removal. */
  enregistrerAnalyse(crochet: CrochetAnalyse): () => void;
  /** Set by the state's owner: whether an address from outside may start an analysis for this id. */
  definirAppelConnu(predicat: (idAppel: string) => boolean): void;
  /** Reads the initial location from the page address and follows its changes; returns the stop. */
  demarrer(): () => void;
  /** Ctrl+1 to Ctrl+8 on key down in the main window; during a call 1 to 3 belong to live help. */
  gererRaccourci(e: KeyboardEvent, appelEnCours: boolean): void;
}

export function creerNavigation(adresse: AdressePage = adresseFenetre()): Navigation {
  const ecranCourant = signal<Ecran>(ECRAN_PAR_DEFAUT);
  const idCourant = signal<string | null>(null);
  const historique = signal<readonly Emplacement[]>([]);
  let crochet: CrochetAnalyse | null = null;
  // Until the state's owner says otherwise, no id from outside is a known call.
  let appelConnu: (idAppel: string) => boolean = () => false;

  const courant = (): Emplacement => ({ ecran: ecranCourant.value, id: idCourant.value });

  function montrer(e: Emplacement): void {
    batch(() => {
      ecranCourant.value = e.ecran;
      idCourant.value = e.id;
    });
    adresse.ecrire(fragment(e));
  }

  function analyser(e: Emplacement): void {
    if (e.ecran === "analyse" && e.id !== null) crochet?.(e.id);
  }

  function aller(ecran: Ecran, id?: string | null): void {
    const demande = emplacement(ecran, id);
    analyser(demande);
    const cible = resoudreAlias(demande);
    const avant = courant();
    if (memeEmplacement(cible, avant)) return;
    const pile = [...historique.value, avant];
    batch(() => {
      historique.value = pile.length > HISTORIQUE_MAX ? pile.slice(pile.length - HISTORIQUE_MAX) : pile;
      montrer(cible);
    });
  }

  function remplacer(ecran: Ecran, id?: string | null): void {
    const demande = emplacement(ecran, id);
    analyser(demande);
    montrer(resoudreAlias(demande));
  }

  function retour(): void {
    const pile = historique.value;
    const precedent = pile.at(-1) ?? emplacement(ECRAN_PAR_DEFAUT);
    batch(() => {
      historique.value = pile.slice(0, -1);
      montrer(precedent);
    });
  }

  function reinitialiser(ecran: Ecran = ECRAN_PAR_DEFAUT): void {
    const cible = resoudreAlias(emplacement(ecran));
    batch(() => {
      historique.value = [];
      ecranCourant.value = cible.ecran;
      idCourant.value = cible.id;
    });
    adresse.effacer();
  }

  // The address is outside input: an id it names starts an analysis only for a known call.
  function lireAdresse(): void {
    const brut = adresse.lire();
    const lu = lireFragment(brut);
    if (lu.ecran === "analyse" && lu.id !== null && appelConnu(lu.id)) crochet?.(lu.id);
    const cible = resoudreAlias(lu);
    batch(() => {
      ecranCourant.value = cible.ecran;
      idCourant.value = cible.id;
    });
    if (brut !== fragment(cible)) adresse.ecrire(fragment(cible));
  }

  function gererRaccourci(e: KeyboardEvent, appelEnCours: boolean): void {
    if (e.defaultPrevented || !(e.ctrlKey || e.metaKey) || e.altKey || e.shiftKey) return;
    const chiffre = /^Digit[1-8]$/.test(e.code) ? Number(e.code.slice(5)) : /^[1-8]$/.test(e.key) ? Number(e.key) : 0;
    if (chiffre === 0 || (appelEnCours && chiffre <= 3)) return;
    e.preventDefault();
    aller(CIBLES_RACCOURCIS[chiffre - 1]);
  }

  return {
    ecranCourant,
    idCourant,
    peutRevenir: computed(() => historique.value.length > 0),
    sectionCourante: computed(() => sectionSurlignee(courant())),
    aller,
    remplacer,
    retour,
    reinitialiser,
    enregistrerAnalyse(f) {
      crochet = f;
      return () => {
        if (crochet === f) crochet = null;
      };
    },
    definirAppelConnu(predicat) {
      appelConnu = predicat;
    },
    demarrer() {
      lireAdresse();
      return adresse.ecouter(lireAdresse);
    },
    gererRaccourci,
  };
}
