// Closing the main window: with background mode on (the default) it hides and Kestrava stays in
// the tray; otherwise the window closes, which ends the application.
import { ecouterDepuis, fenetre } from "../fenetres";

export interface Fermeture {
  /** The `arrierePlan` setting; absent means on. */
  arrierePlan(): boolean | undefined;
  sauvegarder(): Promise<void>;
  /** Keep the live call's partial results, save again if needed, install a ready update. */
  avantDeQuitter(): Promise<void>;
}

export async function fermetureDemandee(f: Fermeture): Promise<"cachee" | "fermee"> {
  await f.sauvegarder().catch(() => {});
  if (f.arrierePlan() !== false) {
    await fenetre.cacher();
    return "cachee";
  }
  await f.avantDeQuitter().catch(() => {});
  await fenetre.detruire();
  return "fermee";
}

/** The host hands the close request of this window to the page from now on. */
export async function intercepterFermeture(f: Fermeture): Promise<() => void> {
  const arreter = ecouterDepuis("fenetre:fermeture-demandee", "", () => void fermetureDemandee(f));
  await fenetre.intercepterFermeture(true);
  return arreter;
}
