// Saving the state document: every change marks the state dirty and (re)starts a 500 ms timer;
// the whole state is then written as compact JSON. Writes are queued one after the other, so the
// host always receives them in order.
import { signal } from "@preact/signals";
import { langue, type Textes } from "../i18n";
import { DOC_ETAT, texteErreur, type Magasin } from "./magasin";

export const TEXTES_SAUVEGARDE = {
  impossible: { fr: "Sauvegarde impossible : {0}", en: "Couldn't save: {0}" },
} satisfies Textes;

/** "Sauvegarde impossible : {0}" with the host's message (which may already carry that prefix). */
export function messageSauvegarde(detail: string): string {
  const modele = TEXTES_SAUVEGARDE.impossible[langue.value];
  for (const l of ["fr", "en"] as const) {
    const prefixe = TEXTES_SAUVEGARDE.impossible[l].replace("{0}", "");
    if (detail.startsWith(prefixe)) return modele.replace("{0}", detail.slice(prefixe.length));
  }
  return modele.replace("{0}", detail);
}

export interface OptionsSauvegarde {
  /** Demonstration mode: nothing is ever written during this run. */
  demo?: boolean;
  delaiMs?: number;
}

export class SauvegardeEtat {
  /** The last failure's message, cleared by the next successful save. */
  readonly erreur = signal<string | null>(null);
  private sale = false;
  private active: boolean;
  private minuteur: ReturnType<typeof setTimeout> | null = null;
  private file: Promise<void> = Promise.resolve();
  private readonly delaiMs: number;

  constructor(
    private readonly magasin: Magasin,
    private readonly etat: () => unknown,
    options: OptionsSauvegarde = {},
  ) {
    this.active = !options.demo;
    this.delaiMs = options.delaiMs ?? 500;
  }

  /** Saving stops for the rest of the run (an unreadable document could not be set aside). */
  desactiver(): void {
    this.active = false;
    this.annulerMinuteur();
  }

  get enAttente(): boolean {
    return this.sale;
  }

  /** The state changed: save it once changes pause for the delay. */
  marquer(): void {
    this.sale = true;
    this.annulerMinuteur();
    this.minuteur = setTimeout(() => {
      this.minuteur = null;
      void this.vider();
    }, this.delaiMs);
  }

  /** Saves now if the state is dirty (page unloading, application quitting, close requested). */
  vider(): Promise<void> {
    this.annulerMinuteur();
    if (!this.sale || !this.active) return this.file;
    this.sale = false;
    const texte = JSON.stringify(this.etat());
    this.file = this.file.then(async () => {
      try {
        await this.magasin.ecrire(DOC_ETAT, texte);
        this.erreur.value = null;
      } catch (e) {
        // Not retried by itself: the next change schedules a new save.
        this.erreur.value = messageSauvegarde(texteErreur(e));
      }
    });
    return this.file;
  }

  /** Saves when the page goes away. Returns the function that stops listening. */
  surDepart(cible: Pick<Window, "addEventListener" | "removeEventListener"> = window): () => void {
    const f = () => void this.vider();
    cible.addEventListener("pagehide", f);
    cible.addEventListener("beforeunload", f);
    return () => {
      cible.removeEventListener("pagehide", f);
      cible.removeEventListener("beforeunload", f);
    };
  }

  private annulerMinuteur(): void {
    if (this.minuteur !== null) clearTimeout(this.minuteur);
    this.minuteur = null;
  }
}
