// The state document of a space ("etat.json", version 2), as far as the page reads it. Members the
// page does not know are kept as they are: the document is written back whole.

export type Iso = string;

export interface Enregistrement {
  id: string;
  creeLe?: Iso;
  majLe?: Iso;
  [cle: string]: unknown;
}

export interface Contact extends Enregistrement {
  prenom?: string;
  nom?: string;
  poste?: string;
  societe?: string;
  email?: string;
  tel?: string;
  linkedin?: string;
  tags?: string[];
  notes?: string;
  prochaineAction?: { texte: string; echeance: string | null } | null;
  champs?: { budget?: string; decideur?: string; echeance?: string; douleur?: string };
  profilClientId?: string | null;
  etape?: string;
  valeur?: number | null;
  probabilite?: number | null;
  source?: string;
  offreId?: string;
}

export interface Interaction extends Enregistrement {
  contactId: string;
  type: "appel" | "note" | "email" | "rdv" | string;
  date: Iso;
  titre?: string;
  resume?: string;
  appelId?: string;
}

export interface Segment {
  id?: string;
  locuteur: string;
  texte: string;
  debutMs: number;
  finMs: number;
  final?: boolean;
  interlocuteur?: number;
}

export interface Appel extends Enregistrement {
  contactId?: string;
  type?: string;
  objectif?: string;
  methode?: string;
  langue?: string;
  source?: string;
  titre?: string;
  debut?: Iso;
  /** Seconds. */
  duree?: number;
  statut?: string;
  transcript?: Segment[];
  aides?: { id: string; tache: string; tMs: number; demande?: string; resultat?: unknown }[];
  detections?: { tMs: number; categorie: string; extrait: string }[];
  notes?: (string | { texte: string })[];
  momentsMarques?: { id: string; tMs: number; note?: string }[];
  analyse?: { score?: number; verdict?: string; [cle: string]: unknown } | null;
}

export interface Reglages {
  onboarde?: boolean;
  commercial?: { prenom?: string; nom?: string; role?: string; email?: string; style?: string };
  langue?: string;
  methode?: string;
  [cle: string]: unknown;
}

export interface Etat {
  version: 2;
  reglages: Reglages;
  entreprise: Record<string, unknown>;
  profilsClients: Enregistrement[];
  objections: Enregistrement[];
  contacts: Contact[];
  interactions: Interaction[];
  appels: Appel[];
  questionsFavorites: { id: string; texte: string }[];
  frameworks: Enregistrement[];
  [cle: string]: unknown;
}

export type Collection = "profilsClients" | "objections" | "contacts" | "interactions" | "appels";

export const PREFIXES: Record<Collection, string> = {
  profilsClients: "pc",
  objections: "ob",
  contacts: "ct",
  interactions: "in",
  appels: "ap",
};
