import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { catalogue, definirHorloge, etat, etatVide, statutEtat, type Appel, type Etat } from "../../etat";
import { FILTRES_VIDES } from "../../etat/selecteurs";
import { langue } from "../../i18n";
import { ecranCourant, idCourant, reinitialiser } from "../../navigation";
import { EcranAppels } from ".";
import { filtresAppels } from "./choixFiltres";

// Monday 14 December 2026, 9:00 local time.
const MAINTENANT = new Date(2026, 11, 14, 9, 0);
const le = (jours: number, h = 10, m = 0) => new Date(2026, 11, 14 + jours, h, m).toISOString();

function etatDemo(): Etat {
  return {
    ...etatVide(),
    contacts: [
      { id: "ct_claire", prenom: "Claire", nom: "Morel", societe: "Thermi'Services" },
      { id: "ct_hugo", prenom: "Hugo", nom: "Lambert", societe: "Aquaflux" },
    ],
    appels: [
      {
        id: "ap_1",
        contactId: "ct_claire",
        type: "prospection",
        debut: le(-14),
        duree: 212,
        statut: "analyse",
        analyse: { score: 78 },
      },
      {
        id: "ap_2",
        contactId: "ct_hugo",
        type: "demo",
        debut: le(-1, 17, 30),
        duree: 3725,
        statut: "analyse",
        analyse: { score: 88 },
      },
      { id: "ap_3", type: "prospection", titre: "Appel entrant", debut: le(0, 8, 5), duree: 45, statut: "analyse_en_cours" },
    ],
  };
}

let racine: HTMLElement;
beforeEach(() => {
  racine = document.createElement("div");
  document.body.append(racine);
  definirHorloge(() => MAINTENANT);
  statutEtat.value = "pret";
  catalogue.value = {
    TYPES_APPEL: [
      { id: "prospection", label: "Prospection" },
      { id: "demo", label: "Démo" },
    ],
  };
});
afterEach(() => {
  render(null, racine);
  racine.remove();
  etat.value = etatVide();
  filtresAppels.value = FILTRES_VIDES;
  langue.value = "fr";
  definirHorloge(() => new Date());
  reinitialiser();
});

const $ = <T extends Element = HTMLElement>(s: string) => racine.querySelector(s) as T | null;
const lignes = () =>
  [...racine.querySelectorAll("tbody tr")].map((tr) =>
    [...tr.querySelectorAll("td")].map((td) =>
      [...td.querySelectorAll("span, div")].length
        ? [...td.querySelectorAll("span")].map((s) => s.textContent).join(" / ")
        : td.textContent,
    ),
  );
const ids = () => [...racine.querySelectorAll<HTMLElement>("tbody tr")].map((tr) => tr.dataset.id);

async function choisir(selecteur: string, valeur: string, evenement = "change") {
  await act(() => {
    const e = $<HTMLInputElement>(selecteur)!;
    e.value = valeur;
    e.dispatchEvent(new Event(evenement, { bubbles: true }));
  });
}

