// The sidebar: the main sections in order, then "Réglages" and, for operators, "Admin".
import { t } from "../i18n";
import type { Ecran, IdSection } from "./ecrans";
import { TEXTES } from "./textes";

type CleTexte = keyof typeof TEXTES;

interface DefinitionSection {
  id: IdSection;
  titre: CleTexte;
  icone: string;
  cible: Ecran;
  raccourci: string | null;
  aide: CleTexte | null;
}

/** A section as the sidebar shows it, its texts in the interface language. */
export interface Section {
  id: IdSection;
  titre: string;
  icone: string;
  cible: Ecran;
  raccourci: string | null;
  aide: string | null;
}

const principale = (id: IdSection & Ecran & CleTexte, icone: string, raccourci: string | null): DefinitionSection => ({
  id,
  titre: id,
  icone,
  cible: id,
  raccourci,
  aide: `${id}Aide` as CleTexte,
});

const PRINCIPALES: readonly DefinitionSection[] = [
  principale("aujourdhui", "sun.max", "Ctrl+1"),
  principale("planning", "calendar", "Ctrl+2"),
  principale("crm", "rectangle.split.3x1", "Ctrl+3"),
  principale("appels", "phone", "Ctrl+4"),
  principale("relances", "arrow.uturn.forward", "Ctrl+5"),
  principale("progresser", "chart.line.uptrend.xyaxis", "Ctrl+6"),
  principale("tableauDeBord", "chart.bar.xaxis", "Ctrl+7"),
  principale("ecosysteme", "circle.hexagongrid", "Ctrl+8"),
  principale("equipe", "person.3", null),
];

const REGLAGES: DefinitionSection = {
  id: "reglages",
  titre: "reglages",
  icone: "slider.horizontal.3",
  cible: "reglages",
  raccourci: null,
  aide: null,
};
const ADMIN: DefinitionSection = {
  id: "admin",
  titre: "admin",
  icone: "shield.lefthalf.filled",
  cible: "admin",
  raccourci: null,
  aide: null,
};

/** Ctrl+n goes to the n-th of these targets; the team section has no shortcut. */
export const CIBLES_RACCOURCIS: readonly Ecran[] = PRINCIPALES.filter((s) => s.raccourci !== null).map((s) => s.cible);

function traduire(d: DefinitionSection): Section {
  return { ...d, titre: t(TEXTES, d.titre), aide: d.aide === null ? null : t(TEXTES, d.aide) };
}

export interface CompteBarre {
  /** The account belongs to a team. */
  equipe: boolean;
  /** The product's own operator. */
  operateur: boolean;
}

/** The sidebar for an account: main sections, then the sections below them. */
export function sectionsBarre(compte: CompteBarre): { principales: Section[]; dessous: Section[] } {
  return {
    principales: PRINCIPALES.filter((s) => s.id !== "equipe" || compte.equipe).map(traduire),
    dessous: (compte.operateur ? [REGLAGES, ADMIN] : [REGLAGES]).map(traduire),
  };
}
