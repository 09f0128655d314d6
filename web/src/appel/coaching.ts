// Coaching notices of a running sales call (talking too long or too much, no question for a
// while, no dated next step, an advice), and which one is shown as the prompter's bubble.
import type { Langue } from "../i18n";
import { remplir, TEXTES } from "./textes";

export type Genre =
  "conseil" | "monologue" | "prochaineEtape" | "questionOubliee" | "qualification" | "sansQuestion" | "partParole";

/** Display priority. */
export const GENRES: Genre[] = [
  "conseil",
  "monologue",
  "prochaineEtape",
  "questionOubliee",
  "qualification",
  "sansQuestion",
  "partParole",
];

export interface Notice {
  genre: Genre;
  cle: string;
  texte: string;
}

export interface SegmentCoaching {
  locuteur: string;
  texte: string;
  debutMs: number;
  finMs: number;
}

export interface EntreeCoaching {
  langue: Langue;
  maintenantMs: number;
  segments: SegmentCoaching[];
  /** Start of the salesperson's last question, or null. */
  derniereQuestionMs: number | null;
  guide: boolean;
  reglages: { tempsParole: boolean; prochaineEtape: boolean; conseilsIA: boolean };
  /** True while the speech-share notice is shown (its threshold drops to 55 %). */
  partAffichee: boolean;
  /** The next question proposed for the current step, for the "no question" prompt. */
  questionProposee: string | null;
  /** The second unasked question of the current step (the first when only one is left). */
  questionEtape: string | null;
  prochaineEtapeDatee: boolean;
  seuilProchaineEtapeMs: number;
  conseil: { texte: string; tMs: number } | null;
  /** Local wall-clock time, for the slot proposal. */
  date: Date;
}

const mots = (t: string) => t.trim().split(/\s+/).filter(Boolean).length;

/** "45 s", "2 min", "2 min 30": seconds under a minute, else minutes and the tens of seconds. */
export function dureeParole(ms: number): string {
  const s = Math.floor(ms / 1000);
  if (s < 60) return `${s} s`;
  const dizaines = Math.floor((s % 60) / 10) * 10;
  return dizaines ? `${Math.floor(s / 60)} min ${dizaines}` : `${Math.floor(s / 60)} min`;
}

/** The salesperson's current monologue in ms, or null when they did not just speak. */
export function monologue(segments: SegmentCoaching[], maintenantMs: number): number | null {
  const vous = segments.filter((s) => s.locuteur === "vous");
  const dernier = vous[vous.length - 1];
  if (!dernier || maintenantMs - dernier.finMs > 3000) return null;
  const coupe = segments
    .filter((s) => s.locuteur !== "vous" && mots(s.texte) >= 3 && s.debutMs < dernier.debutMs)
    .reduce((m, s) => Math.max(m, s.finMs), -Infinity);
  let debut = Math.max(dernier.debutMs, coupe);
  for (let i = vous.length - 2; i >= 0; i--) {
    const s = vous[i];
    if (s.debutMs > coupe && s.finMs >= debut - 4000) debut = Math.min(debut, s.debutMs);
    else if (s.debutMs <= coupe) break;
  }
  return dernier.finMs - debut;
}

/** The salesperson's share (%) of the speech of the last 3 minutes, or null under 45 s of speech. */
export function partParole(segments: SegmentCoaching[], maintenantMs: number): number | null {
  const bas = maintenantMs - 180000;
  let vous = 0;
  let autres = 0;
  for (const s of segments) {
    const d = Math.max(0, Math.min(s.finMs, maintenantMs) - Math.max(s.debutMs, bas));
    if (s.locuteur === "vous") vous += d;
    else autres += d;
  }
  if (vous + autres < 45000) return null;
  return Math.round((vous / (vous + autres)) * 100);
}

/** The prospect's last question, for the prompt that hands them the floor. */
export function derniereQuestionProspect(segments: SegmentCoaching[]): string | null {
  for (let i = segments.length - 1; i >= 0; i--) {
    const s = segments[i];
    if (s.locuteur === "vous") continue;
    const phrases = s.texte.match(/[^.!?…]*\?/g);
    if (phrases?.length) return phrases[phrases.length - 1].trim();
  }
  return null;
}

const JOURS = {
  fr: ["dimanche", "lundi", "mardi", "mercredi", "jeudi", "vendredi", "samedi"],
  en: ["Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"],
};

