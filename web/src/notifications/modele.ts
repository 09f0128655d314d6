// The card model shared by the main window and the panel.

export interface ActionCarteModele {
  /** Action type sent back: "activer", "rejoindre", "preparerAppel", "ignorer", "nePlusAfficher"... */
  type: string;
  libelle: string;
}

export interface Carte {
  id: string;
  titre: string;
  texte?: string;
  actions?: ActionCarteModele[];
  [cle: string]: unknown;
}

export interface ModeleCartes {
  elements: Carte[];
}

/** What the panel sends back: `type` "pret", or a card action with the card's id. */
export interface ActionCarte {
  type: string;
  id?: string;
  [cle: string]: unknown;
}

export function lireModele(brut: unknown): ModeleCartes {
  const elements = brut && typeof brut === "object" ? (brut as { elements?: unknown }).elements : null;
  if (!Array.isArray(elements)) return { elements: [] };
  return {
    elements: elements.filter(
      (c): c is Carte => !!c && typeof c === "object" && typeof c.id === "string" && typeof c.titre === "string",
    ),
  };
}
