// When an objection spotted in the other party's words gets its answer without being asked.

export const AUTO_MAX = 8;
export const AUTO_ECART_MS = 45000;
export const AUTO_ABANDON_MS = 20000;
export const AUTO_ATTENTE_MS = 1000;

export interface EntreeDecision {
  modeAide: string;
  enCours: boolean;
  reunionOuDiffere: boolean;
  demo: boolean;
  detectionActive: boolean;
  /** Ignored, or its card dismissed. */
  ecartee: boolean;
  /** An objection help was asked since the detection (running, or an item at or after it). */
  dejaDemandee: boolean;
  enLigne: boolean;
  autosDonnees: number;
  derniereAutoMs: number | null;
  maintenantMs: number;
  /** The end of the prospect's phrase (call time). */
  finPhraseMs: number;
  /** The prospect's interim line has text. */
  prospectParle: boolean;
}

export type Decision = "abandonner" | "attendre" | "lancer";

export function decider(e: EntreeDecision): Decision {
  if (
    e.modeAide === "discret" ||
    !e.enCours ||
    e.reunionOuDiffere ||
    e.demo ||
    !e.detectionActive ||
    e.ecartee ||
    e.dejaDemandee ||
    !e.enLigne ||
    e.autosDonnees >= AUTO_MAX ||
    (e.derniereAutoMs !== null && e.maintenantMs - e.derniereAutoMs < AUTO_ECART_MS) ||
    e.maintenantMs - e.finPhraseMs > AUTO_ABANDON_MS
  )
    return "abandonner";
  if (e.prospectParle || e.maintenantMs - e.finPhraseMs < AUTO_ATTENTE_MS) return "attendre";
  return "lancer";
}
