import { afterEach, describe, expect, it } from "vitest";
import { appliquerDistant, viderDistant } from "./distant";
import { etat, etatVide, surChangement, type Changement } from "./store";
import type { Etat } from "./types";

afterEach(() => {
  etat.value = etatVide();
});

describe("changes from the server", () => {
  it("put records as received, remove only what is named, and are heard as remote in one step", () => {
    etat.value = {
      ...etatVide(),
      contacts: [
        { id: "ct_1", nom: "Ancien", majLe: "2026-03-01T10:00:00.000Z" },
        { id: "ct_2", nom: "Parti", majLe: "2026-03-01T10:00:00.000Z" },
      ],
      interactions: [{ id: "in_1", contactId: "ct_2", type: "note", date: "2026-03-01" }],
    } as Etat;
    const entendus: Changement[] = [];
    const fin = surChangement((_, c) => entendus.push(c));
    appliquerDistant(
      [
        {
          col: "contacts",
          mettre: [
            { id: "ct_1", nom: "Nouveau", majLe: "2026-03-02T10:00:00.123456Z" },
            { id: "ct_3", nom: "Arrivé" },
          ],
          retirer: ["ct_2"],
        },
        { col: "offres", mettre: [{ id: "of_1", nom: "Offre" }] },
      ],
      { nom: "Atelier" },
    );
    fin();
    const e = etat.value;
    expect(e.contacts).toEqual([
      { id: "ct_1", nom: "Nouveau", majLe: "2026-03-02T10:00:00.123456Z" },
      { id: "ct_3", nom: "Arrivé" },
    ]);
    // The server sends the deletions of dependent records itself.
    expect(e.interactions).toHaveLength(1);
    expect([e.offres, e.entreprise]).toEqual([[{ id: "of_1", nom: "Offre" }], { nom: "Atelier" }]);
    expect(entendus).toEqual([{ type: "distant", origine: "distant" }]);
    expect(appliquerDistant([{ col: "contacts", mettre: [], retirer: [] }])).toBe(false);
  });

  it("empties the synchronised lists and the company profile, keeping the settings", () => {
    etat.value = {
      ...etatVide(),
      reglages: { onboarde: true },
      entreprise: { nom: "A" },
      contacts: [{ id: "ct_1" }],
    } as Etat;
    viderDistant(["contacts", "offres"], true);
    expect(etat.value).toMatchObject({ reglages: { onboarde: true }, entreprise: {}, contacts: [], offres: [] });
  });
});
