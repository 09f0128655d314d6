// The echo filter: the salesperson's microphone also hears the other party through the speakers, so
// its transcript may repeat, a moment later, what the other party's transcript already holds. Each
// salesperson text is compared with the other party's recent words (fuzzy word alignment plus a
// timing test) and kept, dropped, or trimmed of the echoed part.

export const MEMOIRE_PROSPECT_MS = 15000;
export const MARGE_RECHERCHE_MS = 4000;
const TOLERANCE_MS = 700;
const TOLERANCE_EXACTE_MS = 300;
const PART_MOTS_PLEINS = 0.6;
const MOTS_PLEINS_ALIGNEMENT = 3;
const PAIRES_RUN_ROGNE = 4;
const DENSITE_RUN = 0.75;
const MOTS_PLEINS_RESTANTS = 2;
const MOTS_ACQUIESCEMENT = 4;

const REMPLISSAGES = new Set(["euh", "heu", "hum", "hmm", "mmh", "mhm", "ben", "bah", "hein", "bon"]);

const ACQUIESCEMENTS = new Set(
  (
    "oui ouais non si daccord ok okay tres bien parfait exactement absolument entendu super merci top voila " +
    "tout a fait sur je comprends vois cest ca note bon ah oh hum euh mmh hmm mhm effectivement evidemment " +
    "genial nickel carrement allez vas y en effet et alors"
  ).split(" "),
);

export interface Mot {
  norme: string;
  plein: boolean;
  /** Index of the source word it comes from. */
  origine: number;
}

export interface AnalyseMots {
  source: string[];
  mots: Mot[];
}

