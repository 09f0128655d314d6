// The other documents of a space: the synchronisation bookkeeping, written in order, and the cached
// account, trusted only for the account it belongs to.
import { DOC_COMPTE, DOC_SYNCHRO, type Magasin } from "./magasin";

/** Writes one document, each write starting after the previous one ended (failed or not). */
export class EcrivainEnOrdre {
  private file: Promise<unknown> = Promise.resolve();
  constructor(
    private readonly magasin: Magasin,
    private readonly nom: string,
  ) {}

  ecrire(contenu: string): Promise<void> {
    const w = this.file.then(
      () => this.magasin.ecrire(this.nom, contenu),
      () => this.magasin.ecrire(this.nom, contenu),
    );
    this.file = w.catch(() => {});
    return w;
  }
}

export function ecrivainSynchro(magasin: Magasin): EcrivainEnOrdre {
  return new EcrivainEnOrdre(magasin, DOC_SYNCHRO);
}

/** The parsed "synchro.json", or null when absent or unreadable. */
export async function lireSynchro(magasin: Magasin): Promise<Record<string, unknown> | null> {
  try {
    const t = await magasin.lire(DOC_SYNCHRO);
    if (t === null) return null;
    const v: unknown = JSON.parse(t);
    return typeof v === "object" && v !== null && !Array.isArray(v) ? (v as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

/** "compte.json" when its `compte.id` is the signed-in account's; null otherwise. */
export async function lireCompte(magasin: Magasin, idConnecte: string): Promise<Record<string, unknown> | null> {
  try {
    const t = await magasin.lire(DOC_COMPTE);
    if (t === null) return null;
    const v = JSON.parse(t) as { compte?: { id?: unknown } } | null;
    if (!v || typeof v !== "object" || v.compte?.id !== idConnecte) return null;
    return v as Record<string, unknown>;
  } catch {
    return null;
  }
}

/**
 * Rewrites "compte.json" with the signed-in account's data, only when that account is the active
 * space's. Returns whether it wrote.
 */
export async function ecrireCompte(
  magasin: Magasin,
  document: { compte: { id: string } } & Record<string, unknown>,
  idCompteEspaceActif: string | null,
): Promise<boolean> {
  if (!idCompteEspaceActif || document.compte.id !== idCompteEspaceActif) return false;
  await magasin.ecrire(DOC_COMPTE, JSON.stringify(document));
  return true;
}
