// The sales process in force, read for display: a stored process of the team (the one the settings
// name, else the default one, else the most recently changed active one), or else the catalogue's
// method. Stored records may be old or hand-edited: every field is read defensively.
import type { Etat } from "../etat/types";
import { texte } from "./materiel";

export interface EtapeLue {
  id: string;
  nom: string;
  objectif: string;
  criteres: string[];
  questions: string[];
  poids: number | null;
  /** Call types the step belongs to; empty means all. */
  typesAppel: string[];
}

export interface ItemGrille {
  id: string;
  nom: string;
  sigle: string;
  pourquoi: string;
  questions: string[];
}

export interface ProcessLu {
  origine: "process" | "methode";
  nom: string;
  description: string;
  etapes: EtapeLue[];
  deroules: { type: string; etapes: EtapeLue[] }[];
  grille: { nom: string; items: ItemGrille[] } | null;
}

const objet = (v: unknown): Record<string, unknown> | null =>
  v && typeof v === "object" && !Array.isArray(v) ? (v as Record<string, unknown>) : null;
const objets = (v: unknown) => (Array.isArray(v) ? v.map(objet).filter((x): x is Record<string, unknown> => !!x) : []);
const textes = (v: unknown) => (Array.isArray(v) ? v.filter((x): x is string => typeof x === "string" && !!x.trim()) : []);

function etapes(v: unknown): EtapeLue[] {
  return objets(v)
    .filter((e) => texte(e.nom).trim())
    .map((e, i) => ({
      id: texte(e.id) || `e${i + 1}`,
      nom: texte(e.nom),
      objectif: texte(e.objectif),
      criteres: textes(e.criteres),
      questions: textes(e.questions),
      poids: typeof e.poids === "number" && Number.isFinite(e.poids) ? e.poids : null,
      typesAppel: textes(e.typesAppel),
    }));
}

function items(v: unknown): ItemGrille[] {
  return objets(v)
    .filter((x) => texte(x.nom).trim())
    .map((x, i) => ({
      id: texte(x.id) || `item_${i + 1}`,
      nom: texte(x.nom),
      sigle: texte(x.sigle),
      pourquoi: texte(x.pourquoi),
      questions: textes(x.questions),
    }));
}

function grilleCatalogue(catalogue: Record<string, unknown> | null, id: string): ProcessLu["grille"] {
  const grilles = objets(catalogue?.GRILLES_QUALIFICATION);
  const g = grilles.find((x) => x.id === id) ?? grilles.find((x) => x.id === "bant");
  return g ? { nom: texte(g.label), items: items(g.items) } : null;
}

function processStocke(e: Etat): Record<string, unknown> | null {
  const vivants = objets(e.frameworks).filter((f) => texte(f.id) && !f.supprimeLe);
  const actifs = vivants.filter((f) => f.actif !== false && etapes(f.etapes).length > 0);
  const methode = texte(e.reglages?.methode);
  return (
    actifs.find((f) => f.id === methode) ??
    actifs.find((f) => f.parDefaut) ??
    [...actifs].sort((a, b) => texte(b.majLe).localeCompare(texte(a.majLe)))[0] ??
    null
  );
}

/** The process shown on the "Cycle" tab, or null when the user follows no method. */
export function processEnVigueur(e: Etat, catalogue: Record<string, unknown> | null): ProcessLu | null {
  const f = processStocke(e);
  if (f) {
    const q = objet(f.qualification);
    const grilleStockee = q && items(q.items).length ? { nom: texte(q.nom), items: items(q.items) } : null;
    return {
      origine: "process",
      nom: texte(f.nom),
      description: texte(f.description),
      etapes: etapes(f.etapes),
      deroules: objets(f.deroules)
        .map((d) => ({ type: texte(d.type), etapes: etapes(d.temps) }))
        .filter((d) => d.type && d.etapes.length),
      grille: grilleStockee ?? grilleCatalogue(catalogue, texte(f.methode)),
    };
  }
  const id = texte(e.reglages?.methode) || "aucune";
  const m = objets(catalogue?.METHODES).find((x) => x.id === id);
  if (!m || id === "aucune") return null;
  const details = textes(m.details);
  return {
    origine: "methode",
    nom: texte(m.label),
    description: texte(m.description),
    etapes: textes(m.etapes).map((nom, i) => ({
      id: `e${i + 1}`,
      nom,
      objectif: details[i] ?? "",
      criteres: [],
      questions: [],
      poids: null,
      typesAppel: [],
    })),
    deroules: [],
    grille: grilleCatalogue(catalogue, id),
  };
}
