// Leaving the demonstration, one click from the banner or the account line.
import { signal } from "@preact/signals";
import { alerteEtat } from "../etat";
import { quitterDemo } from "../etat/vie";
import { t } from "../i18n";
import { TEXTES } from "./textes";

/** True while the user's own space is being opened. */
export const sortieDemoEnCours = signal(false);

export async function quitterLaDemo(quitter: () => Promise<void> = quitterDemo): Promise<void> {
  if (sortieDemoEnCours.value) return;
  sortieDemoEnCours.value = true;
  try {
    await quitter();
  } catch {
    alerteEtat.value = t(TEXTES, "quitterDemoEchec");
  } finally {
    sortieDemoEnCours.value = false;
  }
}
