// The main window's side of the prompter: open, hide, close, the discreet setting, and the actions
// the prompter sends back (accepted only from the prompter window itself).
import { emettreVers, invoke } from "../hote";
import { ecouterDepuis, fenetre } from "../fenetres";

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
