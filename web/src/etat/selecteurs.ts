// Data derived from the state for the day and call screens: pure functions of a state and a given
// day, so the screens and their tests agree on what "today" is.
import type { Appel, Contact, Etat, Interaction } from "./types";

/** A local calendar day "AAAA-MM-JJ". */
export type Jour = string;

const FORME_JOUR = /^\d{4}-\d{2}-\d{2}$/;

const deux = (n: number) => String(n).padStart(2, "0");

/** The local day of a date. */
export function jourLocal(d: Date): Jour {
  return `${d.getFullYear()}-${deux(d.getMonth() + 1)}-${deux(d.getDate())}`;
}

/** The local day of a timestamp or of a day text; null when it is neither. */
export function jourDe(valeur: unknown): Jour | null {
  if (typeof valeur !== "string" || !valeur) return null;
  if (FORME_JOUR.test(valeur)) return valeur;
  const t = Date.parse(valeur);
  return Number.isNaN(t) ? null : jourLocal(new Date(t));
}

function dateDuJour(j: Jour): Date {
  const [a, m, d] = j.split("-").map(Number);
  return new Date(a, m - 1, d);
}

/** Calendar arithmetic on days (never adding 24 h, which breaks across clock changes). */
export function ajouterJours(j: Jour, n: number): Jour {
  const d = dateDuJour(j);
  d.setDate(d.getDate() + n);
  return jourLocal(d);
}

/** The Monday of the week holding `j`. */
export function lundiDe(j: Jour): Jour {
  return ajouterJours(j, -((dateDuJour(j).getDay() + 6) % 7));
}

/** Lower case, accents removed, typographic apostrophes made plain: for searching. */
export function aplatir(s: string): string {
  return s
    .normalize("NFD")
    .replace(/[\u0300-\u036f]/g, "")
    .toLowerCase()
    .replace(/[\u2018\u2019\u02bc]/g, "'");
}

const texte = (v: unknown): string => (typeof v === "string" ? v.trim() : "");

/** First and last name, else company, else e-mail; "" when the contact has none of them. */
export function nomContact(c: Contact | null | undefined): string {
  if (!c) return "";
  const nom = [texte(c.prenom), texte(c.nom)].filter(Boolean).join(" ");
  return nom || texte(c.societe) || texte(c.email);
}

const collation = new Intl.Collator("fr", { sensitivity: "base" });

/** The call's score when it was analysed with a numeric one. */
export function scoreAppel(a: Appel): number | null {
  const s = a.analyse?.score;
  return typeof s === "number" && Number.isFinite(s) ? s : null;
}

export type BandeScore = "exemplaire" | "solide" | "correct" | "faible";

/** The analysis's own bands: 85 and more exemplary, 70 solid, 55 correct, below to rework. */
export function bandeScore(score: number): BandeScore {
  if (score >= 85) return "exemplaire";
  if (score >= 70) return "solide";
  if (score >= 55) return "correct";
  return "faible";
}

/** "m:ss" under an hour, "h:mm:ss" beyond; "" for a missing or negative duration. */
export function formaterDuree(secondes: unknown): string {
  if (typeof secondes !== "number" || !Number.isFinite(secondes) || secondes < 0) return "";
  const s = Math.round(secondes);
  const h = Math.floor(s / 3600);
  const m = Math.floor((s % 3600) / 60);
  return h > 0 ? `${h}:${deux(m)}:${deux(s % 60)}` : `${m}:${deux(s % 60)}`;
}

function indexContacts(contacts: Contact[]): Map<string, Contact> {
  const m = new Map<string, Contact>();
  for (const c of contacts) if (c && typeof c.id === "string") m.set(c.id, c);
  return m;
}

// ---- Calls ----

export interface LigneAppel {
  appel: Appel;
  contact: Contact | null;
  /** Start instant in ms; NaN when the call has no readable start. */
  t: number;
  jour: Jour | null;
  score: number | null;
  /** Flattened contact name, company and title, searched without re-reading the records. */
  recherche: string;
}

