import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { catalogue } from "../../etat/catalogue";
import { etat, etatVide, statutEtat } from "../../etat/store";
import { langue } from "../../i18n";
import { reinitialiser } from "../../navigation";
import { EcranObjections } from "./index";

const CATEGORIES = [
  { id: "prix", label: "Prix" },
  { id: "timing", label: "Timing" },
  { id: "concurrent", label: "Concurrent en place" },
];
const OBJECTIONS = [
  { id: "ob_cher", categorie: "prix", libelle: "C'est trop cher.", reponse: "Combien d'heures perdez-vous ?" },
  {
    id: "ob_outil",
    categorie: "concurrent",
    libelle: "On a déjà un outil.",
    reponse: "Qu'est-ce qui vous manque ?",
    autresReponses: ["Il fait la replanification ?"],
  },
  { id: "ob_tard", categorie: "timing", libelle: "Rappelez-moi en septembre.", reponse: "Qu'est-ce qui change d'ici là ?" },
];

let racine: HTMLElement;
beforeEach(() => {
  racine = document.createElement("div");
  document.body.append(racine);
  catalogue.value = { CATEGORIES_OBJECTION: CATEGORIES };
  statutEtat.value = "pret";
  etat.value = { ...etatVide(), objections: structuredClone(OBJECTIONS) };
  reinitialiser("objections");
});
afterEach(() => {
  render(null, racine);
  racine.remove();
  langue.value = "fr";
});

const $ = <T extends Element = HTMLElement>(s: string) => racine.querySelector(s) as unknown as T;
const afficher = () => act(() => render(<EcranObjections id={null} />, racine));
const affichees = () => [...racine.querySelectorAll("[data-objection]")].map((e) => e.getAttribute("data-objection"));
async function saisir(s: string, v: string, type = "input") {
  await act(() => {
    const e = $<HTMLInputElement>(s);
    e.value = v;
    e.dispatchEvent(new Event(type, { bubbles: true }));
  });
}
const soumettre = () =>
  act(() => {
    $("form").dispatchEvent(new Event("submit", { bubbles: true, cancelable: true }));
  });

describe("objection answers", () => {
  it("groups the answers by category in the catalogue's order", async () => {
    await afficher();
    expect([...racine.querySelectorAll("[data-categorie]")].map((s) => s.getAttribute("data-categorie"))).toEqual([
      "prix",
      "timing",
      "concurrent",
    ]);
    expect($('[data-categorie="concurrent"] h3').textContent).toContain("Concurrent en place");
  });

  it.each([
    ["cher", ["ob_cher"]],
    ["CONCURRENT", ["ob_outil"]], // the category label
    ["replanification", ["ob_outil"]], // another answer
    ["qu'est-ce   qui", ["ob_tard", "ob_outil"]],
    ["septembre change", ["ob_tard"]],
    ["", ["ob_cher", "ob_tard", "ob_outil"]],
  ])("search %j shows %j", async (q, ids) => {
    await afficher();
    await saisir('[data-champ="recherche"]', q);
    expect(affichees()).toEqual(ids);
  });

  it("says so when nothing matches", async () => {
    langue.value = "en";
    await afficher();
    await saisir('[data-champ="recherche"]', "licence");
    expect(affichees()).toEqual([]);
    expect($('[role="status"]').textContent).toBe("No objection matches “licence”.");
  });

  it("adds an answer, refuses one without its answer, edits and deletes", async () => {
    await afficher();
    await act(() => $('[data-action="nouvelle"]').click());
    await saisir('[data-champ="categorie"]', "timing", "change");
    await saisir('[data-champ="libelle"]', "Pas maintenant.");
    await soumettre();
    expect(etat.value.objections).toHaveLength(3);
    expect($("#objection-reponse-erreur").textContent).toBe("Écrivez votre réponse.");
    expect(document.activeElement).toBe($('[data-champ="reponse"]'));

    await saisir('[data-champ="reponse"]', "Qu'est-ce qui serait différent dans trois mois ?");
    await saisir('[data-champ="autresReponses"]', "Et si on bloquait une date ?\n");
    await soumettre();
    expect(etat.value.objections[3]).toMatchObject({
      categorie: "timing",
      libelle: "Pas maintenant.",
      autresReponses: ["Et si on bloquait une date ?"],
    });

    await act(() => $('[data-objection="ob_cher"] [data-action="modifier"]').click());
    await saisir('[data-champ="reponse"]', "Regardons le retour sur investissement.");
    await soumettre();
    expect(etat.value.objections[0]).toMatchObject({ id: "ob_cher", reponse: "Regardons le retour sur investissement." });
    expect(document.activeElement).toBe($('[data-action="nouvelle"]'));

    await act(() => $('[data-objection="ob_cher"] [data-action="supprimer"]').click());
    await act(() => $('[data-objection="ob_cher"] [data-action="confirmer"]').click());
    expect(etat.value.objections.map((o) => o.id)).not.toContain("ob_cher");
  });

  it("says what to do when the library is empty", async () => {
    etat.value = { ...etat.value, objections: [] };
    await afficher();
    expect($(".kv-vide").textContent).toContain("Aucune réponse préparée");
  });
});
