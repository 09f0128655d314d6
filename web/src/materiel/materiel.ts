// The user's sales material as the screens edit it: the company sheet and its offer, customer
// profiles and objection answers. What the user types is checked here; a refused input returns its
// messages and changes nothing. Every change goes through the store's actions.
import { ajouter, etat, maj, majEntreprise } from "../etat/store";
import type { Enregistrement } from "../etat/types";
import { aplatir, type Message } from "../etat/contacts";

export type { Message };
export type Erreurs = Record<string, Message>;
export type Resultat<T> = { ok: true; valeur: T } | { ok: false; erreurs: Erreurs };

const MAX_TEXTE = 2000;
const MAX_LIGNES = 30;

const MESSAGES = {
  nomEntreprise: { fr: "Donnez le nom de votre entreprise.", en: "Enter your company's name." },
  site: {
    fr: "Cette adresse de site n'est pas valide (exemple : https://exemple.fr).",
    en: "This website address is not valid (example: https://example.com).",
  },
  nomOffre: { fr: "Donnez un nom à votre offre.", en: "Give your offer a name." },
  nomProfil: { fr: "Donnez un nom à ce profil client.", en: "Give this customer profile a name." },
  profilDouble: { fr: "Un profil client porte déjà ce nom.", en: "A customer profile already has this name." },
  categorie: { fr: "Choisissez une catégorie.", en: "Choose a category." },
  libelle: { fr: "Écrivez l'objection telle que le prospect la dit.", en: "Write the objection as the prospect says it." },
  reponse: { fr: "Écrivez votre réponse.", en: "Write your answer." },
  long: { fr: "Ce texte est trop long (2000 caractères au plus).", en: "This text is too long (2,000 characters at most)." },
  tropDeLignes: { fr: "30 entrées au plus, une par ligne.", en: "30 entries at most, one per line." },
} satisfies Record<string, Message>;

/** One entry per non-blank line, trimmed, without repeats (case ignored). */
export function lignes(texte: string): string[] {
  const vues = new Set<string>();
  const r: string[] = [];
  for (const l of texte.split(/\r?\n/)) {
    const v = l.trim().replace(/\s+/g, " ");
    const cle = v.toLowerCase();
    if (!v || vues.has(cle)) continue;
    vues.add(cle);
    r.push(v);
  }
  return r;
}

/** A stored list shown as lines; anything that is not a list of texts shows as nothing. */
export function enLignes(v: unknown): string {
  return Array.isArray(v) ? v.filter((x) => typeof x === "string").join("\n") : "";
}

export function texte(v: unknown): string {
  return typeof v === "string" ? v : typeof v === "number" ? String(v) : "";
}

/** A website typed with or without its scheme; null when it cannot be one. */
export function normaliserSite(s: string): string | null {
  const v = s.trim();
  if (!v) return "";
  const avecSchema = /^[a-z][a-z0-9+.-]*:\/\//i.test(v) ? v : "https://" + v;
  try {
    const u = new URL(avecSchema);
    if (u.protocol !== "http:" && u.protocol !== "https:") return null;
    if (!/^[^.\s]+(\.[^.\s]+)+$/.test(u.hostname) && u.hostname !== "localhost") return null;
    return avecSchema;
  } catch {
    return null;
  }
}

function tropLongs(champs: Record<string, string>, erreurs: Erreurs): void {
  for (const [k, v] of Object.entries(champs)) if (v.length > MAX_TEXTE && !erreurs[k]) erreurs[k] = MESSAGES.long;
}

// A longer list is refused rather than cut: the user sees what would not be kept.
function tropDeLignes(champs: Record<string, string>, erreurs: Erreurs): void {
  for (const [k, v] of Object.entries(champs)) {
    const l = lignes(v);
    if (l.length > MAX_LIGNES) erreurs[k] = MESSAGES.tropDeLignes;
    else if (l.some((x) => x.length > MAX_TEXTE)) erreurs[k] = MESSAGES.long;
  }
}

export interface SaisieEntreprise {
  nom: string;
  site: string;
  secteur: string;
  description: string;
  differenciant: string;
  benefices: string;
  preuves: string;
  concurrents: string;
}

/** Checks the company sheet and, when right, merges it into the state. */
/**
 * Only the fields the user changed since the form opened: a change that reached the state meanwhile
 * (another computer, the assistant) is not overwritten by the form's older copy.
 */
function modifies<T extends object>(patch: T, saisie: object, avant: object | undefined): Partial<T> {
  if (!avant) return patch;
  const a = avant as Record<string, unknown>;
  const n = saisie as Record<string, unknown>;
  return Object.fromEntries(Object.entries(patch).filter(([k]) => n[k] !== a[k])) as Partial<T>;
}

export function enregistrerEntreprise(s: SaisieEntreprise, avant?: SaisieEntreprise): Resultat<Record<string, unknown>> {
  const erreurs: Erreurs = {};
  if (!s.nom.trim()) erreurs.nom = MESSAGES.nomEntreprise;
  const site = normaliserSite(s.site);
  if (site === null) erreurs.site = MESSAGES.site;
  tropLongs({ nom: s.nom, secteur: s.secteur, description: s.description, differenciant: s.differenciant }, erreurs);
  tropDeLignes({ benefices: s.benefices, preuves: s.preuves, concurrents: s.concurrents }, erreurs);
  if (Object.keys(erreurs).length) return { ok: false, erreurs };
  const patch = {
    nom: s.nom.trim(),
    site: site ?? "",
    secteur: s.secteur.trim(),
    description: s.description.trim(),
    differenciant: s.differenciant.trim(),
    benefices: lignes(s.benefices),
    preuves: lignes(s.preuves),
    concurrents: lignes(s.concurrents),
  };
  majEntreprise(modifies(patch, s, avant));
  return { ok: true, valeur: patch };
}

