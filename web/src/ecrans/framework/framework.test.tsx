import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { catalogue } from "../../etat/catalogue";
import { etat, etatVide, statutEtat } from "../../etat/store";
import type { Enregistrement } from "../../etat/types";
import { langue } from "../../i18n";
import { ecranCourant, idCourant, reinitialiser, remplacer } from "../../navigation";
import { EcranFramework } from "./index";

const CATALOGUE = {
  METHODES: [
    { id: "aucune", label: "Aucune", etapes: [], details: [] },
    {
      id: "spin",
      label: "SPIN",
      description: "Faire dire au prospect pourquoi changer.",
      etapes: ["Situation", "Problème"],
      details: ["Le contexte.", "Les difficultés."],
    },
  ],
  GRILLES_QUALIFICATION: [
    {
      id: "bant",
      label: "BANT",
      items: [{ id: "budget", nom: "Budget", sigle: "B", pourquoi: "Sans budget, pas de deal." }],
    },
    { id: "meddic", label: "MEDDIC", items: [{ id: "metrics", nom: "Métriques", sigle: "M" }] },
  ],
  TYPES_APPEL: [{ id: "decouverte", label: "Découverte" }],
};

const MAISON: Enregistrement = {
  id: "fw_maison",
  nom: "Process maison",
  methode: "meddic",
  actif: true,
  parDefaut: true,
  majLe: "2026-01-01T00:00:00Z",
  etapes: [
    { id: "qualif", nom: "Qualifier", objectif: "Savoir si le projet est réel", criteres: ["Budget connu"], poids: 60 },
    { id: "demo", nom: "Démontrer", poids: 40, typesAppel: ["decouverte"] },
    { nom: "" },
  ],
  deroules: [{ type: "decouverte", temps: [{ id: "acc", nom: "Accroche", questions: ["Comment planifiez-vous ?"] }] }],
};
const AUTRE: Enregistrement = {
  id: "fw_autre",
  nom: "Autre process",
  actif: true,
  majLe: "2026-02-01T00:00:00Z",
  etapes: [{ nom: "Appeler" }],
};

let racine: HTMLElement;
beforeEach(() => {
  racine = document.createElement("div");
  document.body.append(racine);
  catalogue.value = CATALOGUE;
  statutEtat.value = "pret";
  reinitialiser("framework");
});
afterEach(() => {
  render(null, racine);
  racine.remove();
  langue.value = "fr";
});

const $ = <T extends Element = HTMLElement>(s: string) => racine.querySelector(s) as unknown as T;
// The screen as the shell shows it: its id follows the navigation.
const Vue = () => <EcranFramework id={idCourant.value} />;
const afficher = (id: string | null) =>
  act(() => {
    remplacer("framework", id);
    render(<Vue />, racine);
  });
const etapes = () => [...racine.querySelectorAll(":scope .etapes > .etape h4")].map((h) => h.firstChild!.textContent);

describe("sales cycle", () => {
  it.each<[string, string, Enregistrement[], string | null, string[]]>([
    ["the process the settings name", "fw_autre", [MAISON, AUTRE], "Autre process", ["Appeler"]],
    ["the default process", "spin", [MAISON, AUTRE], "Process maison", ["Qualifier", "Démontrer"]],
    [
      "the latest active one without a default",
      "aucune",
      [{ ...MAISON, parDefaut: false }, AUTRE],
      "Autre process",
      ["Appeler"],
    ],
    [
      "the catalogue's method",
      "spin",
      [{ ...MAISON, supprimeLe: "2026-01-02T00:00:00Z" }],
      "SPIN",
      ["Situation", "Problème"],
    ],
    ["nothing when no method is followed", "aucune", [{ ...AUTRE, actif: false }], null, []],
  ])("shows %s", async (_cas, methode, frameworks, nom, attendues) => {
    etat.value = { ...etatVide(), reglages: { methode }, frameworks };
    await afficher(null);
    if (nom === null) {
      expect($(".kv-vide").textContent).toContain("Aucune méthode de vente choisie");
      await act(() => $(".kv-vide button").click());
      expect(ecranCourant.value).toBe("reglages");
    } else {
      expect($("#titre-process").textContent).toContain(nom);
      expect(etapes().slice(0, attendues.length)).toEqual(attendues);
    }
  });

  it("shows a process's weights, criteria and call flows", async () => {
    etat.value = { ...etatVide(), frameworks: [MAISON] };
    await afficher(null);
    expect($(".etape").textContent).toContain("60 %");
    expect($(".etape").textContent).toContain("Budget connu");
    expect(racine.querySelectorAll(".etape")[1].textContent).toContain("Pour les appels : Découverte");
    const deroule = $('[data-type="decouverte"]');
    expect(deroule.querySelector("summary")!.textContent).toBe("Découverte");
    expect(deroule.textContent).toContain("Comment planifiez-vous ?");
  });

  it.each<[string, Enregistrement[], string, string[]]>([
    [
      "the process's own grid",
      [{ ...MAISON, qualification: { nom: "Notre grille", items: [{ id: "x", nom: "Urgence" }] } }],
      "Notre grille",
      ["x"],
    ],
    ["the grid of the process's method", [MAISON], "MEDDIC", ["metrics"]],
    ["BANT for a method without a grid", [{ ...MAISON, methode: "perso" }], "BANT", ["budget"]],
  ])("the scorecard tab shows %s", async (_cas, frameworks, nom, items) => {
    etat.value = { ...etatVide(), frameworks };
    await afficher("qualification");
    expect($('[aria-selected="true"]').getAttribute("data-vue")).toBe("qualification");
    expect($("#titre-grille").textContent).toBe(nom);
    expect([...racine.querySelectorAll("[data-item]")].map((i) => i.getAttribute("data-item"))).toEqual(items);
  });

  it("says honestly that the pitch is not in this version, and switches views by its tabs", async () => {
    etat.value = { ...etatVide(), frameworks: [MAISON] };
    langue.value = "en";
    await afficher("argumentaire:pc_1");
    expect($('[aria-selected="true"]').getAttribute("data-vue")).toBe("argumentaire");
    expect($(".kv-vide").textContent).toBe("The pitch is not available in this version yet.");
    await act(() => $('[data-vue="qualification"]').click());
    expect([ecranCourant.value, idCourant.value]).toEqual(["framework", "qualification"]);
    await act(() => {
      $('[role="tablist"]').dispatchEvent(new KeyboardEvent("keydown", { key: "ArrowLeft", bubbles: true }));
    });
    expect([ecranCourant.value, idCourant.value]).toEqual(["framework", null]);
    expect(document.activeElement).toBe($('[data-vue="process"]'));
  });
});
