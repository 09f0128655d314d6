// Loading a space's state document. A document that cannot be read or parsed is set aside by the
// host (kept under a new name) before anything else is written, so it is never overwritten.
import { DOC_ETAT, texteErreur, type Magasin } from "./magasin";

export interface EtatCharge<T> {
  etat: T;
  /** Whether the document was set aside. */
  misDeCote: boolean;
  /** The state must be saved at once (a given state replaced an unreadable document). */
  aSauver: boolean;
  /**
   * False when an unreadable document could not be set aside: saving would overwrite it, so the
   * run must not save. `erreur` then says why.
   */
  sauvegardePermise: boolean;
  erreur: string | null;
}

function estObjet(v: unknown): v is Record<string, unknown> {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}

/**
 * Reads "etat.json" once. `lireEtat` turns the parsed object into the state; `defaut` builds a
 * fresh one; `donne`, when present, is the state to start from instead of a fresh one.
 */
export async function chargerEtat<T>(
  magasin: Magasin,
  lireEtat: (objet: Record<string, unknown>) => T,
  defaut: () => T,
  donne?: T,
): Promise<EtatCharge<T>> {
  const depart = (): T => (donne !== undefined ? donne : defaut());
  let texte: string | null;
  let probleme: string | null = null;
  try {
    texte = await magasin.lire(DOC_ETAT);
  } catch (e) {
    texte = null;
    probleme = texteErreur(e);
  }
  if (texte === null && probleme === null) {
    return { etat: depart(), misDeCote: false, aSauver: donne !== undefined, sauvegardePermise: true, erreur: null };
  }
  if (texte !== null) {
    try {
      const v: unknown = JSON.parse(texte);
      if (estObjet(v)) {
        return { etat: lireEtat(v), misDeCote: false, aSauver: false, sauvegardePermise: true, erreur: null };
      }
    } catch {
      // Not JSON: set aside below.
    }
  }
  try {
    await magasin.mettreDeCote(DOC_ETAT);
  } catch (e) {
    // The document is still there: keep it, and do not save over it during this run.
    return { etat: depart(), misDeCote: false, aSauver: false, sauvegardePermise: false, erreur: texteErreur(e) };
  }
  return { etat: depart(), misDeCote: true, aSauver: donne !== undefined, sauvegardePermise: true, erreur: probleme };
}
