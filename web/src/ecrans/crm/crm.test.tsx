import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { jourLocal } from "../../etat/contacts";
import { catalogue } from "../../etat/catalogue";
import { etat, etatVide, statutEtat } from "../../etat/store";
import type { Contact } from "../../etat/types";
import { langue } from "../../i18n";
import { ecranCourant, idCourant, reinitialiser } from "../../navigation";
import { CARTES_PAR_PAGE } from "./colonnes";
import { EcranCrm } from "./index";

const ETAPES = [
  { id: "nouveau", label: "Nouveau", couleur: "#878A94" },
  { id: "decouverte", label: "Découverte", couleur: "#3D6BFF" },
  { id: "gagne", label: "Gagné", couleur: "#0E9F6E" },
];

const hier = jourLocal(new Date(Date.now() - 86400000));
const demain = jourLocal(new Date(Date.now() + 86400000));

const CONTACTS: Contact[] = [
  {
    id: "ct_claire",
    prenom: "Claire",
    nom: "Morel",
    societe: "Thermi'Services",
    etape: "decouverte",
    valeur: 19000,
    prochaineAction: { texte: "Démo avec Karim", echeance: hier },
    majLe: "2026-01-02T00:00:00Z",
  },
  {
    id: "ct_julien",
    prenom: "Julien",
    nom: "Faure",
    societe: "Faure Clim",
    etape: "decouverte",
    valeur: 6000,
    prochaineAction: { texte: "Premier appel", echeance: demain },
    majLe: "2026-01-01T00:00:00Z",
  },
  { id: "ct_sans", societe: "Acme", etape: "etape-disparue", valeur: 0, majLe: "2026-01-03T00:00:00Z" },
];

let racine: HTMLElement;
beforeEach(() => {
  racine = document.createElement("div");
  document.body.append(racine);
  catalogue.value = { ETAPES };
  statutEtat.value = "pret";
  etat.value = { ...etatVide(), contacts: CONTACTS };
  reinitialiser("crm");
});
afterEach(() => {
  render(null, racine);
  racine.remove();
  langue.value = "fr";
});

const $ = <T extends Element = HTMLElement>(s: string) => racine.querySelector(s) as unknown as T;
const cartes = (etape: string) =>
  [...racine.querySelectorAll(`[data-etape="${etape}"] [data-contact]`)].map((c) => c.getAttribute("data-contact"));
const afficher = () => act(() => render(<EcranCrm id={null} />, racine));

async function saisir(s: string, v: string) {
  await act(() => {
    const e = $<HTMLInputElement>(s);
    e.value = v;
    e.dispatchEvent(new Event("input", { bubbles: true }));
  });
}
const touche = (el: Element, key: string) =>
  act(() => {
    el.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true }));
  });

const soumettre = () =>
  act(() => {
    $("form.nouveau-contact").dispatchEvent(new Event("submit", { bubbles: true, cancelable: true }));
  });

