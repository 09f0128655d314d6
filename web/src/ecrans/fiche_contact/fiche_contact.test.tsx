import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { catalogue } from "../../etat/catalogue";
import { etat, etatVide, statutEtat } from "../../etat/store";
import type { Contact } from "../../etat/types";
import { langue } from "../../i18n";
import { aller, ecranCourant, idCourant, reinitialiser } from "../../navigation";
import { EcranFicheContact } from "./index";

const CLAIRE: Contact = {
  id: "ct_claire",
  prenom: "Claire",
  nom: "Morel",
  societe: "Thermi'Services",
  email: "claire@thermi.fr",
  tel: "+33 6 12 45 78 90",
  tags: ["PME"],
  etape: "decouverte",
  valeur: 19000,
  probabilite: 40,
  prochaineAction: { texte: "Démo", echeance: "2026-06-01" },
  champs: { budget: "", decideur: "Karim", echeance: "", douleur: "" },
  majLe: "2026-01-01T00:00:00Z",
};

let racine: HTMLElement;
beforeEach(() => {
  racine = document.createElement("div");
  document.body.append(racine);
  catalogue.value = {
    ETAPES: [
      { id: "nouveau", label: "Nouveau" },
      { id: "decouverte", label: "Découverte" },
      { id: "gagne", label: "Gagné" },
    ],
    TYPES_INTERACTION: [
      { id: "note", label: "Note" },
      { id: "appel", label: "Appel" },
    ],
  };
  statutEtat.value = "pret";
  etat.value = {
    ...etatVide(),
    contacts: [CLAIRE],
    interactions: [
      {
        id: "in_1",
        contactId: "ct_claire",
        type: "appel",
        date: "2026-01-02T10:00:00Z",
        titre: "Prospection",
        appelId: "ap_1",
      },
      { id: "in_2", contactId: "ct_claire", type: "note", date: "2026-02-02T10:00:00Z", resume: "Rappeler après le 15" },
    ],
    appels: [
      {
        id: "ap_1",
        contactId: "ct_claire",
        titre: "Premier appel",
        debut: "2026-01-02T10:00:00Z",
        duree: 212,
        analyse: { score: 78 },
      },
      { id: "ap_2", contactId: "ct_autre", debut: "2026-01-05T10:00:00Z" },
    ],
  };
  reinitialiser("crm");
  aller("ficheContact", "ct_claire");
});
afterEach(() => {
  render(null, racine);
  racine.remove();
  langue.value = "fr";
});

const $ = <T extends Element = HTMLElement>(s: string) => racine.querySelector(s) as unknown as T;
const afficher = (id: string | null = "ct_claire") => act(() => render(<EcranFicheContact id={id} />, racine));
const claire = () => etat.value.contacts.find((c) => c.id === "ct_claire");

/** Types into a field and leaves it, as a user does. */
async function editer(champ: string, v: string) {
  await act(() => {
    const e = $<HTMLInputElement>(`[data-champ="${champ}"]`);
    e.value = v;
    e.dispatchEvent(new Event("input", { bubbles: true }));
    e.dispatchEvent(new Event("change", { bubbles: true }));
  });
}
const clic = (s: string) =>
  act(() => {
    $(s).click();
  });
const erreurDe = (champ: string) => $(`[data-champ="${champ}"]`).closest(".champ-fiche")!.querySelector(".kv-erreur-champ");

