// The pre-call check of the settings: asks the host which devices exist, then listens to them for a
// few seconds and gives each source a verdict from the loudest packet heard.
import { signal } from "@preact/signals";
import { demarrerAudio, CANAL_MICRO, CANAL_ORDINATEUR, type Capture, type Ecouteurs } from "../audio";
import { essaiMicro, type EssaiMicro } from "../audio/verification";
import { ErreurHote } from "../hote";

export type Verdict = "ok" | "silencieux" | "bloque" | "absent" | "occupe" | "erreur" | "non-verifie";

export interface VerdictSource {
  verdict: Verdict;
  /** The host's own message, for "occupe" and "erreur". */
  message?: string;
}

export interface ResultatEssai {
  micro: VerdictSource;
  /** Null when calls use the microphone alone. */
  ordinateur: VerdictSource | null;
}

export interface EtatEssai {
  enCours: boolean;
  ecouleMs: number;
  resultat: ResultatEssai | null;
}

export const etatEssai = signal<EtatEssai>({ enCours: false, ecouleMs: 0, resultat: null });

/** Listening time, and the loudness (0 to 1) above which a source counts as heard. */
export const parametresEssai = { dureeMs: 4000, pasMs: 100, seuil: 0.02 };

export interface AudioEssai {
  essaiMicro(): Promise<EssaiMicro>;
  demarrer(canaux: number, e: Ecouteurs): Promise<Capture>;
}

const audioReel: AudioEssai = { essaiMicro, demarrer: demarrerAudio };

const attendre = (ms: number) => new Promise<void>((ok) => setTimeout(ok, ms));

function depuisCode(e: unknown): VerdictSource & { source: "micro" | "ordinateur" } {
  const code = e instanceof ErreurHote ? e.code : "";
  const message = e instanceof Error ? e.message : String(e);
  if (code === "micro_refuse") return { source: "micro", verdict: "bloque" };
  if (code === "micro_absent") return { source: "micro", verdict: "absent" };
  if (code === "micro_occupe") return { source: "micro", verdict: "occupe", message };
  if (code === "sortie_absente") return { source: "ordinateur", verdict: "absent" };
  return { source: "micro", verdict: "erreur", message };
}

let enCours: Promise<ResultatEssai> | null = null;

/**
 * Runs one check with one or two sources. A second call while one runs returns the same run.
 * Never throws: every failure becomes a verdict.
 */
export function lancerEssai(sources: 1 | 2, audio: AudioEssai = audioReel): Promise<ResultatEssai> {
  if (!enCours) enCours = executer(sources, audio).finally(() => (enCours = null));
  return enCours;
}

async function executer(sources: 1 | 2, audio: AudioEssai): Promise<ResultatEssai> {
  etatEssai.value = { enCours: true, ecouleMs: 0, resultat: null };
  const resultat: ResultatEssai = {
    micro: { verdict: "non-verifie" },
    ordinateur: sources === 2 ? { verdict: "non-verifie" } : null,
  };
  try {
    const essai = await audio.essaiMicro().catch(() => null);
    if (essai && !essai.micro) resultat.micro = { verdict: "absent" };
    else if (essai?.microBloque) resultat.micro = { verdict: "bloque" };
    let canaux = sources;
    if (resultat.ordinateur && essai && !essai.sortie) {
      resultat.ordinateur = { verdict: "absent" };
      canaux = 1;
    }
    // The computer audio is captured beside the microphone only: nothing to listen to without it.
    if (resultat.micro.verdict !== "non-verifie") return resultat;

    const max = { micro: 0, ordinateur: 0 };
    const ecouteurs: Ecouteurs = {
      paquet(p) {
        if (p.canal === CANAL_MICRO) max.micro = Math.max(max.micro, p.niveau);
        else if (p.canal === CANAL_ORDINATEUR) max.ordinateur = Math.max(max.ordinateur, p.niveau);
      },
      erreur() {},
    };
    let capture: Capture;
    try {
      capture = await audio.demarrer(canaux, ecouteurs);
    } catch (e) {
      const v = depuisCode(e);
      if (v.source === "micro" || !resultat.ordinateur) {
        resultat.micro = { verdict: v.verdict, ...(v.message ? { message: v.message } : {}) };
        return resultat;
      }
      // No output to listen to: the microphone is still worth checking alone.
      resultat.ordinateur = { verdict: "absent" };
      canaux = 1;
      try {
        capture = await audio.demarrer(1, ecouteurs);
      } catch (e2) {
        const v2 = depuisCode(e2);
        resultat.micro = { verdict: v2.verdict, ...(v2.message ? { message: v2.message } : {}) };
        return resultat;
      }
    }
    try {
      for (let ms = 0; ms < parametresEssai.dureeMs; ms += parametresEssai.pasMs) {
        await attendre(parametresEssai.pasMs);
        etatEssai.value = { ...etatEssai.value, ecouleMs: Math.min(ms + parametresEssai.pasMs, parametresEssai.dureeMs) };
      }
    } finally {
      await capture.arreter();
    }
    const entendu = (n: number): Verdict => (n > parametresEssai.seuil ? "ok" : "silencieux");
    resultat.micro = { verdict: entendu(max.micro) };
    if (resultat.ordinateur && canaux === 2) resultat.ordinateur = { verdict: entendu(max.ordinateur) };
    return resultat;
  } finally {
    etatEssai.value = { enCours: false, ecouleMs: parametresEssai.dureeMs, resultat };
  }
}