describe("call list", () => {
  it("lists every call newest first with date, contact, type, duration, score and status", async () => {
    etat.value = etatDemo();
    await act(() => render(<EcranAppels id={null} />, racine));
    expect($("#compte-appels")!.textContent).toBe("3 appels");
    expect(lignes()).toEqual([
      ["Aujourd'hui 08:05", "Sans contact / Appel entrant", "Prospection", "0:45", "", "Analyse en cours"],
      ["Hier 17:30", "Hugo Lambert / Aquaflux", "Démo", "1:02:05", "88", "Analysé"],
      ["30 nov. 10:00", "Claire Morel / Thermi'Services", "Prospection", "3:32", "78", "Analysé"],
    ]);
    expect($(".kv-score.exemplaire")!.textContent).toBe("88");
    expect($(".kv-score.solide")!.textContent).toBe("78");

    await act(() => {
      langue.value = "en";
    });
    expect($("#compte-appels")!.textContent).toBe("3 calls");
    expect(lignes()[0][0]).toBe("Today 08:05");
    expect(lignes()[0][5]).toBe("Being analysed");
  });

  it.each([
    ["#recherche-appels", "aquaflux", "input", ["ap_2"]],
    ["#recherche-appels", "claire thermi", "input", ["ap_1"]],
    ["#recherche-appels", "entrant", "input", ["ap_3"]],
    ["#filtre-type", "prospection", "change", ["ap_3", "ap_1"]],
    ["#filtre-periode", "7j", "change", ["ap_3", "ap_2"]],
    ["#filtre-score", "nonNote", "change", ["ap_3"]],
  ])("narrows with %s = %j", async (selecteur, valeur, evenement, attendu) => {
    etat.value = etatDemo();
    await act(() => render(<EcranAppels id={null} />, racine));
    await choisir(selecteur, valeur, evenement);
    expect(ids()).toEqual(attendu);
    expect($("#compte-appels")!.textContent).toBe(`${attendu.length} sur 3 appels`);
  });

  it("says when nothing matches and clears the filters", async () => {
    etat.value = etatDemo();
    await act(() => render(<EcranAppels id={null} />, racine));
    await choisir("#recherche-appels", "personne", "input");
    expect($("table")).toBeNull();
    expect(racine.textContent).toContain("Aucun appel ne correspond à ces filtres.");
    await act(() => $<HTMLButtonElement>(".kv-vide .kv-appels-effacer")!.click());
    expect(ids()).toHaveLength(3);
    expect($<HTMLInputElement>("#recherche-appels")!.value).toBe("");
  });

  it("opens a call with Enter or a click, and moves between rows with the arrows", async () => {
    etat.value = etatDemo();
    await act(() => render(<EcranAppels id={null} />, racine));
    const rangees = [...racine.querySelectorAll<HTMLElement>("tbody tr")];
    rangees[0].focus();
    const touche = (k: string) => {
      document.activeElement!.dispatchEvent(new KeyboardEvent("keydown", { key: k, bubbles: true }));
    };
    await act(() => touche("ArrowDown"));
    expect(document.activeElement).toBe(rangees[1]);
    await act(() => touche("End"));
    await act(() => touche("ArrowUp"));
    expect(document.activeElement).toBe(rangees[1]);
    await act(() => touche("Enter"));
    expect([ecranCourant.value, idCourant.value]).toEqual(["ficheAppel", "ap_2"]);
    await act(() => rangees[2].click());
    expect([ecranCourant.value, idCourant.value]).toEqual(["ficheAppel", "ap_1"]);
  });

  it("renders a window of rows and shows more on demand", async () => {
    const appels: Appel[] = Array.from({ length: 450 }, (_, i) => ({
      id: `ap_${String(i).padStart(4, "0")}`,
      type: "prospection",
      debut: new Date(Date.UTC(2026, 0, 1) + i * 3_600_000).toISOString(),
      duree: 60,
    }));
    etat.value = { ...etatVide(), appels };
    await act(() => render(<EcranAppels id={null} />, racine));
    expect($("#compte-appels")!.textContent).toBe("450 appels");
    expect(ids()).toHaveLength(200);
    expect(ids()[0]).toBe("ap_0449");
    expect($("#plus-appels")!.textContent).toBe("Afficher 200 de plus (250 restants)");
    await act(() => $<HTMLButtonElement>("#plus-appels")!.click());
    await act(() => $<HTMLButtonElement>("#plus-appels")!.click());
    expect(ids()).toHaveLength(450);
    expect($("#plus-appels")).toBeNull();
    // A new filter starts again from the first window.
    await choisir("#filtre-score", "nonNote");
    expect(ids()).toHaveLength(200);
  });

  it("says what to do when there is no call yet", async () => {
    await act(() => render(<EcranAppels id={null} />, racine));
    expect($("#compte-appels")!.textContent).toBe("0 appel");
    expect($("table")).toBeNull();
    expect(racine.textContent).toContain("Aucun appel pour l'instant.");
    expect($("#recherche-appels")).toBeNull();
  });
});
