// The main window's reaction to the tray menu ("arriere-plan:menu", raised by the host only) and
// the quit sequence.
import { invoke } from "../hote";
import { ecouterDepuis, montrerPrincipale } from "../fenetres";

export interface ActionsArrierePlan {
  nouvelAppel(): void;
  /** Settings, at their notifications section. */
  reglages(): void;
  /** The next appointment's preparation when one is known, else the calendar. */
  agenda(): void;
  /** Before quitting: keep the live call's partial results, save the state, install a ready update. */
  avantDeQuitter(): Promise<void>;
}

export async function quitter(a: Pick<ActionsArrierePlan, "avantDeQuitter">): Promise<void> {
  try {
    await a.avantDeQuitter();
  } finally {
    // The host's watchdog ends the process 4 s after "Quitter" anyway.
    await invoke("arriere_plan_quitter").catch(() => {});
  }
}

export async function reagirMenu(id: unknown, a: ActionsArrierePlan): Promise<void> {
  switch (id) {
    case "quitter":
      return quitter(a);
    case "nouvelAppel":
      await montrerPrincipale();
      return a.nouvelAppel();
    case "reglages":
      await montrerPrincipale();
      return a.reglages();
    case "agenda":
      await montrerPrincipale();
      return a.agenda();
    default:
      return montrerPrincipale();
  }
}

/** Registered once by the main window. */
export function ecouterMenu(a: ActionsArrierePlan): () => void {
  return ecouterDepuis<unknown>("arriere-plan:menu", "", (id) => void reagirMenu(id, a));
}
