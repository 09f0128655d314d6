// Calls left "en_cours" when the application was closed. Only calls that this computer marked as
// running are repaired: another computer syncing the same account may be running its own call.
import type { Appel } from "../etat/types";

/** The ids of the calls this computer has running; kept outside the state document. */
export interface MarqueurLocal {
  lire(): string[];
  ecrire(ids: string[]): void;
}

const CLE = "kv.appels.enCours";

export function marqueurStockage(stockage: Pick<Storage, "getItem" | "setItem"> | null = lireStockage()): MarqueurLocal {
  let memoire: string[] = [];
  return {
    lire() {
      try {
        const v = JSON.parse(stockage?.getItem(CLE) ?? "null");
        if (Array.isArray(v)) return v.filter((x): x is string => typeof x === "string");
      } catch {
        // An unreadable marker marks nothing.
      }
      return stockage ? [] : memoire;
    },
    ecrire(ids) {
      memoire = [...ids];
      try {
        stockage?.setItem(CLE, JSON.stringify(ids));
      } catch {
        // Storage full or refused: the marker holds for this run.
      }
    },
  };
}

function lireStockage(): Storage | null {
  try {
    return typeof localStorage === "undefined" ? null : localStorage;
  } catch {
    return null;
  }
}

export function marquer(m: MarqueurLocal, id: string): void {
  const ids = m.lire();
  if (!ids.includes(id)) m.ecrire([...ids, id]);
}

export function demarquer(m: MarqueurLocal, id: string): void {
  const ids = m.lire();
  if (ids.includes(id)) m.ecrire(ids.filter((x) => x !== id));
}

export const REPARATION_APRES_MS = 90000;

export interface EntreeReparation {
  appels: Appel[];
  /** The call running now, never touched. */
  appelCourant: string | null;
  compteId: string | null;
  maintenant: number;
  marques: string[];
}

export interface Reparation {
  id: string;
  patch: Partial<Appel>;
}

function temps(iso: unknown): number {
  const t = typeof iso === "string" ? Date.parse(iso) : NaN;
  return Number.isFinite(t) ? t : 0;
}

/** The changes that close the interrupted calls, and the marks to forget. */
export function reparations(e: EntreeReparation, message: string): { changements: Reparation[]; oublier: string[] } {
  const changements: Reparation[] = [];
  const oublier: string[] = [];
  const marques = new Set(e.marques);
  for (const a of e.appels) {
    if (!marques.has(a.id) || a.id === e.appelCourant) continue;
    if (a.statut !== "en_cours") {
      oublier.push(a.id);
      continue;
    }
    const compte = typeof a.compteId === "string" && a.compteId ? a.compteId : null;
    if (compte && compte !== e.compteId) continue;
    if (e.maintenant - temps(a.majLe ?? a.debut) <= REPARATION_APRES_MS) continue;
    const parles = (a.transcript ?? []).filter((s) => typeof s?.texte === "string" && s.texte.trim());
    if (!parles.length) {
      changements.push({
        id: a.id,
        patch: a.audioDiffere ? { statut: "analyse_en_cours" } : { statut: "erreur", erreur: message },
      });
    } else {
      const patch: Partial<Appel> = { statut: "analyse_en_cours" };
      if (!(Number(a.duree) > 0)) patch.duree = Math.round((Number(parles[parles.length - 1].finMs) || 0) / 1000);
      changements.push({ id: a.id, patch });
    }
    oublier.push(a.id);
  }
  // A mark whose call is gone is forgotten too.
  const connus = new Set(e.appels.map((a) => a.id));
  for (const id of marques) if (!connus.has(id) && id !== e.appelCourant) oublier.push(id);
  return { changements, oublier };
}
