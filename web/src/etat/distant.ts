// Changes that come from the server (synchronisation). Records are stored as received, their
// `majLe` kept, and the listeners hear them with the origin "distant", so saving happens but no new
// synchronisation is asked for. A deletion removes only the record named: the server sends the
// deletions of dependent records itself.
import { appliquer, etat } from "./store";
import type { Enregistrement, Etat } from "./types";

/** One collection's changes: records to put (replaced in place or appended) and ids to remove. */
export interface ModifDistante {
  /** A list of the state document: "contacts", "appels", "offres", "frameworks", ... */
  col: string;
  mettre?: Enregistrement[];
  retirer?: string[];
}

function listeDe(e: Etat, col: string): Enregistrement[] {
  const v = e[col];
  return Array.isArray(v) ? (v as Enregistrement[]) : [];
}

/** The document with the changes applied (nothing is installed). */
export function avecModifs(e: Etat, modifs: ModifDistante[], entreprise?: Record<string, unknown>): Etat {
  const suivant: Etat = { ...e };
  for (const m of modifs) {
    if (!m.mettre?.length && !m.retirer?.length) continue;
    const liste = listeDe(suivant, m.col);
    const retirer = new Set(m.retirer ?? []);
    const mettre = new Map<string, Enregistrement>();
    for (const r of m.mettre ?? []) mettre.set(r.id, r);
    const nouvelle: Enregistrement[] = [];
    for (const r of liste) {
      if (retirer.has(r.id)) continue;
      const n = mettre.get(r.id);
      if (n) {
        nouvelle.push(n);
        mettre.delete(r.id);
      } else nouvelle.push(r);
    }
    for (const r of mettre.values()) if (!retirer.has(r.id)) nouvelle.push(r);
    suivant[m.col] = nouvelle;
  }
  if (entreprise) suivant.entreprise = entreprise;
  return suivant;
}

/** Applies server changes in one step; false when there was nothing to change. */
export function appliquerDistant(modifs: ModifDistante[], entreprise?: Record<string, unknown>): boolean {
  const utiles = modifs.filter((m) => m.mettre?.length || m.retirer?.length);
  if (!utiles.length && !entreprise) return false;
  appliquer(avecModifs(etat.value, utiles, entreprise), { type: "distant", origine: "distant" });
  return true;
}

/** Empties the listed collections (and the company profile): data set aside for another account. */
export function viderDistant(cols: string[], entreprise: boolean): void {
  const suivant: Etat = { ...etat.value };
  for (const c of cols) suivant[c] = [];
  if (entreprise) suivant.entreprise = {};
  appliquer(suivant, { type: "distant", origine: "distant" });
}
