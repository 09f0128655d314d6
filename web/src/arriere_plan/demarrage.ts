// Launch at login, as the settings show it.
import { signal } from "@preact/signals";
import { invoke, ErreurHote } from "../hote";

export const CLE_DEFAUT = "kv.demarrage.defautApplique";

export const demarrageActif = signal<boolean | null>(null);
export const demarrageMessage = signal<{ genre: "ok" | "erreur"; texte: string } | null>(null);

export const TEXTES_DEMARRAGE = {
  libelle: { fr: "Ouvrir Kestrava à l'ouverture de session", en: "Open Kestrava when you log in" },
  active: { fr: "Kestrava s'ouvrira à l'ouverture de session.", en: "Kestrava will open when you log in." },
  desactive: {
    fr: "Kestrava ne s'ouvrira plus à l'ouverture de session.",
    en: "Kestrava will no longer open when you log in.",
  },
  refus: { fr: "Le système a refusé ce réglage. {0}", en: "The system refused this setting. {0}" },
};

export async function lireDemarrage(): Promise<void> {
  demarrageActif.value = await invoke("demarrage_lire").catch(() => false);
}

/** Changes the setting, then reads it back. Returns the message key to show. */
export async function reglerDemarrage(actif: boolean): Promise<void> {
  try {
    await invoke("demarrage_regler", { actif });
    await lireDemarrage();
    demarrageMessage.value = { genre: "ok", texte: demarrageActif.value ? "active" : "desactive" };
  } catch (e) {
    await lireDemarrage();
    demarrageMessage.value = { genre: "erreur", texte: e instanceof ErreurHote ? e.message : String(e) };
  }
}

/** Once the first-run setup is done: switch launch at login on, once, if it is off. */
export async function appliquerDemarrageParDefaut(
  stockage: Pick<Storage, "getItem" | "setItem"> = localStorage,
): Promise<void> {
  try {
    if (stockage.getItem(CLE_DEFAUT)) return;
  } catch {
    return;
  }
  const actif = await invoke("demarrage_lire").catch(() => null);
  if (actif === null) return;
  if (!actif) {
    try {
      await invoke("demarrage_regler", { actif: true });
    } catch {
      return;
    }
  }
  try {
    stockage.setItem(CLE_DEFAUT, "1");
  } catch {
    // Tried again at the next start.
  }
}
