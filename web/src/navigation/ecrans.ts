// The main window's screens, how a location is written in the page address, the aliases older
// screen names resolve to, and the sidebar section each location highlights.

export const ECRANS = [
  "aujourdhui",
  "tableauDeBord",
  "planning",
  "ecosysteme",
  "ressources",
  "tableau",
  "appels",
  "agenda",
  "crm",
  "ficheContact",
  "progresser",
  "equipe",
  "classement",
  "murmur",
  "profils",
  "framework",
  "qualification",
  "objections",
  "relances",
  "reglages",
  "admin",
  "nouvelAppel",
  "pretAppel",
  "enAppel",
  "ficheAppel",
  "analyse",
  "exemplaire",
  "galerie",
  "argumentaire",
] as const;

export type Ecran = (typeof ECRANS)[number];

export const ECRAN_PAR_DEFAUT: Ecran = "aujourdhui";

/** A screen and an optional record id or sub-tab. */
export interface Emplacement {
  ecran: Ecran;
  id: string | null;
}

const CONNUS: ReadonlySet<string> = new Set(ECRANS);

export function estEcran(texte: string): texte is Ecran {
  return CONNUS.has(texte);
}

/** An empty id is no id, so that a location and its fragment read back the same. */
export function emplacement(ecran: Ecran, id?: string | null): Emplacement {
  return { ecran, id: id ? id : null };
}

export function memeEmplacement(a: Emplacement, b: Emplacement): boolean {
  return a.ecran === b.ecran && a.id === b.id;
}

export function fragment(e: Emplacement): string {
  return "#/" + e.ecran + (e.id === null ? "" : "/" + encodeURIComponent(e.id));
}

/**
 * The location a page address's fragment names, before aliases: an unknown screen gives the
 * default screen, and an id that is not valid percent-encoding counts as no id.
 */
export function lireFragment(brut: string): Emplacement {
  let texte = brut.startsWith("#/") ? brut.slice(2) : brut.startsWith("#") ? brut.slice(1) : brut;
  const question = texte.indexOf("?");
  if (question >= 0) texte = texte.slice(0, question);
  const barre = texte.indexOf("/");
  const ecran = barre >= 0 ? texte.slice(0, barre) : texte;
  if (!estEcran(ecran)) return emplacement(ECRAN_PAR_DEFAUT);
  let id: string | null = null;
  if (barre >= 0) {
    try {
      id = decodeURIComponent(texte.slice(barre + 1));
    } catch {
      id = null;
    }
  }
  return emplacement(ecran, id);
}

/** The first rule that matches gives the result as it is; it is not resolved again. */
export function resoudreAlias({ ecran, id }: Emplacement): Emplacement {
  switch (ecran) {
    case "tableau":
      return emplacement("aujourdhui");
    case "analyse":
      return id === null ? { ecran, id } : emplacement("ficheAppel", id);
    case "agenda":
      return emplacement("planning", "rendezVous");
    case "classement":
      return emplacement("progresser", "classement");
    case "progresser":
      return id === "chiffres" ? emplacement("tableauDeBord") : { ecran, id };
    case "ecosysteme":
      switch (id) {
        case "clients":
        case "offre":
          return emplacement("profils", id);
        case "cycle":
          return emplacement("framework");
        case "objections":
          return emplacement("objections");
        case "argumentaire":
          return emplacement("framework", "argumentaire");
        case "ressources":
          return emplacement("ressources");
        case "relances":
          return { ecran, id };
        default:
          return emplacement("profils");
      }
    case "profils":
      return id === "positionnement" ? emplacement("profils") : { ecran, id };
    case "qualification":
      return emplacement("framework", "qualification");
    case "argumentaire":
      return emplacement("framework", id === null ? "argumentaire" : "argumentaire:" + id);
    default:
      return { ecran, id };
  }
}

export type SousOngletEcosysteme = "entreprise" | "clients" | "offre" | "cycle" | "objections" | "ressources" | "relances";

/** The "Mon écosystème" sub-tab a location shows, or null when it is not one of its screens. */
export function sousOngletEcosysteme({ ecran, id }: Emplacement): SousOngletEcosysteme | null {
  switch (ecran) {
    case "profils":
      return id === "clients" || id === "offre" ? id : "entreprise";
    case "framework":
    case "qualification":
    case "argumentaire":
      return "cycle";
    case "objections":
      return "objections";
    case "ressources":
      return "ressources";
    case "ecosysteme":
      return id === "relances" ? "relances" : "entreprise";
    default:
      return null;
  }
}

export type IdSection =
  | "aujourdhui"
  | "planning"
  | "crm"
  | "appels"
  | "relances"
  | "progresser"
  | "tableauDeBord"
  | "ecosysteme"
  | "equipe"
  | "murmur"
  | "reglages"
  | "admin";

const SECTION_PAR_ECRAN: Partial<Record<Ecran, IdSection>> = {
  aujourdhui: "aujourdhui",
  tableau: "aujourdhui",
  tableauDeBord: "tableauDeBord",
  crm: "crm",
  ficheContact: "crm",
  appels: "appels",
  ficheAppel: "appels",
  analyse: "appels",
  exemplaire: "appels",
  planning: "planning",
  agenda: "planning",
  relances: "relances",
  progresser: "progresser",
  classement: "progresser",
  equipe: "equipe",
  murmur: "murmur",
  reglages: "reglages",
  admin: "admin",
};

/** The sidebar section highlighted for a location, or null when none is. */
export function sectionSurlignee(e: Emplacement): IdSection | null {
  if (sousOngletEcosysteme(e) !== null) return "ecosysteme";
  return SECTION_PAR_ECRAN[e.ecran] ?? null;
}
