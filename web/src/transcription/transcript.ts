// The live transcript of the call in progress: one interim line per speaker, the final segments
// ("sg1", "sg2", …), the echo filter on everything the salesperson's microphone produced, and the
// re-examination of recent salesperson lines when new words of the other party arrive.
import { signal } from "@preact/signals";
import { FiltreEcho, type Verdict } from "./echo";
import { horlogeReelle, type Horloge } from "./horloge";
import type { Locuteur, Segment } from "./jetons";

export interface SegmentTranscript {
  id: string;
  locuteur: Locuteur;
  texte: string;
  debutMs: number;
  finMs: number;
  interlocuteur?: number;
}

export interface Interims {
  vous: Segment | null;
  prospect: Segment | null;
}

/** The live triggers that watch final segments (objections, questions and the others). */
export interface Declencheurs {
  final?(s: SegmentTranscript): void;
  objection?(s: SegmentTranscript): void;
  /** Number of questions in a salesperson's text. */
  compterQuestions?(texte: string): number | Promise<number>;
}

export interface OptionsTranscript {
  /** True while the call is starting, running or paused (and still the current call). */
  actif: () => boolean;
  declencheurs?: Declencheurs;
  horloge?: Horloge;
}

/** Recent segments looked at again when the other party's words arrive. */
const SEGMENTS_REEXAMINES = 30;
const REEXAMEN_AVANT_MS = 8000;
const REEXAMEN_APRES_MS = 4000;

export class TranscriptLive {
  /** Final segments in arrival order (sorted by start at the end of the call). */
  readonly segments: SegmentTranscript[] = [];
  readonly interims = signal<Interims>({ vous: null, prospect: null });
  /** Raised at every change of the final segments, for the screens. */
  readonly version = signal(0);
  /** Wall-clock time of each side's last words. */
  readonly derniereParole: Record<Locuteur, number | null> = { vous: null, prospect: null };
  /** Start (call time) of the salesperson's last segment holding a question. */
  derniereQuestionMs: number | null = null;

  private readonly filtre = new FiltreEcho();
  private compteur = 0;
  private generation = 0;
  private readonly horloge: Horloge;

  constructor(private readonly o: OptionsTranscript) {
    this.horloge = o.horloge ?? horlogeReelle;
  }

  /** A segment from the transcription engine. */
  recevoir(s: Segment): void {
    if (!this.o.actif()) return;
    const texte = typeof s.texte === "string" ? s.texte.trim() : "";
    if (!texte) return;
    const locuteur: Locuteur = s.locuteur === "vous" ? "vous" : "prospect";
    this.derniereParole[locuteur] = this.horloge.maintenant();
    const debutMs = Math.max(0, Number(s.debutMs) || 0);
    const seg: Segment = {
      locuteur,
      texte,
      final: s.final === true,
      debutMs,
      finMs: Math.max(debutMs, Number(s.finMs) || 0),
    };
    if (locuteur === "prospect" && typeof s.interlocuteur === "number" && s.interlocuteur >= 1)
      seg.interlocuteur = s.interlocuteur;

    if (locuteur === "prospect") this.filtre.noterProspect(texte, seg.debutMs, seg.finMs, seg.final);

    if (!seg.final) {
      if (locuteur === "vous")
        this.poserInterim("vous", this.appliquer(seg, this.filtre.evaluer(texte, seg.debutMs, seg.finMs)));
      else {
        this.poserInterim("prospect", seg);
        this.reexaminer(seg.debutMs, seg.finMs);
      }
      return;
    }

    this.poserInterim(locuteur, null);
    const garde = locuteur === "vous" ? this.appliquer(seg, this.filtre.evaluer(texte, seg.debutMs, seg.finMs)) : seg;
    if (!garde) return;
    const stocke = this.ajouter(garde);
    this.o.declencheurs?.final?.(stocke);
    if (locuteur === "prospect") {
      this.o.declencheurs?.objection?.(stocke);
      this.reexaminer(stocke.debutMs, stocke.finMs);
    } else void this.noterQuestions(stocke);
  }

