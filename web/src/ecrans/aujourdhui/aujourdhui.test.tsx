import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { catalogue, definirHorloge, etat, etatVide, statutEtat, type Etat } from "../../etat";
import { langue } from "../../i18n";
import { ecranCourant, idCourant, reinitialiser } from "../../navigation";
import { EcranAujourdhui, MAX_RELANCES } from ".";

// Monday 14 December 2026, 9:00 local time.
const MAINTENANT = new Date(2026, 11, 14, 9, 0);
const le = (jours: number, h = 10, m = 0) => new Date(2026, 11, 14 + jours, h, m).toISOString();

function etatDemo(): Etat {
  return {
    ...etatVide(),
    reglages: { commercial: { prenom: "Thomas" } },
    contacts: [
      {
        id: "ct_claire",
        prenom: "Claire",
        nom: "Morel",
        prochaineAction: { texte: "Démo avec Karim", echeance: "2026-12-17" },
      },
      {
        id: "ct_hugo",
        prenom: "Hugo",
        nom: "Lambert",
        prochaineAction: { texte: "Envoyer la proposition", echeance: "2026-12-14" },
      },
      {
        id: "ct_lea",
        prenom: "Léa",
        nom: "Girard",
        prochaineAction: { texte: "Point sur les conditions", echeance: "2026-12-10" },
      },
    ],
    interactions: [
      { id: "in_1", contactId: "ct_claire", type: "rdv", date: le(0, 14, 30), titre: "Découverte" },
      { id: "in_2", contactId: "ct_claire", type: "rdv", date: le(-2, 14), titre: "Rendez-vous passé" },
    ],
    appels: [
      { id: "ap_1", contactId: "ct_claire", type: "prospection", debut: le(-14), duree: 212, analyse: { score: 78 } },
      { id: "ap_2", contactId: "ct_hugo", type: "demo", debut: le(-1, 17, 30), duree: 1860, analyse: { score: 52 } },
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
  langue.value = "fr";
  definirHorloge(() => new Date());
  reinitialiser();
});

/** Each element's visible texts, leaf by leaf, joined by spaces. */
const textes = (s: string) =>
  [...racine.querySelectorAll(s)].map((e) =>
    [e, ...e.querySelectorAll("*")]
      .filter((x) => !x.children.length)
      .map((x) => x.textContent!.replace(/\s+/g, " ").trim())
      .filter(Boolean)
      .join(" "),
  );
const bouton = (section: string, texte: string) =>
  [...racine.querySelectorAll<HTMLButtonElement>(`${section} button`)].find((b) => b.textContent?.includes(texte))!;

describe("today screen", () => {
  it("shows the day: meetings, late and due follow-ups, latest calls and the week", async () => {
    etat.value = etatDemo();
    await act(() => render(<EcranAujourdhui id={null} />, racine));
    expect(racine.querySelector("h1")!.textContent).toBe("Bonjour Thomas");
    expect(textes("#rendez-vous li")).toEqual(["14:30 Découverte Claire Morel"]);
    expect(textes("#relances .retard li")).toEqual(["Léa Girard Point sur les conditions prévu le 10 déc."]);
    expect(textes("#relances .kv-groupe:not(.retard) li")).toEqual(["Hugo Lambert Envoyer la proposition"]);
    expect(textes("#derniers-appels li")).toEqual([
      "Hugo Lambert Hier 17:30 · Démo · 31:00 52",
      "Claire Morel 30 nov. 10:00 · Prospection · 3:32 78",
    ]);
    expect(racine.querySelector("#derniers-appels .kv-score.faible")!.textContent).toBe("52");
    expect(textes("#semaine dd")[0]).toBe("0");

    await act(() => {
      langue.value = "en";
    });
    expect(racine.querySelector("h1")!.textContent).toBe("Good morning, Thomas");
    expect(textes("#relances .retard li")).toEqual(["Léa Girard Point sur les conditions due 10 Dec"]);
  });

  it.each([
    ["#relances", "Léa Girard", "ficheContact", "ct_lea"],
    ["#rendez-vous", "Découverte", "ficheContact", "ct_claire"],
    ["#derniers-appels", "Hugo Lambert", "ficheAppel", "ap_2"],
    ["#derniers-appels", "Tous les appels", "appels", null],
    [".kv-aujourdhui-tete", "Nouvel appel", "nouvelAppel", null],
  ])("in %s, %s opens %s", async (section, texte, ecran, id) => {
    etat.value = etatDemo();
    await act(() => render(<EcranAujourdhui id={null} />, racine));
    await act(() => bouton(section, texte).click());
    expect([ecranCourant.value, idCourant.value]).toEqual([ecran, id]);
  });

  it("says what to do when the day is empty, and that no calendar is connected", async () => {
    await act(() => render(<EcranAujourdhui id={null} />, racine));
    expect(racine.querySelector("h1")!.textContent).toBe("Bonjour");
    expect(textes(".kv-aujourdhui-vide")).toEqual([
      "Aucun rendez-vous noté pour aujourd'hui.",
      "Rien à relancer aujourd'hui. Les prochaines actions de vos contacts apparaîtront ici le jour venu.",
      "Aucun appel pour l'instant. Lancez le premier avec « Nouvel appel ».",
    ]);
    expect(racine.textContent).toContain("Aucun agenda connecté");
    expect(racine.textContent).toContain("Aucun appel noté cette semaine");
    expect(racine.querySelector("#tous-appels")).toBeNull();
  });

  it("keeps a long backlog short until asked for all of it", async () => {
    const contacts = Array.from({ length: 12 }, (_, i) => ({
      id: `ct_${i}`,
      nom: `Contact ${String(i).padStart(2, "0")}`,
      prochaineAction: { texte: "Rappeler", echeance: "2026-12-01" },
    }));
    etat.value = { ...etatVide(), contacts };
    await act(() => render(<EcranAujourdhui id={null} />, racine));
    expect(racine.querySelectorAll("#relances li")).toHaveLength(MAX_RELANCES);
    await act(() => bouton("#relances", `Voir les ${12 - MAX_RELANCES} autres`).click());
    expect(racine.querySelectorAll("#relances li")).toHaveLength(12);
    expect(racine.querySelector(".kv-tout-voir")).toBeNull();
  });

  it("shows progress while the data loads", async () => {
    statutEtat.value = "chargement";
    await act(() => render(<EcranAujourdhui id={null} />, racine));
    expect(racine.querySelector("[role=status]")!.textContent).toBe("Chargement de vos données…");
  });
});
