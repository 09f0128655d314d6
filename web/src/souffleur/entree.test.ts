import { afterEach, describe, expect, it } from "vitest";
import { catalogue, etat, etatVide } from "../etat";
import { langue } from "../i18n";
import { styleSouffleur } from "./construction";
import { entreeDuMagasin, styleDepuisReglages } from "./entree";

afterEach(() => {
  etat.value = etatVide();
  catalogue.value = null;
  langue.value = "fr";
});

describe("prompter inputs from the store", () => {
  it.each<[string, Record<string, unknown>, Record<string, unknown>]>([
    [
      "defaults: discreet on, system theme",
      {},
      { theme: "auto", tailleTexte: "moyen", opacite: 100, echelle: 1, uneLigne: false, discret: true },
    ],
    [
      "the prompter's settings",
      {
        vignette: { theme: "sombre", taille_texte: "grand", opacite: "75", une_ligne: true, masquer_partage: "true" },
        discret: false,
      },
      { theme: "sombre", tailleTexte: "grand", opacite: 75, uneLigne: true, masquerPartage: true, discret: false },
    ],
    [
      "the assistant's discreet switch when the setting is absent",
      { vignette: { mode_discret: false } },
      { discret: false },
    ],
    [
      "values out of range or unreadable",
      { vignette: { theme: "rose", opacite: "beaucoup", echelle: 7 } },
      { theme: "auto", opacite: 100, echelle: 1.5 },
    ],
  ])("%s", (_cas, reglages, attendu) => {
    expect(styleSouffleur(styleDepuisReglages(reglages))).toMatchObject(attendu);
  });

  it("takes the store's records, the catalogue's labels and the language", () => {
    langue.value = "en";
    catalogue.value = {
      ETAPES: [{ id: "qualifie", label: "Qualified" }],
      CATEGORIES_OBJECTION: [{ id: "prix", label: "Price" }, { id: 3 }],
    };
    etat.value = { ...etatVide(), appels: [{ id: "ap_1" }], reglages: { vignette: { theme: "clair" } } };
    expect(entreeDuMagasin()).toMatchObject({
      langue: "en",
      appels: [{ id: "ap_1" }],
      interactions: [],
      etapesPipeline: [{ id: "qualifie", label: "Qualified" }],
      categories: [{ id: "prix", label: "Price" }],
      style: { theme: "clair" },
    });
  });
});
