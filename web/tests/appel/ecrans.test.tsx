// The call screens as the salesperson meets them: preparing and starting a call (or the
// demonstration), then the live call with its help, notes, pause, end and recap.
import { render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { catalogue } from "../../src/etat/catalogue";
import { EnAppel } from "../../src/ecrans/en_appel/EnAppel";
import { NouvelAppel } from "../../src/ecrans/nouvel_appel/NouvelAppel";
import { PretAppel } from "../../src/ecrans/pret_appel/PretAppel";
import type { Brouillon } from "../../src/appel";
import { langue } from "../../src/i18n";
import { banc, CATALOGUE } from "./banc";

let racine: HTMLElement;
beforeEach(() => {
  racine = document.createElement("div");
  document.body.append(racine);
  catalogue.value = {
    ...CATALOGUE,
    METHODES: [
      { id: "aucune", label: "Aucune" },
      { id: "spin", label: "SPIN" },
    ],
    LANGUES: [
      { id: "fr", label: "Français" },
      { id: "en", label: "Anglais" },
    ],
  };
});
afterEach(() => {
  render(null, racine);
  racine.remove();
  langue.value = "fr";
});

const bouton = (texte: string) =>
  [...racine.querySelectorAll("button")].find((b) => b.textContent?.includes(texte)) as HTMLButtonElement;

async function choisir(libelle: string, valeur: string) {
  const champ = [...racine.querySelectorAll("label")].find((l) => l.textContent?.startsWith(libelle));
  const select = champ!.querySelector("select, input") as HTMLSelectElement | HTMLInputElement;
  await act(() => {
    select.value = valeur;
    select.dispatchEvent(new Event(select.tagName === "SELECT" ? "change" : "input", { bubbles: true }));
  });
}

describe("new call screen", () => {
  it("starts the call prepared in the form and shows it", async () => {
    const b = banc({ etat: { contacts: [{ id: "ct_1", prenom: "Claire", nom: "Martin", societe: "Thermi" }] } });
    const versAppel = vi.fn();
    await act(() => render(<NouvelAppel c={b.cycle} contactId="ct_1" versAppel={versAppel} />, racine));
    expect(racine.querySelector("select")!.value).toBe("ct_1");
    await choisir("Type d'appel", "demo");
    await choisir("Objectif", "  Valider la démo  ");
    await choisir("Méthode", "spin");
    await act(async () => bouton("Démarrer l'appel").click());
    expect(versAppel).toHaveBeenCalled();
    await act(() => b.horloge.avancer(0));
    expect(b.record()).toMatchObject({
      contactId: "ct_1",
      type: "demo",
      objectif: "Valider la démo",
      methode: "spin",
      source: "micro+mac",
    });
  });

  it("starts the demonstration, in English too", async () => {
    langue.value = "en";
    const b = banc({ moteur: { scenarioDemo: () => ({ tours: [] }) } });
    await act(() => render(<NouvelAppel c={b.cycle} contactId={null} versAppel={() => {}} />, racine));
    expect(racine.querySelector("h1")!.textContent).toBe("New call");
    await act(async () => bouton("Start a demonstration call").click());
    await act(() => b.horloge.avancer(0));
    expect(b.cycle.demo.value).toBe(true);
    expect(b.record()).toMatchObject({ source: "demo" });
  });
});

describe("call-ready screen", () => {
  it("hands the form's draft over, shows its flow and an absent brief, then starts that call", async () => {
    catalogue.value = {
      ...catalogue.value,
      MODELES_DEROULE: [
        { id: "autre", types: { decouverte: [{ id: "x", nom: "Ailleurs" }] } },
        {
          id: "simple",
          conseille: true,
          types: {
            decouverte: [
              { id: "cadre", nom: "Cadre", objectif: "Poser le cadre." },
              { id: "douleur", nom: "Douleur" },
            ],
          },
        },
      ],
    };
    const b = banc({ etat: { contacts: [{ id: "ct_1", prenom: "Claire", nom: "Martin" }] } });
    let prepare: Brouillon | null = null;
    await act(() =>
      render(<NouvelAppel c={b.cycle} contactId="ct_1" versAppel={() => {}} versPret={(x) => (prepare = x)} />, racine),
    );
    await choisir("Objectif", "  Chiffrer la douleur ");
    await act(async () => bouton("Préparer l'appel").click());
    expect(prepare).toMatchObject({ contactId: "ct_1", type: "decouverte", objectif: "Chiffrer la douleur" });
    expect(b.record()).toBeNull();

    const versAppel = vi.fn();
    await act(() => render(<PretAppel c={b.cycle} brouillon={prepare} modifier={() => {}} versAppel={versAppel} />, racine));
    const texte = racine.textContent!;
    expect(texte).toContain("Claire Martin");
    expect(texte).toContain("Chiffrer la douleur");
    expect(texte).toContain("pas encore dans cette version");
    expect([...racine.querySelectorAll("ol li strong")].map((x) => x.textContent)).toEqual(["Cadre", "Douleur"]);
    await act(async () => bouton("Démarrer l'appel").click());
    await act(() => b.horloge.avancer(0));
    expect(versAppel).toHaveBeenCalled();
    expect(b.record()).toMatchObject({ contactId: "ct_1", type: "decouverte", objectif: "Chiffrer la douleur" });
  });

  it("without a prepared call offers to prepare one, in English too", async () => {
    langue.value = "en";
    const modifier = vi.fn();
    await act(() =>
      render(<PretAppel c={banc().cycle} brouillon={null} modifier={modifier} versAppel={() => {}} />, racine),
    );
    expect(racine.textContent).toContain("No call prepared.");
    await act(async () => bouton("Prepare a call").click());
    expect(modifier).toHaveBeenCalled();
  });
});

describe("live call screen", () => {
  it("shows the transcript and the help as text, pauses, answers Ctrl+2, ends with the recap", async () => {
    const b = banc({
      generer: async (tache) => ({
        resultat: { questions: [`<b>${tache}</b> : comment planifiez-vous ?`] },
        modele: "m",
        demo: false,
      }),
    });
    const nouvelAppel = vi.fn();
    await b.cycle.demarrer({ type: "decouverte" });
    await act(() => render(<EnAppel c={b.cycle} nouvelAppel={nouvelAppel} voirAnalyse={() => {}} />, racine));
    await act(async () => {
      b.dire("prospect", "Nous perdons deux heures le lundi.", 0, 2000);
      await b.horloge.avancer(3000);
    });
    expect(racine.querySelector('[role="timer"]')!.textContent).toBe("00:03");
    expect(racine.textContent).toContain("Nous perdons deux heures le lundi.");

    await act(async () => bouton("Questions à poser").click());
    await act(() => b.horloge.avancer(0));
    expect(racine.querySelector(".en-appel-aide-lignes")!.textContent).toBe("<b>questions</b> : comment planifiez-vous ?");
    expect(racine.querySelector(".en-appel-aide-lignes b")).toBeNull();

    await act(async () => bouton("Pause").click());
    expect(b.cycle.etat.value).toBe("pause");
    expect(bouton("Reprendre")).toBeTruthy();
    await act(async () => bouton("Reprendre").click());

    await act(async () => {
      window.dispatchEvent(new KeyboardEvent("keydown", { code: "Digit2", key: "2", ctrlKey: true }));
      await b.horloge.avancer(0);
    });
    expect(b.generer).toHaveBeenCalledTimes(2);

    const note = racine.querySelector(".en-appel-notes input") as HTMLInputElement;
    await act(() => {
      note.value = "Relancer vendredi";
      note.dispatchEvent(new Event("input", { bubbles: true }));
    });
    await act(async () => note.form!.requestSubmit());
    expect(b.cycle.notes.value.map((n) => n.texte)).toEqual(["Relancer vendredi"]);

    await act(async () => {
      bouton("Terminer l'appel").click();
      await b.horloge.avancer(0);
    });
    expect(racine.querySelector("h1")!.textContent).toBe("Appel terminé");
    expect(racine.textContent).toContain("Durée : 00:03");
    await act(async () => bouton("Fermer").click());
    expect(b.cycle.etat.value).toBe("inactif");
    expect(nouvelAppel).toHaveBeenCalled();
  });

  it("while connecting offers a cancel that leaves no call", async () => {
    const b = banc({ audio: () => new Promise(() => {}) });
    void b.cycle.demarrer({ type: "decouverte" });
    await act(() => render(<EnAppel c={b.cycle} nouvelAppel={() => {}} voirAnalyse={() => {}} />, racine));
    await act(() => b.horloge.avancer(0));
    expect(racine.querySelector("h1")!.textContent).toBe("Connexion à l'appel…");
    await act(async () => {
      bouton("Annuler").click();
      await b.horloge.avancer(0);
    });
    expect(b.cycle.etat.value).toBe("inactif");
    expect(racine.textContent).toContain("Aucun appel en cours.");
  });
});