  private appliquer(seg: Segment, v: Verdict): Segment | null {
    if (v.decision === "retirer") return null;
    if (v.decision === "rogner") return { ...seg, texte: v.reste, debutMs: v.debutMs, finMs: v.finMs };
    return seg;
  }

  private poserInterim(l: Locuteur, s: Segment | null): void {
    const avant = this.interims.value;
    if (avant[l] === s) return;
    this.interims.value = { ...avant, [l]: s };
  }

  private ajouter(s: Segment): SegmentTranscript {
    const stocke: SegmentTranscript = {
      id: `sg${++this.compteur}`,
      locuteur: s.locuteur,
      texte: s.texte,
      debutMs: s.debutMs,
      finMs: s.finMs,
    };
    if (s.interlocuteur !== undefined) stocke.interlocuteur = s.interlocuteur;
    this.segments.push(stocke);
    this.version.value++;
    return stocke;
  }

  private async noterQuestions(s: SegmentTranscript): Promise<void> {
    const compter = this.o.declencheurs?.compterQuestions;
    if (!compter) return;
    const gen = this.generation;
    let n = 0;
    try {
      n = await compter(s.texte);
    } catch {
      return;
    }
    if (gen === this.generation && n >= 1) this.derniereQuestionMs = s.debutMs;
  }

  /** Looks again at the salesperson's recent lines around the other party's new words. */
  private reexaminer(debutMs: number, finMs: number): void {
    let change = false;
    const bas = Math.max(0, this.segments.length - SEGMENTS_REEXAMINES);
    for (let i = this.segments.length - 1; i >= bas; i--) {
      const s = this.segments[i];
      if (s.locuteur !== "vous" || s.finMs < debutMs - REEXAMEN_AVANT_MS || s.debutMs > finMs + REEXAMEN_APRES_MS) continue;
      const v = this.filtre.evaluer(s.texte, s.debutMs, s.finMs);
      if (v.decision === "retirer") {
        this.segments.splice(i, 1);
        change = true;
      } else if (v.decision === "rogner") {
        this.segments[i] = { ...s, texte: v.reste, debutMs: v.debutMs, finMs: v.finMs };
        change = true;
      }
    }
    if (change) this.version.value++;
    const iv = this.interims.value.vous;
    if (iv) this.poserInterim("vous", this.appliquer(iv, this.filtre.evaluer(iv.texte, iv.debutMs, iv.finMs)));
  }

  /**
   * End of the call (capture and transcription stopped): the interim lines become final, the other
   * party's first, and the transcript is ordered by start, equal starts keeping their arrival order.
   */
  terminer(): SegmentTranscript[] {
    const { vous, prospect } = this.interims.value;
    if (prospect) {
      this.filtre.noterProspect(prospect.texte, prospect.debutMs, prospect.finMs, true);
      this.ajouter({ ...prospect, final: true });
    }
    if (vous) {
      const garde = this.appliquer(vous, this.filtre.evaluer(vous.texte, vous.debutMs, vous.finMs));
      if (garde) this.ajouter({ ...garde, final: true });
    }
    this.interims.value = { vous: null, prospect: null };
    const tries = this.segments.map((s, i) => ({ s, i })).sort((a, b) => a.s.debutMs - b.s.debutMs || a.i - b.i);
    return tries.map((x) => x.s);
  }

  /** Everything here lives for one call. */
  reinitialiser(): void {
    this.generation++;
    this.segments.length = 0;
    this.compteur = 0;
    this.filtre.reinitialiser();
    this.interims.value = { vous: null, prospect: null };
    this.derniereParole.vous = null;
    this.derniereParole.prospect = null;
    this.derniereQuestionMs = null;
    this.version.value++;
  }
}
