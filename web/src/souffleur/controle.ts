// The main window's side of the prompter: open, hide, close, the discreet setting, and the actions
// the prompter sends back (accepted only from the prompter window itself).
import { effect, untracked } from "@preact/signals";
import { ecouter, emettreVers, invoke } from "../hote";
import { ecouterDepuis, fenetre } from "../fenetres";
import { traiterActionSouffleur } from "./actions";
import { construireEtatSouffleur } from "./construction";
import type { ActionsSouffleur, EntreeSouffleur } from "./contrat";
import { creerPublieur } from "./publication";

const CIBLE = { label: "souffleur" };

/** An action of the prompter: `type` "pret" when its page is ready, others owned by the prompter. */
export interface ActionSouffleur {
  type: string;
  [cle: string]: unknown;
}

/** Shows the existing prompter, or creates it (it shows itself once its content is sized). */
export async function ouvrirSouffleur(discret: boolean): Promise<void> {
  const existant = await fenetre.etat(CIBLE).catch(() => null);
  if (existant) {
    await fenetre.montrer(CIBLE);
    return;
  }
  await invoke("souffleur_ouvrir", { discret });
}

/** Hides it without closing it (during a screen share, for instance). */
export function cacherSouffleur(): Promise<unknown> {
  return fenetre.cacher(CIBLE).catch(() => {});
}

export function fermerSouffleur(): Promise<unknown> {
  return invoke("souffleur_fermer");
}

export function changerDiscretSouffleur(discret: boolean): Promise<unknown> {
  return invoke("souffleur_discret", { discret });
}

export function envoyerEtatSouffleur(etat: unknown): Promise<void> {
  return emettreVers("souffleur", "souffleur:etat", etat).catch(() => {});
}

export function ecouterActionsSouffleur(f: (a: ActionSouffleur) => void): () => void {
  return ecouterDepuis<unknown>("souffleur:action", "souffleur", (a) => {
    if (a && typeof a === "object" && typeof (a as ActionSouffleur).type === "string") f(a as ActionSouffleur);
  });
}

/**
 * Feeds the prompter for the main window's life: every change of a signal `entree` reads asks for a
 * send (at most one every 125 ms, the state built when sent), "pret" sends at once, and the other
 * actions of the prompter go, once checked, to `actions`.
 */
export function brancherSouffleur(o: { entree: () => EntreeSouffleur; actions: ActionsSouffleur }): {
  demander: () => void;
  arreter: () => void;
} {
  const publieur = creerPublieur({
    construire: () => construireEtatSouffleur(o.entree()),
    envoyer: (e) => void envoyerEtatSouffleur(e),
  });
  const finSuivi = effect(() => {
    try {
      o.entree();
    } catch {
      // The send will report it; a fault here must not reach whoever changed the signal.
    }
    untracked(() => publieur.demander());
  });
  const finEcoute = ecouter<unknown>("souffleur:action", (e) =>
    traiterActionSouffleur(e.charge, e.source, o.actions, () => publieur.pret()),
  );
  return {
    demander: () => publieur.demander(),
    arreter() {
      finSuivi();
      finEcoute();
      publieur.arreter();
    },
  };
}
