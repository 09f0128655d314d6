// The inputs of the prompter state that come from the store rather than from the live call: the
// lifecycle spreads these into its `EntreeSouffleur`. Reading the signals here makes a change of
// the store or of the language ask for a send too.
import { catalogue, etapesPipeline, etat } from "../etat";
import { langue } from "../i18n";
import type { EntreeSouffleur, StyleSouffleur } from "./contrat";

type Brut = Record<string, unknown>;

/** The prompter's display settings: `vignette.*` of the settings, and the discreet setting `discret`. */
export function styleDepuisReglages(reglages: Brut): Partial<StyleSouffleur> {
  const v = (reglages.vignette && typeof reglages.vignette === "object" ? reglages.vignette : {}) as Brut;
  const nombre = (x: unknown) =>
    typeof x === "number" ? x : typeof x === "string" && x.trim() ? Number(x.replace(",", ".")) : undefined;
  const oui = (x: unknown) => x === true || x === "true";
  const discret = reglages.discret ?? v.mode_discret;
  return {
    theme: v.theme === "sombre" || v.theme === "clair" ? v.theme : "auto",
    tailleTexte: v.taille_texte === "petit" || v.taille_texte === "grand" ? v.taille_texte : "moyen",
    opacite: nombre(v.opacite),
    echelle: nombre(v.echelle),
    uneLigne: oui(v.une_ligne),
    masquerPartage: oui(v.masquer_partage),
    discret: discret === undefined ? true : oui(discret),
  };
}

export function entreeDuMagasin(): Pick<
  EntreeSouffleur,
  "langue" | "appels" | "interactions" | "etapesPipeline" | "categories" | "style"
> {
  const e = etat.value;
  const categories = catalogue.value?.CATEGORIES_OBJECTION;
  return {
    langue: langue.value,
    appels: e.appels,
    interactions: e.interactions,
    etapesPipeline: etapesPipeline.value,
    categories: Array.isArray(categories)
      ? categories.filter(
          (c): c is { id: string; label: string } => typeof c?.id === "string" && typeof c?.label === "string",
        )
      : [],
    style: styleDepuisReglages(e.reglages),
  };
}