// Records are replaced, never mutated, on change: a row stays right while its call and its contact
// are the same objects, so a change to one call does not flatten the thousands of others again.
const lignesConnues = new WeakMap<Appel, LigneAppel>();

function ligne(a: Appel, contacts: Map<string, Contact>): LigneAppel {
  const contact = (a.contactId && contacts.get(a.contactId)) || null;
  const connue = lignesConnues.get(a);
  if (connue && connue.contact === contact) return connue;
  const debut = typeof a.debut === "string" && a.debut ? a.debut : typeof a.creeLe === "string" ? a.creeLe : "";
  const t = debut ? Date.parse(debut) : NaN;
  const l: LigneAppel = {
    appel: a,
    contact,
    t,
    jour: Number.isNaN(t) ? null : jourLocal(new Date(t)),
    score: scoreAppel(a),
    recherche: aplatir([nomContact(contact), texte(contact?.societe), texte(a.titre)].join(" ")),
  };
  lignesConnues.set(a, l);
  return l;
}

/** Every call with its contact, newest first; calls without a readable start come last. */
export function lignesAppels(e: Pick<Etat, "appels" | "contacts">): LigneAppel[] {
  const contacts = indexContacts(e.contacts ?? []);
  const lignes = (e.appels ?? []).filter((a) => a && typeof a.id === "string").map((a) => ligne(a, contacts));
  // Array.prototype.sort is stable: equal starts keep the document's order.
  return lignes.sort((x, y) => (Number.isNaN(x.t) ? 1 : 0) - (Number.isNaN(y.t) ? 1 : 0) || (y.t || 0) - (x.t || 0));
}

export type Periode = "tout" | "aujourdhui" | "7j" | "30j" | "90j";
export type FiltreScore = "tous" | "note" | "nonNote";

export interface FiltresAppels {
  texte: string;
  /** A call type id, or "" for every type. */
  type: string;
  periode: Periode;
  score: FiltreScore;
}

export const FILTRES_VIDES: FiltresAppels = { texte: "", type: "", periode: "tout", score: "tous" };

const JOURS_PERIODE: Record<Exclude<Periode, "tout">, number> = { aujourdhui: 1, "7j": 7, "30j": 30, "90j": 90 };

/** The rows that pass the filters, in the given order (the rows are sorted once, not per keystroke). */
export function filtrerAppels(lignes: LigneAppel[], f: FiltresAppels, aujourdhui: Jour): LigneAppel[] {
  const mots = aplatir(f.texte).split(/\s+/).filter(Boolean);
  const depuis = f.periode === "tout" ? null : ajouterJours(aujourdhui, 1 - JOURS_PERIODE[f.periode]);
  if (!mots.length && !f.type && !depuis && f.score === "tous") return lignes;
  return lignes.filter((l) => {
    if (f.type && l.appel.type !== f.type) return false;
    if (depuis && (!l.jour || l.jour < depuis || l.jour > aujourdhui)) return false;
    if (f.score === "note" && l.score === null) return false;
    if (f.score === "nonNote" && l.score !== null) return false;
    return mots.every((m) => l.recherche.includes(m));
  });
}

// ---- The day ----

export interface ARelancer {
  contact: Contact;
  /** "action": the contact's next action; "relance": a step of its active follow-up sequence. */
  origine: "action" | "relance";
  texte: string;
  echeance: Jour;
  enRetard: boolean;
  etapeId?: string;
  canal?: string;
}

interface EtapeRelance {
  id?: unknown;
  date?: unknown;
  statut?: unknown;
  raison?: unknown;
  objet?: unknown;
  canal?: unknown;
}