export interface SaisieOffre {
  nom: string;
  description: string;
  prix: string;
  cycleVente: string;
}

export function enregistrerOffre(s: SaisieOffre, avant?: SaisieOffre): Resultat<SaisieOffre> {
  const erreurs: Erreurs = {};
  if (!s.nom.trim()) erreurs.nom = MESSAGES.nomOffre;
  tropLongs({ ...s }, erreurs);
  if (Object.keys(erreurs).length) return { ok: false, erreurs };
  const offre = {
    nom: s.nom.trim(),
    description: s.description.trim(),
    prix: s.prix.trim(),
    cycleVente: s.cycleVente.trim(),
  };
  majEntreprise({ offre: modifies(offre, s, avant) });
  return { ok: true, valeur: offre };
}

export const LISTES_PROFIL = ["douleurs", "objectifs", "declencheurs", "criteres"] as const;
export const TEXTES_PROFIL = ["nom", "typeVente", "role", "secteur", "taille", "maturite"] as const;
export type SaisieProfil = Record<(typeof TEXTES_PROFIL)[number] | (typeof LISTES_PROFIL)[number], string>;

export function saisieProfil(p: Enregistrement | null): SaisieProfil {
  const s = {} as SaisieProfil;
  for (const k of TEXTES_PROFIL) s[k] = texte(p?.[k]);
  for (const k of LISTES_PROFIL) s[k] = enLignes(p?.[k]);
  return s;
}

/** Adds the profile (id null) or updates it; the name is required and unique. */
export function enregistrerProfil(id: string | null, s: SaisieProfil, avant?: SaisieProfil): Resultat<Enregistrement> {
  const erreurs: Erreurs = {};
  const nom = s.nom.trim();
  if (!nom) erreurs.nom = MESSAGES.nomProfil;
  else if (etat.value.profilsClients.some((p) => p.id !== id && aplatir(p.nom) === aplatir(nom)))
    erreurs.nom = MESSAGES.profilDouble;
  tropLongs(Object.fromEntries(TEXTES_PROFIL.map((k) => [k, s[k]])), erreurs);
  tropDeLignes(Object.fromEntries(LISTES_PROFIL.map((k) => [k, s[k]])), erreurs);
  if (Object.keys(erreurs).length) return { ok: false, erreurs };
  const rec: Record<string, unknown> = {};
  for (const k of TEXTES_PROFIL) rec[k] = s[k].trim();
  for (const k of LISTES_PROFIL) rec[k] = lignes(s[k]);
  const r = id === null ? ajouter("profilsClients", rec) : maj("profilsClients", id, modifies(rec, s, avant));
  return r ? { ok: true, valeur: r } : { ok: false, erreurs: { nom: MESSAGES.nomProfil } };
}

export interface SaisieObjection {
  categorie: string;
  libelle: string;
  reponse: string;
  autresReponses: string;
}

export function saisieObjection(o: Enregistrement | null, categorieParDefaut: string): SaisieObjection {
  return {
    categorie: texte(o?.categorie) || categorieParDefaut,
    libelle: texte(o?.libelle),
    reponse: texte(o?.reponse),
    autresReponses: enLignes(o?.autresReponses),
  };
}

/** Adds or updates an objection answer; the category must be one of `categories`. */
export function enregistrerObjection(
  id: string | null,
  s: SaisieObjection,
  categories: string[],
  avant?: SaisieObjection,
): Resultat<Enregistrement> {
  const erreurs: Erreurs = {};
  if (!s.categorie || (categories.length > 0 && !categories.includes(s.categorie))) erreurs.categorie = MESSAGES.categorie;
  if (!s.libelle.trim()) erreurs.libelle = MESSAGES.libelle;
  if (!s.reponse.trim()) erreurs.reponse = MESSAGES.reponse;
  tropLongs({ libelle: s.libelle, reponse: s.reponse }, erreurs);
  tropDeLignes({ autresReponses: s.autresReponses }, erreurs);
  if (Object.keys(erreurs).length) return { ok: false, erreurs };
  const rec = {
    categorie: s.categorie,
    libelle: s.libelle.trim(),
    reponse: s.reponse.trim(),
    autresReponses: lignes(s.autresReponses),
  };
  const r = id === null ? ajouter("objections", rec) : maj("objections", id, modifies(rec, s, avant));
  return r ? { ok: true, valeur: r } : { ok: false, erreurs: { libelle: MESSAGES.libelle } };
}

/** Objection answers holding every word of the query in their text, answers or category label. */
export function chercherObjections(
  objections: Enregistrement[],
  requete: string,
  labelCategorie: (id: string) => string,
): Enregistrement[] {
  const mots = aplatir(requete).split(" ").filter(Boolean);
  if (!mots.length) return objections;
  return objections.filter((o) => {
    const tout = aplatir(
      [texte(o.libelle), texte(o.reponse), enLignes(o.autresReponses), labelCategorie(texte(o.categorie))].join(" "),
    );
    return mots.every((m) => tout.includes(m));
  });
}