const MARQUES = /[\u0300-\u036f]/g;
const APOSTROPHES = /['’ʼ`]/g;
const NI_LETTRE_NI_CHIFFRE = /[^\p{L}\p{N}]/gu;
const CHIFFRE = /\p{N}/u;

function longueurCar(s: string): number {
  let n = 0;
  for (const _ of s) n++;
  return n;
}

export function normaliser(mot: string): string[] {
  return mot
    .normalize("NFKD")
    .replace(MARQUES, "")
    .toLowerCase()
    .replace(APOSTROPHES, "")
    .replace(NI_LETTRE_NI_CHIFFRE, " ")
    .split(" ")
    .filter(Boolean);
}

function estPlein(norme: string): boolean {
  return (longueurCar(norme) >= 3 || CHIFFRE.test(norme)) && !REMPLISSAGES.has(norme);
}

export function analyser(texte: string): AnalyseMots {
  const source = texte.split(/\s+/).filter(Boolean);
  const mots: Mot[] = [];
  source.forEach((s, origine) => {
    for (const norme of normaliser(s)) mots.push({ norme, plein: estPlein(norme), origine });
  });
  return { source, mots };
}

// ---- Word equality and alignment ------------------------------------------------------------

// Two rows reused by every comparison: words are short and this runs for every pair of words.
let ligneA = new Int32Array(64);
let ligneB = new Int32Array(64);

/** Edit distance, or max + 1 as soon as it is sure to exceed max. */
function distanceBornee(a: ArrayLike<number>, b: ArrayLike<number>, max: number): number {
  const m = b.length;
  if (ligneA.length <= m) {
    ligneA = new Int32Array(m + 1);
    ligneB = new Int32Array(m + 1);
  }
  let prec = ligneA;
  let cour = ligneB;
  for (let j = 0; j <= m; j++) prec[j] = j;
  for (let i = 1; i <= a.length; i++) {
    cour[0] = i;
    let minimum = i;
    const ca = a[i - 1];
    for (let j = 1; j <= m; j++) {
      const sub = prec[j - 1] + (ca === b[j - 1] ? 0 : 1);
      const del = prec[j] + 1;
      const ins = cour[j - 1] + 1;
      const v = sub < del ? (sub < ins ? sub : ins) : del < ins ? del : ins;
      cour[j] = v;
      if (v < minimum) minimum = v;
    }
    if (minimum > max) return max + 1;
    const t = prec;
    prec = cour;
    cour = t;
  }
  return prec[m];
}

const SUBSTITUT = /[\uD800-\uDFFF]/;

function codes(s: string): number[] {
  const r: number[] = [];
  for (const c of s) r.push(c.codePointAt(0)!);
  return r;
}

let tamponA = new Uint16Array(64);
let tamponB = new Uint16Array(64);

function unites(s: string, tampon: Uint16Array): Uint16Array {
  for (let i = 0; i < s.length; i++) tampon[i] = s.charCodeAt(i);
  return tampon.subarray(0, s.length);
}

/** Fuzzy equality of two normalised words: small spelling differences of long words are forgiven. */
export function motsEgaux(a: string, b: string): boolean {
  if (a === b) return true;
  // Lengths count characters; UTF-16 lengths are never shorter, so they reject most pairs cheaply.
  if (a.length < 5 || b.length < 5) return false;
  let ca: ArrayLike<number>;
  let cb: ArrayLike<number>;
  if (SUBSTITUT.test(a) || SUBSTITUT.test(b)) {
    ca = codes(a);
    cb = codes(b);
  } else {
    if (Math.abs(a.length - b.length) > 2) return false;
    if (tamponA.length < a.length || tamponB.length < b.length) {
      tamponA = new Uint16Array(Math.max(a.length, b.length) * 2);
      tamponB = new Uint16Array(tamponA.length);
    }
    ca = unites(a, tamponA);
    cb = unites(b, tamponB);
  }
  const court = Math.min(ca.length, cb.length);
  if (court < 5 || Math.abs(ca.length - cb.length) > 2) return false;
  const max = court >= 8 ? 2 : 1;
  return distanceBornee(ca, cb, max) <= max;
}

export type Paire = [number, number];

/** Longest common subsequence under fuzzy equality, as index pairs read from the start. */
export function aligner(a: string[], b: string[]): Paire[] {
  const n = a.length;
  const m = b.length;
  if (!n || !m) return [];
  const largeur = m + 1;
  const table = new Uint16Array((n + 1) * largeur);
  const egal = new Uint8Array(n * m);
  for (let i = n - 1; i >= 0; i--) {
    for (let j = m - 1; j >= 0; j--) {
      const e = motsEgaux(a[i], b[j]);
      egal[i * m + j] = e ? 1 : 0;
      const bas = table[(i + 1) * largeur + j];
      const droite = table[i * largeur + j + 1];
      table[i * largeur + j] = e ? Math.max(table[(i + 1) * largeur + j + 1] + 1, bas, droite) : Math.max(bas, droite);
    }
  }
  const paires: Paire[] = [];
  let i = 0;
  let j = 0;
  while (i < n && j < m) {
    if (egal[i * m + j] && table[i * largeur + j] === table[(i + 1) * largeur + j + 1] + 1) {
      paires.push([i, j]);
      i++;
      j++;
    } else if (table[(i + 1) * largeur + j] >= table[i * largeur + j + 1]) i++;
    else j++;
  }
  return paires;
}

/** Consecutive pairs whose indices both advance by at most 2 form one run. */
export function runs(paires: Paire[]): Paire[][] {
  const r: Paire[][] = [];
  let cour: Paire[] = [];
  for (const p of paires) {
    const d = cour.at(-1);
    if (d && p[0] - d[0] <= 2 && p[1] - d[1] <= 2) cour.push(p);
    else {
      if (cour.length) r.push(cour);
      cour = [p];
    }
  }
  if (cour.length) r.push(cour);
  return r;
}

/** The first place in `b` where all of `a` matches word for word. */
export function runExact(a: string[], b: string[]): Paire[] | null {
  for (let p = 0; p + a.length <= b.length; p++) {
    let ok = true;
    for (let k = 0; k < a.length && ok; k++) ok = motsEgaux(a[k], b[p + k]);
    if (ok) return a.map((_, k) => [k, p + k]);
  }
  return null;
}

/** Times of n words spread evenly between a start and an end. */
export function tempsEstimes(n: number, debut: number, fin: number): number[] {
  const duree = Math.max(0, fin - debut);
  return Array.from({ length: n }, (_, i) => debut + (duree * (i + 0.5)) / n);
}

function mediane(v: number[]): number {
  const t = [...v].sort((x, y) => x - y);
  const m = t.length >> 1;
  return t.length % 2 ? t[m] : (t[m - 1] + t[m]) / 2;
}

/** Do the paired words overlap in time (within the tolerance) and follow each other closely? */
export function testTemporel(paires: Paire[], tv: number[], tp: number[], tolerance: number): boolean {
  if (!paires.length) return false;
  const vs = tv[paires[0][0]];
  const ve = tv[paires[paires.length - 1][0]];
  const ps = tp[paires[0][1]];
  const pe = tp[paires[paires.length - 1][1]];
  if (!(vs <= pe + tolerance && ve >= ps - tolerance)) return false;
  const ecart = mediane(paires.map(([i, j]) => tv[i] - tp[j]));
  return Math.abs(ecart) <= Math.max(tolerance, (pe - ps) / 2);
}

// ---- Evaluation -------------------------------------------------------------------------------

export interface ElementProspect {
  texte: string;
  debutMs: number;
  finMs: number;
  analyse: AnalyseMots;
}

export type Verdict =
  { decision: "garder" } | { decision: "retirer" } | { decision: "rogner"; reste: string; debutMs: number; finMs: number };

const GARDER: Verdict = { decision: "garder" };
const RETIRER: Verdict = { decision: "retirer" };
const DEBUT_A_RETIRER = /^[\s,;:.!?…-]+/;

function premiereMajuscule(t: string): string {
  const c = t.codePointAt(0);
  if (c === undefined) return t;
  const premier = String.fromCodePoint(c);
  return premier.toUpperCase() + t.slice(premier.length);
}

export class FiltreEcho {
  private finals: ElementProspect[] = [];
  private interim: ElementProspect | null = null;

  noterProspect(texte: string, debutMs: number, finMs: number, final: boolean): void {
    const e: ElementProspect = { texte, debutMs, finMs, analyse: analyser(texte) };
    if (!final) {
      this.interim = e;
      return;
    }
    this.finals.push(e);
    this.interim = null;
    let derniere = -Infinity;
    for (const f of this.finals) if (f.finMs > derniere) derniere = f.finMs;
    this.finals = this.finals.filter((f) => f.finMs >= derniere - MEMOIRE_PROSPECT_MS);
  }

  reinitialiser(): void {
    this.finals = [];
    this.interim = null;
  }

  evaluer(texte: string, debutMs: number, finMsBrut: number): Verdict {
    const finMs = Math.max(finMsBrut, debutMs);
    const v = analyser(texte);
    const n = v.mots.length;
    if (!n) return GARDER;
    if (n <= MOTS_ACQUIESCEMENT && v.mots.every((m) => ACQUIESCEMENTS.has(m.norme))) return GARDER;

    const proches = [...this.finals, ...(this.interim ? [this.interim] : [])]
      .filter((e) => e.finMs >= debutMs - MARGE_RECHERCHE_MS && e.debutMs <= finMs + MARGE_RECHERCHE_MS)
      .sort((a, b) => a.debutMs - b.debutMs);
    if (!proches.length) return GARDER;

    const motsP: Mot[] = [];
    const tp: number[] = [];
    for (const e of proches) {
      motsP.push(...e.analyse.mots);
      tp.push(...tempsEstimes(e.analyse.mots.length, e.debutMs, e.finMs));
    }
    if (!motsP.length) return GARDER;
    const tv = tempsEstimes(n, debutMs, finMs);
    const normesV = v.mots.map((m) => m.norme);
    const normesP = motsP.map((m) => m.norme);

    // Mostly the other party's content words at the same moment: an echo.
    const pleinsV = v.mots.flatMap((m, i) => (m.plein ? [i] : []));
    if (pleinsV.length >= MOTS_PLEINS_ALIGNEMENT) {
      const pleinsP = motsP.flatMap((m, i) => (m.plein ? [i] : []));
      const paires = aligner(
        pleinsV.map((i) => normesV[i]),
        pleinsP.map((i) => normesP[i]),
      ).map(([a, b]): Paire => [pleinsV[a], pleinsP[b]]);
      if (paires.length >= PART_MOTS_PLEINS * pleinsV.length && testTemporel(paires, tv, tp, TOLERANCE_MS)) return RETIRER;
    } else if (n >= 2) {
      const exact = runExact(normesV, normesP);
      if (exact && testTemporel(exact, tv, tp, TOLERANCE_EXACTE_MS)) return RETIRER;
    }

    // Otherwise look for echoed stretches inside the text.
    const gardes = runs(aligner(normesV, normesP)).filter((r) => {
      if (r.length < PAIRES_RUN_ROGNE) return false;
      const etendue = r[r.length - 1][0] - r[0][0] + 1;
      if (r.length < DENSITE_RUN * etendue) return false;
      if (r.filter(([i]) => v.mots[i].plein).length < 2) return false;
      return testTemporel(r, tv, tp, TOLERANCE_MS);
    });
    if (!gardes.length) return GARDER;

    const marque = new Array<boolean>(v.source.length).fill(false);
    for (const r of gardes) {
      const de = v.mots[r[0][0]].origine;
      const a = v.mots[r[r.length - 1][0]].origine;
      for (let k = de; k <= a; k++) marque[k] = true;
    }
    const libres = marque.flatMap((m, k) => (m ? [] : [k]));
    if (!libres.length) return RETIRER;
    const reste = premiereMajuscule(
      libres
        .map((k) => v.source[k])
        .join(" ")
        .trim()
        .replace(DEBUT_A_RETIRER, ""),
    );
    if (analyser(reste).mots.filter((m) => m.plein).length < MOTS_PLEINS_RESTANTS) return RETIRER;
    const msParMot = (finMs - debutMs) / v.source.length;
    return {
      decision: "rogner",
      reste,
      debutMs: debutMs + Math.round(msParMot * libres[0]),
      finMs: debutMs + Math.round(msParMot * (libres[libres.length - 1] + 1)),
    };
  }
}