describe("pipeline screen", () => {
  it("shows each stage in catalogue order with its count, total value and cards", async () => {
    await afficher();
    const colonnes = [...racine.querySelectorAll(".colonne")];
    expect(colonnes.map((c) => c.getAttribute("data-etape"))).toEqual(["nouveau", "decouverte", "gagne"]);
    // a contact of a stage the catalogue no longer has stays visible in the first column
    expect(cartes("nouveau")).toEqual(["ct_sans"]);
    expect(cartes("decouverte")).toEqual(["ct_claire", "ct_julien"]);
    const entete = $('[data-etape="decouverte"] header');
    expect(entete.querySelector("[data-compte]")!.textContent).toBe("2 contacts");
    expect(entete.querySelector("[data-total]")!.textContent!.replace(/\s/g, "")).toBe("25000€");
    expect($('[data-contact="ct_claire"] .action').classList.contains("en-retard")).toBe(true);
    expect($('[data-contact="ct_julien"] .action').classList.contains("en-retard")).toBe(false);

    langue.value = "en";
    await afficher();
    expect(entete.querySelector("[data-total]")!.textContent).toBe("€25,000");
    expect($('[data-contact="ct_claire"] .action').textContent).toContain("Late");
  });

  it("filters the cards with the search box and opens a contact's sheet on click", async () => {
    await afficher();
    await saisir('[data-champ="recherche"]', "faure");
    expect(cartes("decouverte")).toEqual(["ct_julien"]);
    expect(cartes("nouveau")).toEqual([]);
    await saisir('[data-champ="recherche"]', "zzz");
    expect(racine.textContent).toContain("Aucun contact ne correspond");
    await saisir('[data-champ="recherche"]', "");
    await act(() => $('[data-contact="ct_claire"] [data-action="ouvrir"]').click());
    expect([ecranCourant.value, idCourant.value]).toEqual(["ficheContact", "ct_claire"]);
  });

  it("moves a card to another stage with the keyboard menu, and gives the focus back", async () => {
    await afficher();
    const bouton = $('[data-contact="ct_julien"] [data-action="etape"]');
    bouton.focus();
    await touche(bouton, "ArrowDown");
    const menu = $('[data-contact="ct_julien"] [role="menu"]');
    expect(document.activeElement?.getAttribute("data-etape")).toBe("decouverte");
    await touche(menu, "ArrowDown");
    expect(document.activeElement?.getAttribute("data-etape")).toBe("gagne");
    await act(async () => {
      (document.activeElement as HTMLElement).click();
      await new Promise((ok) => setTimeout(ok, 0));
    });
    expect(etat.value.contacts.find((c) => c.id === "ct_julien")!.etape).toBe("gagne");
    expect(etat.value.interactions).toEqual([]);
    expect(cartes("gagne")).toEqual(["ct_julien"]);
    expect(document.activeElement).toBe($('[data-contact="ct_julien"] [data-action="etape"]'));
    expect($('[role="status"]').textContent).toContain("Julien Faure déplacé vers « Gagné »");

    // Escape closes without moving
    await touche($('[data-contact="ct_claire"] [data-action="etape"]'), "ArrowDown");
    await touche($('[data-contact="ct_claire"] [role="menu"]'), "Escape");
    expect($('[role="menu"]')).toBeNull();
    expect(etat.value.contacts.find((c) => c.id === "ct_claire")!.etape).toBe("decouverte");
  });

  it("moves a card dropped on another column", async () => {
    await afficher();
    await act(() => {
      $('[data-contact="ct_claire"]').dispatchEvent(new Event("dragstart", { bubbles: true }));
      const cible = $('[data-etape="nouveau"]');
      cible.dispatchEvent(new Event("dragover", { bubbles: true, cancelable: true }));
      cible.dispatchEvent(new Event("drop", { bubbles: true, cancelable: true }));
    });
    expect(etat.value.contacts.find((c) => c.id === "ct_claire")!.etape).toBe("nouveau");
    expect(cartes("nouveau")).toContain("ct_claire");
  });

  it("adds a contact only once its fields are valid", async () => {
    await afficher();
    await act(() => $('[data-action="nouveau-contact"]').click());
    await saisir('.nouveau-contact [data-champ="nom"]', "Garnier");
    await saisir('.nouveau-contact [data-champ="email"]', "zoe@garnier");
    await saisir('.nouveau-contact [data-champ="valeur"]', "douze");
    const avant = etat.value;
    await soumettre();
    expect(etat.value).toBe(avant);
    expect(racine.querySelector(".nouveau-contact")!.textContent).toContain("Adresse e-mail invalide");
    expect(racine.querySelector(".nouveau-contact")!.textContent).toContain("nombre positif");
    expect(document.activeElement).toBe($('.nouveau-contact [data-champ="email"]'));

    await saisir('.nouveau-contact [data-champ="email"]', "zoe@garnier.fr");
    await saisir('.nouveau-contact [data-champ="valeur"]', "12 500");
    await soumettre();
    expect($(".nouveau-contact")).toBeNull();
    const cree = etat.value.contacts.at(-1)!;
    expect(document.activeElement).toBe($(`[data-contact="${cree.id}"] [data-action="ouvrir"]`));
    expect(etat.value.contacts.at(-1)).toMatchObject({
      nom: "Garnier",
      email: "zoe@garnier.fr",
      valeur: 12500,
      etape: "nouveau",
    });
  });

  it("draws a page of cards per column out of thousands, counting them all", async () => {
    const n = 3000;
    etat.value = {
      ...etatVide(),
      contacts: Array.from({ length: n }, (_, i) => ({ id: `ct_${i}`, nom: `Nom ${i}`, etape: "nouveau", valeur: 1 })),
    };
    await afficher();
    expect(cartes("nouveau")).toHaveLength(CARTES_PAR_PAGE);
    expect($('[data-etape="nouveau"] [data-compte]').textContent).toBe(`${n} contacts`);
    await act(() => $('[data-etape="nouveau"] .plus').click());
    expect(cartes("nouveau")).toHaveLength(2 * CARTES_PAR_PAGE);
  });

  it("says it is loading until the state and the stages are there", async () => {
    catalogue.value = null;
    await afficher();
    expect($('[role="status"]').textContent).toBe("Chargement du pipeline…");
    expect(racine.querySelector(".colonne")).toBeNull();
  });
});
