// The demonstration call: the Engine's scripted conversation played as if it were transcribed,
// word by word, through the same transcript as a real call.
import type { Segment } from "../transcription";
import type { Horloge } from "../transcription/horloge";

export interface TourDemo {
  locuteur: string;
  pauseMs: number;
  texte: string;
}

export interface ScenarioDemo {
  tours: TourDemo[];
  prenomProspect?: string;
  prenomCommercial?: string;
  [cle: string]: unknown;
}

export function lireScenario(brut: unknown): ScenarioDemo {
  const o = (brut && typeof brut === "object" ? brut : {}) as Record<string, unknown>;
  const tours = Array.isArray(o.tours)
    ? o.tours
        .filter((t) => t && typeof t === "object" && typeof t.texte === "string")
        .map((t) => ({
          locuteur: t.locuteur === "vous" ? "vous" : "prospect",
          pauseMs: Math.max(0, Number(t.pauseMs) || 0),
          texte: t.texte as string,
        }))
    : [];
  return {
    ...o,
    tours,
    prenomProspect: typeof o.prenomProspect === "string" ? o.prenomProspect : undefined,
    prenomCommercial: typeof o.prenomCommercial === "string" ? o.prenomCommercial : undefined,
  };
}

function echapper(s: string): string {
  return s.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
}

/** The scenario's fixed first names replaced by the contact's and the user's. */
export function personnaliser(s: ScenarioDemo, prospect: string, commercial: string): TourDemo[] {
  const remplacements: [string | undefined, string][] = [
    [s.prenomProspect, prospect.trim()],
    [s.prenomCommercial, commercial.trim()],
  ];
  return s.tours.map((t) => {
    let texte = t.texte;
    for (const [fixe, nouveau] of remplacements)
      if (fixe && nouveau)
        texte = texte.replace(new RegExp(`(?<![\\p{L}\\d])${echapper(fixe)}(?![\\p{L}\\d])`, "gu"), nouveau);
    return { ...t, texte };
  });
}

/** Wait before a word appears, at speed 1. */
export function delaiMot(mot: string): number {
  return 190 + 24 * Math.min(mot.length, 12) + (/[.,;:!?…]$/.test(mot) ? 200 : 0);
}

export const DELAI_FINAL_MS = 260;

export interface LecteurDemo {
  horloge: Horloge;
  /** Multiplies every wait: 1 plays in real time, 0.01 a hundred times faster. */
  vitesse: number;
  /** Call time in ms. */
  tMs: () => number;
  enPause: () => boolean;
  /** True once the call ended or was replaced: the playback stops. */
  arrete: () => boolean;
  emettre: (s: Segment) => void;
}

/** Plays the turns; resolves true when the whole scenario was played. */
export async function jouer(tours: TourDemo[], l: LecteurDemo): Promise<boolean> {
  // Waits aim at a schedule rather than chaining delays: a page whose timers are slowed (a window
  // in the background) catches up instead of drifting, and fast test speeds stay fast.
  let cible = l.horloge.maintenant();
  const attendre = async (ms: number): Promise<boolean> => {
    cible += Math.max(0, ms * l.vitesse);
    const reste = cible - l.horloge.maintenant();
    if (reste > 0) await new Promise<void>((ok) => l.horloge.delai(reste, ok));
    if (!l.arrete() && l.enPause()) {
      const debutPause = l.horloge.maintenant();
      while (!l.arrete() && l.enPause()) await new Promise<void>((ok) => l.horloge.delai(100, ok));
      cible += l.horloge.maintenant() - debutPause;
    }
    return !l.arrete();
  };
  for (const tour of tours) {
    if (!(await attendre(tour.pauseMs))) return false;
    const mots = tour.texte.split(/\s+/).filter(Boolean);
    const debutMs = l.tMs();
    const locuteur = tour.locuteur === "vous" ? "vous" : "prospect";
    for (let i = 0; i < mots.length; i++) {
      if (!(await attendre(delaiMot(mots[i])))) return false;
      l.emettre({ locuteur, texte: mots.slice(0, i + 1).join(" "), final: false, debutMs, finMs: l.tMs() });
    }
    if (!(await attendre(DELAI_FINAL_MS))) return false;
    l.emettre({
      locuteur,
      texte: mots.join(" "),
      final: true,
      debutMs,
      finMs: l.tMs(),
      ...(locuteur === "prospect" ? { interlocuteur: 1 } : {}),
    });
  }
  return !l.arrete();
}