/** "On se cale un point demain à 15 h ?": the next weekday, the hour rounded up, 10 outside 9–17. */
export function creneau(date: Date, l: Langue): string {
  let heure = date.getHours() + (date.getMinutes() || date.getSeconds() ? 1 : 0);
  if (heure < 9 || heure > 17) heure = 10;
  const jour = new Date(date.getFullYear(), date.getMonth(), date.getDate() + 1);
  let ecart = 1;
  while (jour.getDay() === 0 || jour.getDay() === 6) {
    jour.setDate(jour.getDate() + 1);
    ecart++;
  }
  const nom = ecart === 1 ? TEXTES.demain[l] : JOURS[l][jour.getDay()];
  const h = l === "fr" ? `${heure} h` : heure < 12 ? `${heure} am` : heure === 12 ? "12 pm" : `${heure - 12} pm`;
  return remplir(TEXTES.creneau[l], nom, h);
}

/** The notices of this moment, in display priority, one per kind. */
export function notices(e: EntreeCoaching): Notice[] {
  const l = e.langue;
  const n: Notice[] = [];
  const t = e.maintenantMs;
  if (e.reglages.conseilsIA && e.conseil && t - e.conseil.tMs < 120000)
    n.push({ genre: "conseil", cle: String(e.conseil.tMs), texte: e.conseil.texte });
  if (e.reglages.tempsParole) {
    const passer = derniereQuestionProspect(e.segments);
    // A prompt quoting nothing says nothing: without a question to quote, the notice keeps its plain form.
    const parole = (simple: string) => (e.guide && passer ? remplir(TEXTES.passezParole[l], passer) : simple);
    const mono = monologue(e.segments, t);
    if (mono !== null && mono >= 90000)
      n.push({ genre: "monologue", cle: "", texte: parole(remplir(TEXTES.monologue[l], dureeParole(mono))) });
    else if (t >= 180000) {
      const part = partParole(e.segments, t);
      if (part !== null && (part > 60 || (e.partAffichee && part > 55)))
        n.push({ genre: "partParole", cle: "", texte: parole(remplir(TEXTES.partParole[l], part)) });
    }
    const depuis = t - (e.derniereQuestionMs ?? 0);
    if (t >= 180000 && depuis >= 180000) {
      const q = e.questionProposee ?? e.questionEtape;
      n.push({
        genre: "sansQuestion",
        cle: "",
        texte: e.guide
          ? remplir(TEXTES.posez[l], q ?? TEXTES.questionOuverte[l])
          : remplir(TEXTES.sansQuestion[l], Math.floor(depuis / 60000)),
      });
    }
  }
  if (e.reglages.prochaineEtape && !e.prochaineEtapeDatee && t >= e.seuilProchaineEtapeMs)
    n.push({
      genre: "prochaineEtape",
      cle: "",
      texte: e.guide ? remplir(TEXTES.proposez[l], creneau(e.date, l)) : TEXTES.prochaineEtape[l],
    });
  return n.sort((a, b) => GENRES.indexOf(a.genre) - GENRES.indexOf(b.genre));
}

const RECHARGE: Partial<Record<Genre, number>> = {
  monologue: 180000,
  sansQuestion: 180000,
  partParole: 180000,
  qualification: 600000,
};
export const BULLE_MS = 8000;
export const ENTRE_BULLES_MS = 45000;

const cleDe = (x: Notice) => `${x.genre}|${x.cle}`;

/** One notice at a time as a bubble, the others as rows. */
export class Bulles {
  bulle: Notice | null = null;
  private debutBulle = -Infinity;
  private deja = new Set<string>();
  private dernierParGenre = new Map<Genre, number>();

  mettreAJour(liste: Notice[], t: number): { bulle: Notice | null; rangees: Notice[] } {
    const vues = new Set<string>();
    const uniques = liste.filter((x) => x.texte && !vues.has(cleDe(x)) && vues.add(cleDe(x)));
    if (this.bulle && (t - this.debutBulle >= BULLE_MS || !uniques.some((x) => cleDe(x) === cleDe(this.bulle!))))
      this.bulle = null;
    if (!this.bulle && t - this.debutBulle >= ENTRE_BULLES_MS) {
      const choisie = uniques.find(
        (x) =>
          (RECHARGE[x.genre] !== undefined || !this.deja.has(cleDe(x))) &&
          t - (this.dernierParGenre.get(x.genre) ?? -Infinity) >= (RECHARGE[x.genre] ?? 0),
      );
      if (choisie) {
        this.bulle = choisie;
        this.debutBulle = t;
        this.deja.add(cleDe(choisie));
        this.dernierParGenre.set(choisie.genre, t);
      }
    }
    const b = this.bulle;
    return { bulle: b, rangees: uniques.filter((x) => !b || cleDe(x) !== cleDe(b)) };
  }

  reinitialiser(): void {
    this.bulle = null;
    this.debutBulle = -Infinity;
    this.deja.clear();
    this.dernierParGenre.clear();
  }
}
