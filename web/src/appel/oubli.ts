// The forgotten-call guard: a call left open with nobody speaking, or running far too long, asks
// whether it is still going and ends by itself when nobody answers. All times are call times.
import { remplir, TEXTES } from "./textes";
import type { Langue } from "../i18n";

export interface ReglagesOubli {
  silenceSec: number;
  delaiArretSec: number;
  dureeMaxSec: number;
}

const BORNES = {
  silenceAvantAlerteMin: [1, 60, 5],
  delaiArretMin: [1, 30, 2],
  dureeMaxMin: [30, 720, 180],
} as const;

/** A whole number within its range (numbers or texts, "," as decimal point), else the default. */
function minutes(v: unknown, [bas, haut, defaut]: readonly [number, number, number]): number {
  const n = typeof v === "number" ? v : typeof v === "string" && v.trim() ? Number(v.trim().replace(",", ".")) : NaN;
  return Number.isInteger(n) && n >= bas && n <= haut ? n : defaut;
}

export function reglagesOubli(live: Record<string, unknown> | null | undefined): ReglagesOubli {
  const l = live ?? {};
  return {
    silenceSec: minutes(l.silenceAvantAlerteMin, BORNES.silenceAvantAlerteMin) * 60,
    delaiArretSec: minutes(l.delaiArretMin, BORNES.delaiArretMin) * 60,
    dureeMaxSec: minutes(l.dureeMaxMin, BORNES.dureeMaxMin) * 60,
  };
}

/** "5 min", "1 h", "2 h 05": whole minutes (at least 1) under an hour, hours and minutes above. */
export function duree(sec: number): string {
  const min = Math.max(1, Math.floor(sec / 60));
  if (min < 60) return `${min} min`;
  const h = Math.floor(min / 60);
  const reste = min % 60;
  return reste ? `${h} h ${String(reste).padStart(2, "0")}` : `${h} h`;
}

/** A countdown rounded up to seconds: "45 s", "2 min", "1 min 05". */
export function compteARebours(sec: number): string {
  const s = Math.max(0, Math.ceil(sec));
  if (s < 60) return `${s} s`;
  const m = Math.floor(s / 60);
  const r = s % 60;
  return r ? `${m} min ${String(r).padStart(2, "0")}` : `${m} min`;
}

export type Motif = "silence" | "plafond";

export interface AlerteOubli {
  motif: Motif;
  /** Call time (s) at which the call stops on its own. */
  echeance: number;
  /** The silence or the cap the texts speak of, in seconds. */
  mesure: number;
}

export interface TextesAlerte {
  motif: Motif;
  titre: string;
  detail: string;
  compteARebours: string;
  carte: string;
}

export function textesAlerte(a: AlerteOubli, maintenant: number, l: Langue): TextesAlerte {
  const compte = remplir(TEXTES.oubliCompte[l], compteARebours(a.echeance - maintenant));
  if (a.motif === "silence") {
    const d = duree(a.mesure);
    return {
      motif: "silence",
      titre: TEXTES.oubliSilenceTitre[l],
      detail: remplir(TEXTES.oubliSilenceDetail[l], d),
      compteARebours: compte,
      carte: remplir(TEXTES.oubliSilenceCarte[l], d, compte),
    };
  }
  return {
    motif: "plafond",
    titre: remplir(TEXTES.oubliPlafondTitre[l], duree(a.mesure)),
    detail: remplir(TEXTES.oubliPlafondDetail[l], duree(3600)),
    compteARebours: compte,
    carte: remplir(TEXTES.oubliPlafondCarte[l], compte),
  };
}

export type Verdict = { arret: Motif; apres: number } | null;

export class GardeOubli {
  alerte: AlerteOubli | null = null;
  private derniereVoix = 0;
  private plafond = 0;
  private actif = false;

  constructor(private readonly reglages: ReglagesOubli) {}

  get actifMaintenant(): boolean {
    return this.actif;
  }

  demarrer(maintenant: number): void {
    this.actif = true;
    this.derniereVoix = maintenant;
    this.plafond = this.reglages.dureeMaxSec;
    this.alerte = null;
  }

  arreter(): void {
    this.actif = false;
    this.alerte = null;
  }

  /** Someone spoke: the silence starts again and its alert is withdrawn. */
  voix(maintenant: number): void {
    if (!this.actif) return;
    this.derniereVoix = Math.max(this.derniereVoix, maintenant);
    if (this.alerte?.motif === "silence") this.alerte = null;
  }

  /** Every second while the call runs. Returns the automatic stop to make, if any. */
  tick(maintenant: number): Verdict {
    if (!this.actif) return null;
    const a = this.alerte;
    if (a && maintenant >= a.echeance)
      return { arret: a.motif, apres: a.motif === "silence" ? maintenant - this.derniereVoix : maintenant };
    const avance = Math.min(300, this.plafond / 2);
    if (maintenant >= this.plafond - avance) {
      if (a?.motif !== "plafond")
        this.alerte = { motif: "plafond", echeance: Math.max(this.plafond, maintenant + avance), mesure: this.plafond };
    } else if (!a && maintenant - this.derniereVoix >= this.reglages.silenceSec) {
      this.alerte = {
        motif: "silence",
        echeance: maintenant + this.reglages.delaiArretSec,
        mesure: maintenant - this.derniereVoix,
      };
    }
    return null;
  }

  /** "Oui, continuer": a cap alert grants one more hour; the silence starts again. */
  continuer(maintenant: number): void {
    if (this.alerte?.motif === "plafond") this.plafond = Math.max(this.plafond, maintenant) + 3600;
    this.derniereVoix = Math.max(this.derniereVoix, maintenant);
    this.alerte = null;
  }
}
