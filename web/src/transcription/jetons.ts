// Turns the service's token messages into transcript segments: final tokens wait in a pending run
// until a sentence ends (or a marker, the end of the stream, or 8 s of speech closes it), the rest
// is shown as one interim line. Diarised connections also number the other party's voices.

export type Role = "vous" | "prospect" | "mixte";
export type Locuteur = "vous" | "prospect";

export interface Segment {
  locuteur: Locuteur;
  texte: string;
  final: boolean;
  debutMs: number;
  finMs: number;
  interlocuteur?: number;
}

export interface ErreurService {
  code: number;
  type: string;
  message: string;
}

export type Resultat = { erreur: ErreurService } | { segments: Segment[]; fini: boolean };

/** A pending run closes once it spans this long. */
export const DUREE_MAX_RUN_MS = 8000;
/** A prospect speaker gets a voice number of its own from this many words on. */
const MOTS_POUR_UN_NUMERO = 3;

/** Voice numbers 1, 2, 3 … given to the service's speaker labels in order of first assignment. */
export class NumerotationVoix {
  private readonly numeros = new Map<number, number>();

  connu(l: number): number | undefined {
    return this.numeros.get(l);
  }

  numero(l: number): number {
    let n = this.numeros.get(l);
    if (n === undefined) this.numeros.set(l, (n = this.numeros.size + 1));
    return n;
  }

  provisoire(l: number): number {
    return this.numeros.get(l) ?? this.numeros.size + 1;
  }
}

interface Jeton {
  texte: string;
  locuteur: number | null;
  /** Times on the connection's time line (offset already added). */
  debut: number;
  fin: number;
}

const MARQUEURS = new Set(["<end>", "<fin>"]);
const FIN_DE_PHRASE = /[.?!…]$/;

function entier(v: unknown): number {
  return typeof v === "number" && Number.isFinite(v) ? Math.round(v) : 0;
}

function locuteurDe(v: unknown): number | null {
  if (typeof v !== "string" && typeof v !== "number") return null;
  const n = parseInt(String(v), 10);
  return Number.isNaN(n) ? null : n;
}

function texteDe(jetons: Jeton[]): string {
  let t = "";
  for (const j of jetons) t += j.texte;
  return t.trim();
}

function nombreDeMots(t: string): number {
  return t.split(/\s+/).filter(Boolean).length;
}

interface Groupe {
  locuteur: number | null;
  jetons: Jeton[];
}

/** Consecutive tokens of one speaker; a token without speaker joins the group before it. */
function grouper(jetons: Jeton[]): Groupe[] {
  const groupes: Groupe[] = [];
  let g: Groupe | null = null;
  for (const j of jetons) {
    if (!g || (j.locuteur !== null && g.locuteur !== null && j.locuteur !== g.locuteur)) {
      g = { locuteur: j.locuteur, jetons: [j] };
      groupes.push(g);
    } else {
      // A group that started without a speaker takes the first one that comes.
      if (g.locuteur === null) g.locuteur = j.locuteur;
      g.jetons.push(j);
    }
  }
  return groupes;
}

export class AnalyseurJetons {
  readonly voix = new NumerotationVoix();
  private attente: Jeton[] = [];
  /** For a mixed source: the first speaker seen on a final token is the salesperson. */
  private locuteurVendeur: number | null = null;

  constructor(readonly role: Role) {}