/** The first step not yet sent of an active sequence, when it is due on or before the day. */
function etapeDue(relance: unknown, jour: Jour): EtapeRelance | null {
  if (!relance || typeof relance !== "object") return null;
  const r = relance as { statut?: unknown; etapes?: unknown };
  if (r.statut !== "active" || !Array.isArray(r.etapes)) return null;
  const aEnvoyer = (r.etapes as EtapeRelance[])
    .filter((x) => x && typeof x === "object" && x.statut !== "envoyee" && jourDe(x.date))
    .sort((x, y) => (x.date as string).localeCompare(y.date as string));
  const premiere = aEnvoyer[0];
  return premiere && (jourDe(premiere.date) as Jour) <= jour ? premiere : null;
}

/**
 * What to do today or is late: next actions whose day has come and the due step of each active
 * follow-up sequence; by day, then by contact name.
 */
export function aRelancer(e: Pick<Etat, "contacts">, aujourdhui: Jour): ARelancer[] {
  const items: ARelancer[] = [];
  for (const c of e.contacts ?? []) {
    if (!c || typeof c.id !== "string") continue;
    const pa = c.prochaineAction;
    const echeance = pa && typeof pa === "object" ? jourDe(pa.echeance) : null;
    if (echeance && echeance <= aujourdhui) {
      items.push({ contact: c, origine: "action", texte: texte(pa?.texte), echeance, enRetard: echeance < aujourdhui });
    }
    const etape = etapeDue(c.relance, aujourdhui);
    if (etape) {
      const jour = jourDe(etape.date) as Jour;
      items.push({
        contact: c,
        origine: "relance",
        texte: texte(etape.raison) || texte(etape.objet),
        echeance: jour,
        enRetard: jour < aujourdhui,
        etapeId: typeof etape.id === "string" ? etape.id : undefined,
        canal: typeof etape.canal === "string" ? etape.canal : undefined,
      });
    }
  }
  const noms = new Map(items.map((x) => [x, nomContact(x.contact)]));
  return items.sort(
    (x, y) =>
      (x.echeance < y.echeance ? -1 : x.echeance > y.echeance ? 1 : 0) || collation.compare(noms.get(x)!, noms.get(y)!),
  );
}

export interface RendezVous {
  interaction: Interaction;
  contact: Contact | null;
  t: number;
}

/** The meetings noted in the state ("rdv" interactions) on the day, in time order. */
export function rendezVousDuJour(e: Pick<Etat, "interactions" | "contacts">, jour: Jour): RendezVous[] {
  const contacts = indexContacts(e.contacts ?? []);
  const r: RendezVous[] = [];
  for (const i of e.interactions ?? []) {
    if (!i || i.type !== "rdv" || jourDe(i.date) !== jour) continue;
    r.push({ interaction: i, contact: contacts.get(i.contactId) ?? null, t: Date.parse(i.date) || 0 });
  }
  return r.sort((x, y) => x.t - y.t);
}

export interface ChiffresSemaine {
  appels: number;
  appelsSemainePrecedente: number;
  /** Rounded mean of the scored calls of the week; null when none is scored. */
  scoreMoyen: number | null;
  appelsNotes: number;
}

/** The week (Monday to Sunday) holding the day: calls made, and their average score. */
export function chiffresSemaine(lignes: LigneAppel[], aujourdhui: Jour): ChiffresSemaine {
  const lundi = lundiDe(aujourdhui);
  const lundiSuivant = ajouterJours(lundi, 7);
  const lundiPrecedent = ajouterJours(lundi, -7);
  let appels = 0;
  let precedente = 0;
  let somme = 0;
  let notes = 0;
  for (const l of lignes) {
    // A call that never started is not a call made.
    if (!l.jour || l.appel.statut === "erreur") continue;
    if (l.jour >= lundi && l.jour < lundiSuivant) {
      appels++;
      if (l.score !== null) {
        somme += l.score;
        notes++;
      }
    } else if (l.jour >= lundiPrecedent && l.jour < lundi) precedente++;
  }
  return {
    appels,
    appelsSemainePrecedente: precedente,
    scoreMoyen: notes ? Math.round(somme / notes) : null,
    appelsNotes: notes,
  };
}
