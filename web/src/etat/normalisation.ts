// A state document read from disk (or given by the Engine) made into the page's `Etat`, and the copy
// of it that the Engine may see. Members the page does not know are kept: the document is written
// back whole, so nothing another version of the application stored is lost.
import { etatVide } from "./store";
import type { Etat } from "./types";

const COLLECTIONS = ["profilsClients", "objections", "contacts", "interactions", "appels"] as const;

function estObjet(v: unknown): v is Record<string, unknown> {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}

function avecId(v: unknown): boolean {
  return estObjet(v) && typeof v.id === "string" && v.id !== "";
}

/**
 * The page's state from a parsed document: version 2, settings and company as objects, each
 * collection keeping only its records that are objects with an id, favourite questions with a text.
 */
export function normaliserEtat(brut: Record<string, unknown>): Etat {
  const e: Etat = { ...etatVide(), ...brut, version: 2 };
  e.reglages = estObjet(brut.reglages) ? brut.reglages : {};
  e.entreprise = estObjet(brut.entreprise) ? brut.entreprise : {};
  for (const col of COLLECTIONS) {
    const l = brut[col];
    (e as Record<string, unknown>)[col] = Array.isArray(l) ? l.filter(avecId) : [];
  }
  e.questionsFavorites = Array.isArray(brut.questionsFavorites)
    ? (brut.questionsFavorites.filter(
        (q) =>
          avecId(q) && typeof (q as { texte?: unknown }).texte === "string" && (q as { texte: string }).texte.trim() !== "",
      ) as Etat["questionsFavorites"])
    : [];
  e.frameworks = Array.isArray(brut.frameworks) ? (brut.frameworks.filter(avecId) as Etat["frameworks"]) : [];
  return e;
}

/** Members that stay in the page: conversations, agenda briefs, Murmur's memory and the pitch. */
const HORS_MOTEUR = [
  "murmurConversations",
  "briefsAgenda",
  "murmurMemoire",
  "murmurMemoireOffres",
  "argumentaire",
  "argumentairesOffres",
];

/** The copy of the state pushed into the Engine's mirror. */
export function miroir(e: Etat): Etat {
  const m: Etat = { ...e };
  for (const cle of HORS_MOTEUR) {
    if (!(cle in m)) continue;
    m[cle] = Array.isArray(m[cle]) ? [] : estObjet(m[cle]) ? {} : null;
  }
  m.frameworks = e.frameworks.filter((f) => !f.supprimeLe);
  return m;
}