  /** Reads one message; null when it is not JSON or carries nothing. */
  lire(brut: string, decalage: number): Resultat | null {
    let m: unknown;
    try {
      m = JSON.parse(brut);
    } catch {
      return null;
    }
    if (!m || typeof m !== "object" || Array.isArray(m)) return null;
    const o = m as Record<string, unknown>;
    if (o.error_code !== undefined && o.error_code !== null) {
      return {
        erreur: {
          code: Number(o.error_code) || 0,
          type: typeof o.error_type === "string" ? o.error_type : "",
          message: typeof o.error_message === "string" ? o.error_message : "",
        },
      };
    }
    const fini = o.finished === true;
    if (!Array.isArray(o.tokens)) {
      if (!fini) return null;
      return { segments: this.vider(), fini };
    }

    const interim: Jeton[] = [];
    let marqueur = false;
    for (const brutJeton of o.tokens) {
      const t = brutJeton && typeof brutJeton === "object" ? (brutJeton as Record<string, unknown>) : {};
      const texte = typeof t.text === "string" ? t.text : "";
      const final = t.is_final === true;
      if (MARQUEURS.has(texte)) {
        if (final) marqueur = true;
        continue;
      }
      if (!texte) continue;
      const j: Jeton = {
        texte,
        locuteur: locuteurDe(t.speaker),
        debut: entier(t.start_ms) + decalage,
        fin: entier(t.end_ms) + decalage,
      };
      if (final) {
        if (this.role === "mixte" && this.locuteurVendeur === null && j.locuteur !== null) this.locuteurVendeur = j.locuteur;
        this.attente.push(j);
      } else interim.push(j);
    }

    let aFermer = 0;
    const n = this.attente.length;
    if (marqueur || fini) aFermer = n;
    else if (n > 0) {
      const dernier = this.attente[n - 1];
      const phrase = interim.length === 0 && FIN_DE_PHRASE.test(dernier.texte.trimEnd());
      if (phrase || dernier.fin - this.attente[0].debut >= DUREE_MAX_RUN_MS) aFermer = n;
    }
    const segments = aFermer ? this.finals(this.attente.splice(0, aFermer)) : [];

    const reste = this.attente.length ? [...this.attente, ...interim] : interim;
    const texte = texteDe(reste);
    if (texte) {
      let avecLocuteur: number | null = null;
      for (let i = reste.length - 1; i >= 0 && avecLocuteur === null; i--) avecLocuteur = reste[i].locuteur;
      const s: Segment = {
        locuteur: this.locuteurPour(avecLocuteur),
        texte,
        final: false,
        debutMs: reste[0].debut,
        finMs: reste[reste.length - 1].fin,
      };
      if (this.role === "prospect" && avecLocuteur !== null) s.interlocuteur = this.voix.provisoire(avecLocuteur);
      segments.push(s);
    }
    return { segments, fini };
  }

  /** The pending final tokens as final segments (end of stream, closed socket). */
  vider(): Segment[] {
    return this.finals(this.attente.splice(0));
  }

  private locuteurPour(l: number | null): Locuteur {
    if (this.role === "vous") return "vous";
    if (this.role === "prospect") return "prospect";
    return l === null || this.locuteurVendeur === null || l === this.locuteurVendeur ? "vous" : "prospect";
  }

  private segment(jetons: Jeton[], locuteur: Locuteur): Segment | null {
    const texte = texteDe(jetons);
    if (!texte) return null;
    return { locuteur, texte, final: true, debutMs: jetons[0].debut, finMs: jetons[jetons.length - 1].fin };
  }

  private finals(run: Jeton[]): Segment[] {
    if (!run.length) return [];
    if (this.role === "vous") {
      const s = this.segment(run, "vous");
      return s ? [s] : [];
    }
    const groupes = grouper(run);
    if (this.role === "mixte") {
      const r: Segment[] = [];
      for (const g of groupes) {
        const s = this.segment(g.jetons, this.locuteurPour(g.locuteur));
        if (s) r.push(s);
      }
      return r;
    }
    if (groupes.every((g) => g.locuteur === null)) {
      const s = this.segment(run, "prospect");
      return s ? [s] : [];
    }
    // Prospect side: a short reply ("Oui.") borrows a neighbour's number rather than inventing a voice.
    const numerotes: { numero: number; jetons: Jeton[] }[] = [];
    for (const g of groupes) {
      let numero = g.locuteur === null ? undefined : this.voix.connu(g.locuteur);
      if (numero === undefined && g.locuteur !== null && nombreDeMots(texteDe(g.jetons)) >= MOTS_POUR_UN_NUMERO)
        numero = this.voix.numero(g.locuteur);
      if (numero === undefined) {
        numero = numerotes.at(-1)?.numero;
        if (numero === undefined)
          for (const autre of groupes) {
            numero = autre.locuteur === null ? undefined : this.voix.connu(autre.locuteur);
            if (numero !== undefined) break;
          }
        numero ??= 1;
      }
      const precedent = numerotes.at(-1);
      if (precedent && precedent.numero === numero) precedent.jetons.push(...g.jetons);
      else numerotes.push({ numero, jetons: [...g.jetons] });
    }
    const r: Segment[] = [];
    for (const n of numerotes) {
      const s = this.segment(n.jetons, "prospect");
      if (s) r.push({ ...s, interlocuteur: n.numero });
    }
    return r;
  }
}
