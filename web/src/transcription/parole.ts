// The two level meters of a call and who talks how long, both driven by the loudness byte of the
// audio packets and a 250 ms tick.
import { signal } from "@preact/signals";
import { horlogeReelle, repeter, type Horloge } from "./horloge";

export const PERIODE_MS = 250;
const SEUIL_PAROLE = 0.12;
const TOLERANCE_SILENCE_S = 0.4;
const SILENCE_INITIAL_S = 99;

export interface Niveaux {
  vous: number;
  prospect: number;
}

export interface TempsParole {
  vousSec: number;
  autresSec: number;
}

export interface OptionsParole {
  /** 1: microphone only, the other side counts as silent. */
  sources: number;
  /** True while the call runs (not paused): only then is talk time counted. */
  enCours: () => boolean;
  horloge?: Horloge;
}

export class MesureParole {
  readonly niveaux = signal<Niveaux>({ vous: 0, prospect: 0 });
  readonly temps = signal<TempsParole>({ vousSec: 0, autresSec: 0 });
  private silence = { vous: SILENCE_INITIAL_S, prospect: SILENCE_INITIAL_S };
  private dernierTour: number | null = null;
  private arreter: (() => void) | null = null;
  private readonly horloge: Horloge;

  constructor(private readonly o: OptionsParole) {
    this.horloge = o.horloge ?? horlogeReelle;
  }

  demarrer(): void {
    if (this.arreter) return;
    this.dernierTour = this.horloge.maintenant();
    this.arreter = repeter(this.horloge, PERIODE_MS, () => this.tour());
  }

  /** Loudness (0 to 1) of a packet of channel 0 (the salesperson) or 1 (the other party). */
  paquet(canal: number, niveau: number): void {
    const cote = canal === 0 ? "vous" : canal === 1 ? "prospect" : null;
    if (!cote) return;
    const avant = this.niveaux.value[cote];
    const v = Math.max(niveau, avant * 0.7);
    if (Math.abs(v - avant) > 0.02) this.niveaux.value = { ...this.niveaux.value, [cote]: v };
  }

  private tour(): void {
    const n = this.niveaux.value;
    if (n.vous > 0.01 || n.prospect > 0.01) this.niveaux.value = { vous: n.vous * 0.85, prospect: n.prospect * 0.85 };
    const t = this.horloge.maintenant();
    const dt = (t - (this.dernierTour ?? t)) / 1000;
    this.dernierTour = t;
    // A throttled or suspended page must not count a long gap as speech.
    if (!(dt > 0) || dt >= 5 || !this.o.enCours()) return;
    const niveauProspect = this.o.sources >= 2 ? n.prospect : 0;
    const temps = { ...this.temps.value };
    let change = false;
    for (const [cote, niveau, cle] of [
      ["vous", n.vous, "vousSec"],
      ["prospect", niveauProspect, "autresSec"],
    ] as const) {
      this.silence[cote] = niveau >= SEUIL_PAROLE ? 0 : this.silence[cote] + dt;
      if (this.silence[cote] <= TOLERANCE_SILENCE_S) {
        temps[cle] += dt;
        change = true;
      }
    }
    if (change) this.temps.value = temps;
  }

  /** The talk share of the salesperson in percent, once half a second of speech was measured. */
  get part(): number | null {
    const { vousSec, autresSec } = this.temps.value;
    const total = vousSec + autresSec;
    return total > 0.5 ? Math.round((vousSec / total) * 100) : null;
  }

  /** End of the call: meters back to 0; the talk time rounded to 0.1 s, or null when none. */
  terminer(): TempsParole | null {
    this.arreter?.();
    this.arreter = null;
    this.niveaux.value = { vous: 0, prospect: 0 };
    const { vousSec, autresSec } = this.temps.value;
    if (vousSec + autresSec <= 0) return null;
    return { vousSec: Math.round(vousSec * 10) / 10, autresSec: Math.round(autresSec * 10) / 10 };
  }

  reinitialiser(): void {
    this.arreter?.();
    this.arreter = null;
    this.niveaux.value = { vous: 0, prospect: 0 };
    this.temps.value = { vousSec: 0, autresSec: 0 };
    this.silence = { vous: SILENCE_INITIAL_S, prospect: SILENCE_INITIAL_S };
    this.dernierTour = null;
  }
}
