// The page's one state store: the state document in force and the space it belongs to. Every
// screen reads these signals and changes the state only through the actions below; the state's
// life (loading, saving, the Engine's mirror) is in vie.ts and hears every change.
import { signal } from "@preact/signals";
import { PREFIXES, type Collection, type Enregistrement, type Etat } from "./types";

export function etatVide(): Etat {
  return {
    version: 2,
    reglages: {},
    entreprise: {},
    profilsClients: [],
    objections: [],
    contacts: [],
    interactions: [],
    appels: [],
    questionsFavorites: [],
    frameworks: [],
  };
}

/** The state document in force. Replaced (never mutated) by every change. */
export const etat = signal<Etat>(etatVide());

/** "chargement" until the active space's document is read; "pret" after. */
export const statutEtat = signal<"chargement" | "pret">("chargement");

export type ModeEspace = "demo" | "local" | "compte";

/** The space whose document is shown. "demo": the demonstration data, in its own space. */
export const espace = signal<{ mode: ModeEspace; compteId: string | null; libelle: string | null }>({
  mode: "local",
  compteId: null,
  libelle: null,
});

/** A message the user must see about the state (document set aside, save failed); null when none. */
export const alerteEtat = signal<string | null>(null);

export interface Changement {
  type: "ajout" | "maj" | "suppression" | "reglages" | "entreprise" | "remplacement" | "distant";
  col?: Collection;
  id?: string;
  /** "distant": applied from the server (synchronisation); absent: made on this computer. */
  origine?: "distant";
}

type Ecouteur = (e: Etat, c: Changement) => void;
const ecouteurs = new Set<Ecouteur>();

/** Hears every change made through the actions (saving, the Engine's mirror). */
export function surChangement(f: Ecouteur): () => void {
  ecouteurs.add(f);
  return () => ecouteurs.delete(f);
}

/** Installs a new document and tells the listeners; the actions here and in distant.ts only. */
export function appliquer(e: Etat, c: Changement): void {
  etat.value = e;
  for (const f of ecouteurs) {
    try {
      f(e, c);
    } catch (err) {
      console.error(err);
    }
  }
}

const ALPHABET = "abcdefghijklmnopqrstuvwxyz0123456789";

/** A record id: the collection's prefix, "_" and `n` random characters. */
export function nouvelId(prefixe: string, n = 8): string {
  const octets = new Uint8Array(n);
  crypto.getRandomValues(octets);
  let s = "";
  for (const o of octets) s += ALPHABET[o % 36];
  return `${prefixe}_${s}`;
}

let horloge: () => Date = () => new Date();
/** Tests fix the clock. */
export function definirHorloge(f: () => Date): void {
  horloge = f;
}
export function maintenantIso(): string {
  return horloge().toISOString();
}

/** Adds a record (or replaces the one with the same id, in place). Returns the stored record. */
export function ajouter<T extends Enregistrement>(col: Collection, rec: Omit<T, "id"> & { id?: string }): T {
  const m = maintenantIso();
  const r = { ...rec, id: rec.id || nouvelId(PREFIXES[col]), creeLe: rec.creeLe || m, majLe: m } as unknown as T;
  const liste = etat.value[col] as Enregistrement[];
  const i = liste.findIndex((x) => x.id === r.id);
  const nouvelle = i >= 0 ? liste.map((x, j) => (j === i ? r : x)) : [...liste, r];
  appliquer({ ...etat.value, [col]: nouvelle }, { type: "ajout", col, id: r.id });
  return r;
}

/** Shallow patch of one record; null when the id is unknown. */
export function maj<T extends Enregistrement>(col: Collection, id: string, patch: Partial<T>): T | null {
  const liste = etat.value[col] as Enregistrement[];
  const i = liste.findIndex((x) => x.id === id);
  if (i < 0) return null;
  const r = { ...liste[i], ...patch, id, majLe: maintenantIso() } as unknown as T;
  appliquer({ ...etat.value, [col]: liste.map((x, j) => (j === i ? r : x)) }, { type: "maj", col, id });
  return r;
}

/** Removes a record; a contact takes its interactions with it, a call the interactions about it. */
export function supprimer(col: Collection, id: string): boolean {
  const e = etat.value;
  const liste = e[col] as Enregistrement[];
  if (!liste.some((x) => x.id === id)) return false;
  const suivant: Etat = { ...e, [col]: liste.filter((x) => x.id !== id) };
  if (col === "contacts") suivant.interactions = e.interactions.filter((x) => x.contactId !== id);
  if (col === "appels") suivant.interactions = e.interactions.filter((x) => x.appelId !== id);
  appliquer(suivant, { type: "suppression", col, id });
  return true;
}

function fusion(base: Record<string, unknown>, patch: Record<string, unknown>): Record<string, unknown> {
  const r: Record<string, unknown> = { ...base };
  for (const [k, v] of Object.entries(patch)) {
    if (v === undefined) continue;
    const b = r[k];
    const objet = (x: unknown) => typeof x === "object" && x !== null && !Array.isArray(x);
    r[k] = objet(v) && objet(b) ? fusion(b as Record<string, unknown>, v as Record<string, unknown>) : v;
  }
  return r;
}

/** Deep merge into the settings. */
export function majReglages(patch: Record<string, unknown>): void {
  appliquer({ ...etat.value, reglages: fusion(etat.value.reglages, patch) }, { type: "reglages" });
}

/** Deep merge into the company and offer. */
export function majEntreprise(patch: Record<string, unknown>): void {
  appliquer({ ...etat.value, entreprise: fusion(etat.value.entreprise, patch) }, { type: "entreprise" });
}

/**
 * Replaces the whole document (loading a space, switching to or from the demonstration). Tells the
 * listeners only when `signaler` is set: a document just read needs no save.
 */
export function remplacerEtat(e: Etat, signaler = false): void {
  if (signaler) appliquer(e, { type: "remplacement" });
  else etat.value = e;
}