describe("contact sheet", () => {
  it.each<[string, string, Partial<Contact>]>([
    ["societe", "  Thermi Services SA ", { societe: "Thermi Services SA" }],
    ["email", "c.morel@thermi.fr", { email: "c.morel@thermi.fr" }],
    ["valeur", "21 500", { valeur: 21500 }],
    ["probabilite", "60", { probabilite: 60 }],
    ["champs.budget", "50 k€", { champs: { budget: "50 k€", decideur: "Karim", echeance: "", douleur: "" } }],
    [
      "prochaineAction.texte",
      "Envoyer la proposition",
      { prochaineAction: { texte: "Envoyer la proposition", echeance: "2026-06-01" } },
    ],
    ["notes", "45 techniciens", { notes: "45 techniciens" }],
  ])("saves a valid edit of %s into the state", async (champ, saisie, attendu) => {
    await afficher();
    await editer(champ, saisie);
    expect(claire()).toMatchObject(attendu);
    expect(erreurDe(champ)).toBeNull();
  });

  it.each([
    ["email", "claire@", "Adresse e-mail invalide", "Invalid e-mail address"],
    ["tel", "06 12 AB", "Le téléphone ne peut contenir", "The phone number may only contain"],
    ["valeur", "-300", "La valeur doit être un nombre", "The value must be a number"],
    ["valeur", "beaucoup", "La valeur doit être un nombre", "The value must be a number"],
    ["probabilite", "150", "La probabilité est un nombre entier", "The probability is a whole number"],
  ])("refuses %s = %j with a message in the user's language and changes nothing", async (champ, saisie, fr, en) => {
    for (const [l, message] of [
      ["fr", fr],
      ["en", en],
    ] as const) {
      langue.value = l;
      await afficher();
      const avant = etat.value;
      await editer(champ, saisie);
      expect(etat.value).toBe(avant);
      expect(erreurDe(champ)?.textContent).toContain(message);
      expect($<HTMLInputElement>(`[data-champ="${champ}"]`).value).toBe(saisie);
      // Escape gives back the saved value and clears the message
      await act(() => {
        $(`[data-champ="${champ}"]`).dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
      });
      expect($<HTMLInputElement>(`[data-champ="${champ}"]`).value).toBe(String(CLAIRE[champ as keyof Contact]));
      expect(erreurDe(champ)).toBeNull();
    }
  });

  it("commits a field on Enter and moves the stage with its menu", async () => {
    await afficher();
    await act(() => {
      const e = $<HTMLInputElement>('[data-champ="poste"]');
      e.value = "Directrice";
      e.dispatchEvent(new Event("input", { bubbles: true }));
      e.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true }));
    });
    expect(claire()!.poste).toBe("Directrice");
    await act(() => {
      const s = $<HTMLSelectElement>('[data-champ="etape"]');
      s.value = "gagne";
      s.dispatchEvent(new Event("change", { bubbles: true }));
    });
    expect(claire()!.etape).toBe("gagne");
  });

  it("adds and removes tags", async () => {
    await afficher();
    await act(() => {
      const e = $<HTMLInputElement>('[data-champ="tags"]');
      e.value = "chauffage, PME, salon";
      e.dispatchEvent(new Event("input", { bubbles: true }));
      e.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true }));
    });
    expect(claire()!.tags).toEqual(["PME", "chauffage", "salon"]);
    await clic('[data-tag="PME"] button');
    expect(claire()!.tags).toEqual(["chauffage", "salon"]);
  });

  it("shows the history newest first and adds a note to it", async () => {
    await afficher();
    const fil = () => [...racine.querySelectorAll("[data-interaction]")].map((e) => e.getAttribute("data-interaction"));
    expect(fil()).toEqual(["in_2", "in_1"]);

    await clic('[data-action="ajouter-note"]');
    expect(racine.querySelector(".ajout-note .kv-erreur-champ")!.textContent).toBe("La note est vide.");
    expect(etat.value.interactions).toHaveLength(2);

    await act(() => {
      const e = $<HTMLTextAreaElement>('[data-champ="note"]');
      e.value = "Budget validé par Karim";
      e.dispatchEvent(new Event("input", { bubbles: true }));
    });
    await clic('[data-action="ajouter-note"]');
    const note = etat.value.interactions.at(-1)!;
    expect(note).toMatchObject({ contactId: "ct_claire", type: "note", resume: "Budget validé par Karim" });
    expect(fil()[0]).toBe(note.id);
    expect($<HTMLTextAreaElement>('[data-champ="note"]').value).toBe("");
  });

  it("lists the contact's calls and leads to a call, or to a new call", async () => {
    await afficher();
    expect([...racine.querySelectorAll("[data-appel]")].map((e) => e.getAttribute("data-appel"))).toEqual(["ap_1"]);
    expect($('[data-appel="ap_1"]').textContent).toContain("Score 78/100");
    await clic('[data-appel="ap_1"]');
    expect([ecranCourant.value, idCourant.value]).toEqual(["ficheAppel", "ap_1"]);
    await clic('[data-action="appeler"]');
    expect([ecranCourant.value, idCourant.value]).toEqual(["nouvelAppel", "ct_claire"]);
  });

  it("deletes the contact and its history only after confirmation, keeping its calls", async () => {
    await afficher();
    await clic('[data-action="supprimer"]');
    expect($('[role="alertdialog"]').textContent).toContain("Claire Morel");
    expect(document.activeElement?.textContent).toBe("Annuler");
    await act(() => (document.activeElement as HTMLElement).click());
    expect($('[role="alertdialog"]')).toBeNull();
    expect(claire()).toBeDefined();

    await clic('[data-action="supprimer"]');
    await clic('[data-action="confirmer-suppression"]');
    expect(claire()).toBeUndefined();
    expect(etat.value.interactions).toEqual([]);
    expect(etat.value.appels).toHaveLength(2);
    expect(ecranCourant.value).toBe("crm");
  });

  it("says calmly that an unknown contact is not there, with a way back", async () => {
    await afficher("ct_inconnu");
    expect($("h1").textContent).toBe("Contact introuvable");
    await clic('[data-action="retour-pipeline"]');
    expect(ecranCourant.value).toBe("crm");
  });
});
