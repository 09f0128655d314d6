// Contacts as the screens use them: search, a contact's interactions and calls, validation of what
// the user types, and the few changes the pipeline and the contact sheet make. Every change goes
// through the store's actions, so saving and the Engine's mirror hear it.
import { ajouter, etat, maintenantIso, maj, supprimer } from "./store";
import type { Appel, Contact, Etat, Interaction } from "./types";

export type Message = { fr: string; en: string };

/** Accents removed, lower case, plain apostrophes, single spaces, trimmed. */
export function aplatir(s: unknown): string {
  // A number typed into a hand-edited state file is text to search like any other.
  if (s === null || s === undefined) return "";
  return String(s)
    .normalize("NFD")
    .replace(/[\u0300-\u036f]/g, "")
    .toLowerCase()
    .replace(/[\u2018\u2019\u02bc\u2032`]/g, "'")
    .replace(/\s+/g, " ")
    .trim();
}

const chiffres = (s: unknown) => (s === null || s === undefined ? "" : String(s)).replace(/\D/g, "");
const recents = (a: Contact, b: Contact) => (b.majLe ?? "").localeCompare(a.majLe ?? "");

/**
 * Contacts matching every word of the query (or, for a query with at least 4 digits, those digits
 * in the phone number), best first: name start, company start, name contains, other; then most
 * recently changed.
 */
export function chercherContacts(e: Pick<Etat, "contacts">, requete: string): Contact[] {
  const q = aplatir(requete);
  if (!q) return [...e.contacts].sort(recents);
  const mots = q.split(" ");
  const qChiffres = chiffres(q);
  const trouves: { c: Contact; rang: number }[] = [];
  for (const c of e.contacts) {
    const a = aplati(c);
    const parMots = mots.every((m) => a.texte.includes(m));
    const parTel = qChiffres.length >= 4 && a.tel.includes(qChiffres);
    if (!parMots && !parTel) continue;
    const rang =
      a.complet.startsWith(q) || a.nom.startsWith(q) ? 0 : a.societe.startsWith(q) ? 1 : a.complet.includes(q) ? 2 : 3;
    trouves.push({ c, rang });
  }
  trouves.sort((a, b) => a.rang - b.rang || recents(a.c, b.c));
  return trouves.map((x) => x.c);
}

interface Aplati {
  texte: string;
  complet: string;
  nom: string;
  societe: string;
  tel: string;
}

// Records are replaced, never mutated, on every change: a flattened copy per record object stays
// right and spares flattening thousands of contacts at each keystroke.
const cache = new WeakMap<Contact, Aplati>();
function aplati(c: Contact): Aplati {
  let a = cache.get(c);
  if (!a) {
    a = {
      texte: aplatir([c.prenom, c.nom, c.societe, c.email, c.tel, c.poste].join(" ")),
      complet: aplatir(`${c.prenom ?? ""} ${c.nom ?? ""}`),
      nom: aplatir(c.nom),
      societe: aplatir(c.societe),
      tel: chiffres(c.tel),
    };
    cache.set(c, a);
  }
  return a;
}

/** The contact's interactions, newest first. */
export function interactionsDe(e: Pick<Etat, "interactions">, contactId: string): Interaction[] {
  return e.interactions.filter((i) => i.contactId === contactId).sort((a, b) => (b.date ?? "").localeCompare(a.date ?? ""));
}

/** The contact's calls, newest first. */
export function appelsDe(e: Pick<Etat, "appels">, contactId: string): Appel[] {
  return e.appels.filter((a) => a.contactId === contactId).sort((a, b) => (b.debut ?? "").localeCompare(a.debut ?? ""));
}

/** Today as a local day "AAAA-MM-JJ". */
export function jourLocal(d: Date = new Date()): string {
  const p = (n: number) => String(n).padStart(2, "0");
  return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())}`;
}

/** A next action whose day has passed. */
export function enRetard(c: Pick<Contact, "prochaineAction">, aujourdhui: string): boolean {
  const j = c.prochaineAction?.echeance;
  return !!j && j < aujourdhui;
}

// Caps keep one pasted page from bloating the state document and every model payload built from it.
export const LONGUEURS: Record<string, number> = {
  prenom: 80,
  nom: 80,
  poste: 120,
  societe: 120,
  email: 254,
  tel: 40,
  linkedin: 300,
  source: 120,
  notes: 10000,
  tag: 40,
  action: 300,
  champ: 1000,
};
export const TAGS_MAX = 30;
export const NOTE_MAX = 10000;

const M = {
  requis: {
    fr: "Indiquez au moins un prénom, un nom ou une société.",
    en: "Enter at least a first name, a last name or a company.",
  },
  email: {
    fr: "Adresse e-mail invalide (exemple : nom@societe.fr).",
    en: "Invalid e-mail address (e.g. name@company.com).",
  },
  tel: {
    fr: "Le téléphone ne peut contenir que des chiffres, des espaces et + ( ) . - /",
    en: "The phone number may only contain digits, spaces and + ( ) . - /",
  },
  telCourt: { fr: "Le téléphone doit compter au moins 4 chiffres.", en: "The phone number needs at least 4 digits." },
  valeur: { fr: "La valeur doit être un nombre positif ou nul.", en: "The value must be a number, zero or more." },
  probabilite: {
    fr: "La probabilité est un nombre entier de 0 à 100.",
    en: "The probability is a whole number from 0 to 100.",
  },
  etape: { fr: "Étape inconnue.", en: "Unknown stage." },
  date: { fr: "Date invalide (AAAA-MM-JJ).", en: "Invalid date (YYYY-MM-DD)." },
  actionSansTexte: {
    fr: "Décrivez la prochaine action avant de lui donner une date.",
    en: "Describe the next action before giving it a date.",
  },
  tags: { fr: `Au plus ${TAGS_MAX} étiquettes.`, en: `At most ${TAGS_MAX} tags.` },
  note: { fr: "La note est vide.", en: "The note is empty." },
} satisfies Record<string, Message>;

function tropLong(n: number): Message {
  return { fr: `Trop long : ${n} caractères au plus.`, en: `Too long: ${n} characters at most.` };
}

const RE_EMAIL = /^[^\s@]+@[^\s@.]+(\.[^\s@.]+)+$/;
const RE_TEL = /^[0-9+().\-/ ]*$/;
const RE_JOUR = /^\d{4}-\d{2}-\d{2}$/;

export function jourValide(s: string): boolean {
  if (!RE_JOUR.test(s)) return false;
  const [a, m, j] = s.split("-").map(Number);
  const d = new Date(Date.UTC(a, m - 1, j));
  return d.getUTCFullYear() === a && d.getUTCMonth() === m - 1 && d.getUTCDate() === j;
}

/** A number typed by the user ("19 000", "1500,5", "60 %"); null when blank, NaN when not a number. */
export function lireNombre(s: string): number | null {
  const t = s.replace(/[\s\u00a0\u202f€%]/g, "").replace(",", ".");
  if (!t) return null;
  return /^-?\d+(\.\d+)?$/.test(t) ? Number(t) : NaN;
}

export type Erreurs = Partial<Record<string, Message>>;

/**
 * Checks the fields present in `patch`; returns one message per bad field (empty when all is well).
 * `nouveau`: the patch is a whole new contact, which needs a name or a company.
 */
export function validerContact(patch: Partial<Contact>, o: { nouveau?: boolean; etapes?: string[] } = {}): Erreurs {
  const err: Erreurs = {};
  for (const k of ["prenom", "nom", "poste", "societe", "email", "tel", "linkedin", "source", "notes"] as const) {
    const v = patch[k];
    if (typeof v === "string" && v.length > LONGUEURS[k]) err[k] = tropLong(LONGUEURS[k]);
  }
  if (o.nouveau && ![patch.prenom, patch.nom, patch.societe].some((v) => typeof v === "string" && v.trim())) {
    err.nom = M.requis;
  }
  const email = patch.email?.trim();
  if (email && !err.email && !RE_EMAIL.test(email)) err.email = M.email;
  const tel = patch.tel?.trim();
  if (tel && !err.tel) {
    if (!RE_TEL.test(tel)) err.tel = M.tel;
    else if (chiffres(tel).length < 4) err.tel = M.telCourt;
  }
  if ("valeur" in patch && patch.valeur !== null && patch.valeur !== undefined) {
    if (typeof patch.valeur !== "number" || !Number.isFinite(patch.valeur) || patch.valeur < 0) err.valeur = M.valeur;
  }
  if ("probabilite" in patch && patch.probabilite !== null && patch.probabilite !== undefined) {
    const p = patch.probabilite;
    if (typeof p !== "number" || !Number.isInteger(p) || p < 0 || p > 100) err.probabilite = M.probabilite;
  }
  if ("etape" in patch && o.etapes?.length && !o.etapes.includes(patch.etape ?? "")) err.etape = M.etape;
  const pa = patch.prochaineAction;
  if (pa) {
    if (pa.texte.length > LONGUEURS.action) err.prochaineAction = tropLong(LONGUEURS.action);
    else if (pa.echeance && !jourValide(pa.echeance)) err.echeance = M.date;
    else if (pa.echeance && !pa.texte.trim()) err.prochaineAction = M.actionSansTexte;
  }
  if (patch.champs) {
    for (const [k, v] of Object.entries(patch.champs)) {
      if (typeof v === "string" && v.length > LONGUEURS.champ) err[`champs.${k}`] = tropLong(LONGUEURS.champ);
    }
  }
  if (patch.tags) {
    if (patch.tags.length > TAGS_MAX) err.tags = M.tags;
    else if (patch.tags.some((x) => x.length > LONGUEURS.tag)) err.tags = tropLong(LONGUEURS.tag);
  }
  return err;
}

const sansErreur = (e: Erreurs) => Object.keys(e).length === 0;

/** Trims the texts the user typed; a blank next action becomes null. */
function nettoyer(patch: Partial<Contact>): Partial<Contact> {
  const r: Partial<Contact> = { ...patch };
  for (const k of ["prenom", "nom", "poste", "societe", "email", "tel", "linkedin", "source"] as const) {
    if (typeof r[k] === "string") r[k] = (r[k] as string).trim();
  }
  if (r.tags) r.tags = [...new Set(r.tags.map((x) => x.trim()).filter(Boolean))];
  if (r.prochaineAction) {
    const texte = r.prochaineAction.texte.trim();
    r.prochaineAction = texte ? { texte, echeance: r.prochaineAction.echeance || null } : null;
  }
  return r;
}

export type Resultat<T> = { ok: true; valeur: T } | { ok: false; erreurs: Erreurs };

/** Creates a contact after validation; the first stage of the pipeline unless one is given. */
export function creerContact(champs: Partial<Contact>, etapes: string[] = []): Resultat<Contact> {
  const erreurs = validerContact(champs, { nouveau: true, etapes });
  if (!sansErreur(erreurs)) return { ok: false, erreurs };
  const c = ajouter<Contact>("contacts", {
    prenom: "",
    nom: "",
    poste: "",
    societe: "",
    email: "",
    tel: "",
    linkedin: "",
    tags: [],
    notes: "",
    prochaineAction: null,
    champs: { budget: "", decideur: "", echeance: "", douleur: "" },
    etape: etapes[0] ?? "nouveau",
    valeur: 0,
    probabilite: 10,
    source: "",
    ...nettoyer(champs),
  });
  return { ok: true, valeur: c };
}

/** Validated edit of a contact; nothing changes when a field is bad or the contact is gone. */
export function majContact(id: string, patch: Partial<Contact>, etapes: string[] = []): Resultat<Contact> {
  const erreurs = validerContact(patch, { etapes });
  if (!sansErreur(erreurs)) return { ok: false, erreurs };
  const r = maj<Contact>("contacts", id, nettoyer(patch));
  return r ? { ok: true, valeur: r } : { ok: false, erreurs: { id: INTROUVABLE } };
}

export const INTROUVABLE: Message = { fr: "Ce contact est introuvable.", en: "This contact cannot be found." };

/**
 * Moves a contact to another stage. No interaction is written: the timeline holds exchanges with
 * the prospect (calls, notes, e-mails, meetings), which the Engine reads as the prospect's history.
 */
export function deplacerContact(id: string, etape: string, etapes: string[] = []): Resultat<Contact> {
  return majContact(id, { etape }, etapes);
}

/** Adds a note to the contact's timeline. */
export function ajouterNote(contactId: string, texte: string, titre = "Note"): Resultat<Interaction> {
  const t = texte.trim();
  if (!t) return { ok: false, erreurs: { note: M.note } };
  if (t.length > NOTE_MAX) return { ok: false, erreurs: { note: tropLong(NOTE_MAX) } };
  if (!etat.value.contacts.some((c) => c.id === contactId)) return { ok: false, erreurs: { note: INTROUVABLE } };
  const r = ajouter<Interaction>("interactions", { contactId, type: "note", date: maintenantIso(), titre, resume: t });
  return { ok: true, valeur: r };
}

/** Removes the contact and its interactions; its calls stay. */
export function supprimerContact(id: string): boolean {
  return supprimer("contacts", id);
}

/** The name shown for a contact: first and last name, else the company. */
export function nomAffiche(c: Contact): string {
  const n = `${c.prenom ?? ""} ${c.nom ?? ""}`.trim();
  return n || c.societe || "";
}
