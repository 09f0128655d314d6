import { render } from "preact";
import { afterEach, describe, expect, it, vi } from "vitest";
import { langue } from "../i18n";
import { construireEtatSouffleur } from "./construction";
import type { EntreeSouffleur, EtatSouffleur } from "./contrat";
import { entreeVide } from "./fixtures";
import { chronoTexte, VueSouffleur } from "./vue";

const envoyes = vi.hoisted(() => [] as unknown[]);
vi.mock("../hote", async (original) => ({
  ...(await original<typeof import("../hote")>()),
  emettreVers: async (_f: string, _n: string, charge: unknown) => void envoyes.push(charge),
}));
const { raccourciAide } = await import("./Souffleur");

const etatDe = (p: Partial<EntreeSouffleur> = {}): EtatSouffleur => construireEtatSouffleur({ ...entreeVide(), ...p });

function afficher(e: EtatSouffleur | null, clavier = false) {
  const racine = document.createElement("div");
  const agir = vi.fn();
  render(<VueSouffleur e={e} agir={agir} clavier={clavier} />, racine);
  const bouton = (texte: string) =>
    [...racine.querySelectorAll("button")].find((b) => b.textContent?.trim() === texte || b.title === texte);
  return { racine, agir, bouton };
}

afterEach(() => {
  langue.value = "fr";
  envoyes.length = 0;
});

