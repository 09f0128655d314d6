import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { aller, ecranCourant, idCourant, reinitialiser, type Ecran } from "../navigation";
import { SousOnglets } from "./SousOnglets";

let racine: HTMLElement;
beforeEach(() => {
  racine = document.createElement("div");
  document.body.append(racine);
  reinitialiser();
});
afterEach(() => {
  render(null, racine);
  racine.remove();
});

const actif = () => [...racine.querySelectorAll('[aria-current="page"]')].map((b) => b.getAttribute("data-onglet"));

describe("ecosystem sub-tabs", () => {
  it.each<[Ecran, string | null, string[]]>([
    ["profils", null, ["entreprise"]],
    ["profils", "clients", ["clients"]],
    ["profils", "offre", ["offre"]],
    ["ecosysteme", "positionnement", ["entreprise"]],
    ["ecosysteme", "cycle", ["cycle"]],
    ["qualification", null, ["cycle"]],
    ["argumentaire", "x", ["cycle"]],
    ["ecosysteme", "objections", ["objections"]],
    ["ressources", null, ["ressources"]],
    ["ecosysteme", "relances", []],
    ["crm", null, []],
  ])("at %s/%s highlights %j", async (ecran, id, attendu) => {
    aller(ecran, id);
    await act(() => render(<SousOnglets />, racine));
    expect(actif()).toEqual(attendu);
  });

  it("goes to the tab's screen on click and follows the change", async () => {
    await act(() => render(<SousOnglets />, racine));
    await act(() => racine.querySelector<HTMLElement>('[data-onglet="clients"]')!.click());
    expect([ecranCourant.value, idCourant.value]).toEqual(["profils", "clients"]);
    expect(actif()).toEqual(["clients"]);
    await act(() => racine.querySelector<HTMLElement>('[data-onglet="cycle"]')!.click());
    expect([ecranCourant.value, idCourant.value]).toEqual(["framework", null]);
    expect(actif()).toEqual(["cycle"]);
  });
});
