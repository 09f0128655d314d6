// Ctrl+digit in the main window. During a call, 1 to 3 belong to the live help buttons, so the
// live-call code tells the shell whether a call is on.
import { gererRaccourci } from "../navigation";

let appelEnCours: () => boolean = () => false;

/** Set by the live-call code: true while a call is connecting, live or paused. */
export function definirAppelEnCours(f: () => boolean): void {
  appelEnCours = f;
}

/** Listens after the page's other listeners (bubbling to the window), so theirs come first. */
export function ecouterRaccourcis(cible: Pick<Window, "addEventListener" | "removeEventListener"> = window): () => void {
  const surTouche = (e: Event) => gererRaccourci(e as KeyboardEvent, appelEnCours());
  cible.addEventListener("keydown", surTouche);
  return () => cible.removeEventListener("keydown", surTouche);
}
