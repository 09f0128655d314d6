// The launch options the host read at start, and the interface language the user picks.
import { signal } from "@preact/signals";
import { invoke } from "../hote";
import { memoriserLangue, type Langue } from "../i18n";

export interface OptionsLancement {
  demo: boolean;
  oubliSecondes: [number, number, number] | null;
}

export const options = signal<OptionsLancement | null>(null);
export const erreurOptions = signal<string | null>(null);

export async function chargerOptions(): Promise<void> {
  try {
    options.value = await invoke("lancement_options");
  } catch (e) {
    erreurOptions.value = e instanceof Error ? e.message : String(e);
  }
}

export function changerLangue(l: Langue): void {
  memoriserLangue(l);
  invoke("langue_definir", { langue: l }).catch(() => {});
}