describe("prompter view", () => {
  it.each<[string, EtatSouffleur | null, string]>([
    ["no state yet", null, "Prêt pour le prochain appel"],
    ["no call", etatDe({ etat: "inactif" }), "Prêt pour le prochain appel"],
    ["connecting", etatDe({ etat: "connexion" }), "Connexion en cours…"],
    ["saving after the call", etatDe({ etat: "termine" }), "Enregistrement de l'appel…"],
  ])("is calm outside a call: %s", (_cas, e, texte) => {
    const { racine } = afficher(e);
    expect(racine.textContent).toContain(texte);
    expect(racine.querySelector(".kv-souffleur-boutons")).toBeNull();
  });

  it("speaks English", () => {
    langue.value = "en";
    expect(afficher(null).racine.textContent).toContain("Ready for the next call");
    const { racine } = afficher(etatDe({ chrono: 3725 }));
    expect(racine.textContent).toContain("1:02:05");
    expect(racine.textContent).toContain("Objection");
    expect(racine.textContent).toContain("End");
  });

  it.each<[string, Partial<EntreeSouffleur>, string[]]>([
    ["a sales call: three buttons with their shortcuts", {}, ["Objection Ctrl+1", "Questions Ctrl+2", "Récap Ctrl+3"]],
    ["Ctrl+Alt chosen", { toucheAlt: true }, ["Objection Ctrl+Alt+1", "Questions Ctrl+Alt+2", "Récap Ctrl+Alt+3"]],
    ["a meeting: the recap only", { reunion: true }, ["Récap Ctrl+3"]],
  ])("shows the help buttons: %s", (_cas, p, boutons) => {
    const { racine, agir } = afficher(etatDe(p));
    const liste = [...racine.querySelectorAll(".kv-souffleur-boutons button")];
    expect(liste.map((b) => b.textContent)).toEqual(boutons);
    (liste[liste.length - 1] as HTMLButtonElement).click();
    expect(agir).toHaveBeenCalledWith({ type: "demander", tache: "recap", texte: "" });
  });

  it("asks for help from the keyboard with the shortcuts of the state", () => {
    const touche = (code: string, alt = false) => new KeyboardEvent("keydown", { code, ctrlKey: true, altKey: alt });
    expect(raccourciAide(touche("Digit2"), etatDe())).toBe(true);
    expect(raccourciAide(touche("Digit2", true), etatDe())).toBe(false);
    expect(raccourciAide(touche("Digit1", true), etatDe({ toucheAlt: true }))).toBe(true);
    expect(raccourciAide(touche("Digit1"), etatDe({ reunion: true }))).toBe(false);
    expect(raccourciAide(touche("Digit3"), etatDe({ etat: "inactif" }))).toBe(false);
    expect(envoyes).toEqual([
      { type: "demander", tache: "questions", texte: "" },
      { type: "demander", tache: "objection", texte: "" },
    ]);
  });

  it("shows the objection card with the words to answer, and the end of the wait once answered", () => {
    const base = {
      carte: { tMs: 1000, categorie: "prix" },
      categories: [{ id: "prix", label: "Prix" }],
      transcript: [{ locuteur: "prospect", texte: "C'est trop cher.", debutMs: 1000, finMs: 2000 }],
      tMs: 3000,
    };
    const { racine, bouton, agir } = afficher(etatDe(base));
    expect(racine.querySelector(".kv-souffleur-objection")?.textContent).toContain("Prospect : « C'est trop cher. »");
    bouton("Répondre")!.click();
    bouton("Ignorer")!.click();
    expect(agir.mock.calls).toEqual([[{ type: "demander", tache: "objection", texte: "" }], [{ type: "ignorerDetection" }]]);
    const repondu = afficher(etatDe({ ...base, aides: [{ id: "ai_1", tache: "objection", tMs: 2500, statut: "enCours" }] }));
    expect(repondu.bouton("Répondre")).toBeUndefined();
    expect(repondu.racine.querySelector(".kv-souffleur-objection strong")?.textContent).toBe("Prix");
  });

  it("streams a help answer as it arrives, then offers feedback when signed in", () => {
    const aide = { id: "ai_1", tache: "objection", tMs: 10, statut: "enCours" as const, partiel: { aDire: "Je compr" } };
    const enCours = afficher(etatDe({ aides: [aide], connecte: true })).racine;
    expect(enCours.querySelector(".kv-souffleur-aide")?.getAttribute("aria-busy")).toBe("true");
    expect(enCours.querySelector(".kv-souffleur-grand")?.textContent).toBe("Je compr");
    expect(enCours.textContent).toContain("Murmur réfléchit…");
    const fini = { ...aide, statut: "ok" as const, resultat: { aDire: "Je comprends.", relance: "Par rapport à quoi ?" } };
    const { racine, bouton, agir } = afficher(etatDe({ aides: [fini], connecte: true }));
    expect(racine.querySelector(".kv-souffleur-grand")?.textContent).toBe("Je comprends.");
    expect(racine.textContent).toContain("Par rapport à quoi ?");
    bouton("+1")!.click();
    expect(agir).toHaveBeenCalledWith({ type: "voter", aideId: "ai_1", utile: true });
    expect(afficher(etatDe({ aides: [fini], connecte: true, simule: true })).bouton("+1")).toBeUndefined();
  });

  it("renders model text as text, never as markup", () => {
    const aide = {
      id: "ai_1",
      tache: "libre",
      tMs: 10,
      statut: "ok" as const,
      resultat: { reponse: "<img src=x onerror=alert(1)>" },
    };
    const { racine } = afficher(etatDe({ aides: [aide] }));
    expect(racine.querySelector("img")).toBeNull();
    expect(racine.textContent).toContain("<img src=x onerror=alert(1)>");
  });

  it("shows the guidance, the flow's progress and the proposals to accept", () => {
    const e = etatDe({
      deroule: {
        etapes: [
          { id: "a", nom: "Accroche" },
          { id: "b", nom: "Découverte", questions: ["Qu'est-ce qui vous freine ?"] },
        ],
        cochees: ["a"],
        courante: "b",
        phase: "",
        rappel: "le budget",
        questionsCochees: [],
        questionProposee: null,
        changementMs: null,
        prochaineEtapeDatee: false,
        creneau: "",
      },
      propositions: [{ id: "q1", champ: "budget", valeur: "20 k€", extrait: "on a 20 k€" }],
    });
    const { racine, bouton, agir } = afficher(e);
    expect(racine.querySelector(".kv-souffleur-guide")?.textContent).toBe("À demanderQu'est-ce qui vous freine ?");
    expect(racine.querySelector("progress")?.getAttribute("value")).toBe("1");
    expect(racine.textContent).toContain("Étape 2/2 · Découverte");
    bouton("Ajouter à la fiche")!.click();
    bouton("Guidage")!.click();
    expect(agir.mock.calls).toEqual([[{ type: "accepterQualification", id: "q1" }], [{ type: "basculerGuidage" }]]);
  });

  it("takes a free question, a note or a request to Murmur in keyboard mode", async () => {
    const { racine, bouton, agir } = afficher(etatDe(), true);
    const champ = racine.querySelector("input")!;
    champ.value = "  Quel délai ? ";
    champ.dispatchEvent(new Event("input"));
    racine.querySelector("form")!.dispatchEvent(new Event("submit", { cancelable: true }));
    expect(agir).toHaveBeenLastCalledWith({ type: "demander", tache: "libre", texte: "Quel délai ?" });
    champ.value = "rappeler lundi";
    champ.dispatchEvent(new Event("input"));
    await new Promise((r) => setTimeout(r, 0));
    bouton("Noter")!.click();
    expect(agir).toHaveBeenLastCalledWith({ type: "note", texte: "rappeler lundi" });
    champ.value = "Ajoute une relance lundi";
    champ.dispatchEvent(new Event("input"));
    await new Promise((r) => setTimeout(r, 0));
    bouton("Murmur")!.click();
    expect(agir).toHaveBeenLastCalledWith({ type: "murmur", texte: "Ajoute une relance lundi" });
  });

  it("shows the end panel and its actions", () => {
    const fin = {
      appelId: "ap_1",
      secondes: 600,
      metriques: { dureeSec: 600, partVous: 40, questionsVous: 2 },
      recap: { points: ["Budget 20 k€"] },
      enCours: false,
      erreur: null,
      prochaineEtape: "Démo jeudi",
      score: 72,
      objections: [],
    };
    const { racine, bouton, agir } = afficher(etatDe({ etat: "termine", fin }));
    expect(racine.textContent).toContain("Vous 40\u00a0% du temps de parole · 2 questions posées");
    expect(racine.textContent).toContain("Budget 20 k€");
    expect(racine.textContent).toContain("72/100");
    bouton("Voir l'analyse")!.click();
    expect(agir).toHaveBeenCalledWith({ type: "voirAnalyse" });
  });

  it("folds the call's context: contact card, objective, brief, Murmur's proposals to decide", () => {
    const e = etatDe({
      contact: { id: "ct_1", prenom: "Ada", nom: "Lovelace", societe: "Analytique", champs: { budget: "20 k€" } },
      appel: {
        id: "ap_actuel",
        objectif: "Qualifier",
        brief: { objectifMesurable: "Date de démo fixée", pointsCles: ["Parler du DAF"] },
      },
      groupes: [
        {
          id: "g1",
          tMs: 1000,
          question: "Ajoute une relance",
          elements: [
            { id: "el_1", genre: "proposition", texte: "Relance lundi", statut: "attente" },
            { id: "el_2", genre: "proposition", texte: "Note", statut: "applique" },
          ],
        },
      ],
    });
    const { racine, bouton, agir } = afficher(e);
    const details = racine.querySelector("details")!;
    expect(details.open).toBe(false);
    expect(details.querySelector("summary")?.textContent).toBe("Contexte de l'appel · Ada Lovelace · Analytique");
    expect(details.textContent).toContain("Date de démo fixée");
    expect(details.textContent).toContain("Parler du DAF");
    expect(details.textContent).toContain("20 k€");
    expect(details.querySelectorAll("button")).toHaveLength(2);
    bouton("Valider")!.click();
    expect(agir).toHaveBeenCalledWith({ type: "murmurDecider", elementId: "el_1", valider: true });
    expect(afficher(etatDe({ appel: null })).racine.querySelector("details")).toBeNull();
  });

  it.each([
    [0, "0:00"],
    [59.9, "0:59"],
    [754, "12:34"],
    [3600, "1:00:00"],
  ])("writes the call clock: %s s is %s", (s, texte) => {
    expect(chronoTexte(s)).toBe(texte);
  });
});
