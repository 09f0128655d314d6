// The host's file store: JSON documents of the active space, read whole, replaced safely by the
// host, set aside when unreadable.
import { ErreurHote, invoke } from "../hote";

export const DOC_ETAT = "etat.json";
export const DOC_SYNCHRO = "synchro.json";
export const DOC_COMPTE = "compte.json";

export interface Magasin {
  /** The document's text, or null when it does not exist. */
  lire(nom: string): Promise<string | null>;
  ecrire(nom: string, contenu: string): Promise<void>;
  mettreDeCote(nom: string): Promise<void>;
}

export const magasinHote: Magasin = {
  lire: (nom) => invoke("fichier_lire", { nom }),
  ecrire: async (nom, contenu) => {
    await invoke("fichier_ecrire", { nom, contenu });
  },
  mettreDeCote: async (nom) => {
    await invoke("fichier_mettre_de_cote", { nom });
  },
};

/** The text of a failure, as the host or the code gave it. */
export function texteErreur(e: unknown): string {
  if (e instanceof ErreurHote) return e.message;
  if (e instanceof Error) return e.message;
  return String(e);
}
