// The compact layout switch of the main window, with a dead band so a height near the threshold
// does not make the layout flicker.
import { signal, type ReadonlySignal } from "@preact/signals";

export const COMPACT_SOUS = 880;
export const LARGE_AU_DESSUS = 900;

/** Between the two thresholds, and for a height of 0 or less, the previous state stays. */
export function compactSuivant(precedent: boolean, hauteur: number): boolean {
  if (!(hauteur > 0)) return precedent;
  if (hauteur < COMPACT_SOUS) return true;
  if (hauteur > LARGE_AU_DESSUS) return false;
  return precedent;
}

export type FenetreRedimensionnable = Pick<Window, "innerHeight" | "addEventListener" | "removeEventListener">;

/** Follows the window's inner height from now on, starting wide when no height is available. */
export function suivreCompact(fenetre: FenetreRedimensionnable = window): {
  compact: ReadonlySignal<boolean>;
  arreter(): void;
} {
  const compact = signal(compactSuivant(false, fenetre.innerHeight));
  const surTaille = () => {
    compact.value = compactSuivant(compact.value, fenetre.innerHeight);
  };
  fenetre.addEventListener("resize", surTaille);
  return { compact, arreter: () => fenetre.removeEventListener("resize", surTaille) };
}
