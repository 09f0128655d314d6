// The main window's side of the notification panel: publishes the card model to the panel at most
// every 250 ms, opens the panel when the first card comes (or the discreet setting changed), sends
// the model again when the panel says it is ready, and passes the panel's actions on.
import { emettreVers, invoke } from "../hote";
import { ecouterDepuis } from "../fenetres";
import type { ActionCarte, ModeleCartes } from "./modele";

export const INTERVALLE_MS = 250;
export const RAFRAICHISSEMENT_MS = 15_000;

export interface DependancesCentre {
  ouvrir(discret: boolean): Promise<unknown>;
  envoyer(modele: ModeleCartes): Promise<unknown>;
  maintenant(): number;
}

const parDefaut: DependancesCentre = {
  ouvrir: (discret) => invoke("notifications_ouvrir", { discret }),
  envoyer: (modele) => emettreVers("notifications", "notifications:etat", modele),
  maintenant: () => Date.now(),
};

export class CentreNotifications {
  private ouvert = false;
  private discretOuvert: boolean | null = null;
  private derniere = -Infinity;
  private differe: ReturnType<typeof setTimeout> | null = null;
  private rafraichir: ReturnType<typeof setInterval> | null = null;
  private modele: ModeleCartes = { elements: [] };

  constructor(
    private readonly calculer: () => ModeleCartes,
    private readonly discret: () => boolean,
    private readonly d: DependancesCentre = parDefaut,
  ) {}

  /** The model changed: publish now, or at the end of the current 250 ms interval. */
  changer(): void {
    if (this.differe) return;
    const attente = this.derniere + INTERVALLE_MS - this.d.maintenant();
    if (attente <= 0) {
      void this.publier();
      return;
    }
    this.differe = setTimeout(() => {
      this.differe = null;
      void this.publier();
    }, attente);
  }

  /** The panel is ready: it gets the last model again. */
  pret(): void {
    if (this.ouvert) void this.d.envoyer(this.modele).catch(() => {});
  }

  /** Recomputes the model every 15 seconds so that relative times stay current. */
  demarrer(): () => void {
    this.rafraichir ??= setInterval(() => this.changer(), RAFRAICHISSEMENT_MS);
    return () => {
      if (this.rafraichir) clearInterval(this.rafraichir);
      this.rafraichir = null;
    };
  }

  private async publier(): Promise<void> {
    this.derniere = this.d.maintenant();
    this.modele = this.calculer();
    const discret = this.discret();
    if ((this.modele.elements.length > 0 && !this.ouvert) || (this.ouvert && discret !== this.discretOuvert)) {
      try {
        await this.d.ouvrir(discret);
      } catch {
        // Given up until the next change of the model.
        return;
      }
      this.ouvert = true;
      this.discretOuvert = discret;
    }
    if (this.ouvert) await this.d.envoyer(this.modele).catch(() => {});
  }
}

/** Actions of the panel, accepted only from the panel window; "pret" goes to the centre. */
export function ecouterActionsNotifications(centre: CentreNotifications, f: (a: ActionCarte) => void): () => void {
  return ecouterDepuis<unknown>("notifications:action", "notifications", (a) => {
    if (!a || typeof a !== "object" || typeof (a as ActionCarte).type !== "string") return;
    if ((a as ActionCarte).type === "pret") centre.pret();
    else f(a as ActionCarte);
  });
}
