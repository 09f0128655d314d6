import { signal } from "@preact/signals";
import { afterEach, describe, expect, it, vi } from "vitest";
import { traiterActionSouffleur } from "./actions";
import type { ActionsSouffleur } from "./contrat";
import { entreeVide } from "./fixtures";

const envoyes = vi.hoisted(() => [] as { fenetre: string; nom: string; charge: unknown }[]);
vi.mock("../hote", async (original) => ({
  ...(await original<typeof import("../hote")>()),
  emettreVers: async (fenetre: string, nom: string, charge: unknown) => {
    envoyes.push({ fenetre, nom, charge });
  },
}));
const { brancherSouffleur } = await import("./controle");

function faux(): ActionsSouffleur & { appels: unknown[][] } {
  const appels: unknown[][] = [];
  const noms: (keyof ActionsSouffleur)[] = [
    "demander",
    "pause",
    "reprendre",
    "terminer",
    "marquerMoment",
    "ajouterNote",
    "ignorerDetection",
    "effacerErreur",
    "voter",
    "accepterQualification",
    "ignorerQualification",
    "murmur",
    "murmurDecider",
    "survolFin",
    "voirAnalyse",
    "fermerFin",
    "ouvrirApp",
    "ouvrirPage",
    "masquer",
    "preparer",
    "oubliContinuer",
    "oubliTerminer",
    "basculerGuidage",
  ];
  const a = { appels } as ActionsSouffleur & { appels: unknown[][] };
  for (const n of noms)
    (a as unknown as Record<string, unknown>)[n] = (...args: unknown[]) => void appels.push([n, ...args]);
  return a;
}

describe("prompter actions in the main window", () => {
  it.each<[Record<string, unknown>, unknown[]]>([
    [{ type: "demander", tache: "objection" }, ["demander", "objection", ""]],
    [{ type: "demander", tache: "questions", texte: "  sur le budget " }, ["demander", "questions", "sur le budget"]],
    [{ type: "demander", tache: "libre", texte: "Quel délai ?" }, ["demander", "libre", "Quel délai ?"]],
    [{ type: "pause" }, ["pause"]],
    [{ type: "reprendre" }, ["reprendre"]],
    [{ type: "terminer" }, ["terminer"]],
    [{ type: "moment" }, ["marquerMoment"]],
    [{ type: "note", texte: "Rappeler lundi" }, ["ajouterNote", "Rappeler lundi"]],
    [{ type: "ignorerDetection" }, ["ignorerDetection"]],
    [{ type: "effacerErreur" }, ["effacerErreur"]],
    [{ type: "voter", aideId: "ai_1", utile: false }, ["voter", "ai_1", false]],
    [{ type: "accepterQualification", id: "q1" }, ["accepterQualification", "q1"]],
    [{ type: "ignorerQualification", id: "q2" }, ["ignorerQualification", "q2"]],
    [{ type: "murmur", texte: "Résume" }, ["murmur", "Résume"]],
    [{ type: "murmurDecider", elementId: "el_1", valider: true }, ["murmurDecider", "el_1", true]],
    [{ type: "survolFin", actif: true }, ["survolFin", true]],
    [{ type: "voirAnalyse" }, ["voirAnalyse"]],
    [{ type: "fermerFin" }, ["fermerFin"]],
    [{ type: "ouvrirApp" }, ["ouvrirApp"]],
    [{ type: "ouvrirPage" }, ["ouvrirPage"]],
    [{ type: "masquer" }, ["masquer"]],
    [{ type: "preparer" }, ["preparer"]],
    [{ type: "oubliContinuer" }, ["oubliContinuer"]],
    [{ type: "oubliTerminer" }, ["oubliTerminer"]],
    [{ type: "basculerGuidage", ignore: 1 }, ["basculerGuidage"]],
  ])("carries out %j", (charge, appel) => {
    const a = faux();
    expect(traiterActionSouffleur(charge, "souffleur", a, () => {})).toBe("faite");
    expect(a.appels).toEqual([appel]);
  });

  it.each<[string, unknown, string]>([
    ["from the notification panel", { type: "pause" }, "notifications"],
    ["from the host", { type: "terminer" }, ""],
    ["from the main window itself", { type: "terminer" }, "principale"],
    ["not an object", "pause", "souffleur"],
    ["a list", [{ type: "pause" }], "souffleur"],
    ["no type", { tache: "recap" }, "souffleur"],
    ["an unknown type", { type: "supprimerTout" }, "souffleur"],
    ["an inherited name", { type: "toString" }, "souffleur"],
    ["the prompter's own keyboard action", { type: "clavier", actif: true }, "souffleur"],
    ["an unknown task", { type: "demander", tache: "analyse" }, "souffleur"],
    ["a free question without text", { type: "demander", tache: "libre", texte: "   " }, "souffleur"],
    ["a text that is not a text", { type: "demander", tache: "recap", texte: 12 }, "souffleur"],
    ["an empty note", { type: "note", texte: "" }, "souffleur"],
    ["an oversized note", { type: "note", texte: "x".repeat(4001) }, "souffleur"],
    ["an empty question to Murmur", { type: "murmur" }, "souffleur"],
    ["a vote that is not a boolean", { type: "voter", aideId: "ai_1", utile: "oui" }, "souffleur"],
    ["a vote without help id", { type: "voter", utile: true }, "souffleur"],
    ["a proposal without id", { type: "accepterQualification", id: "" }, "souffleur"],
    ["a decision without element", { type: "murmurDecider", valider: true }, "souffleur"],
    ["a hover without state", { type: "survolFin" }, "souffleur"],
  ])("refuses an action %s, changing nothing", (_cas, charge, source) => {
    const a = faux();
    const pret = vi.fn();
    expect(traiterActionSouffleur(charge, source, a, pret)).toBe("refusee");
    expect(a.appels).toEqual([]);
    expect(pret).not.toHaveBeenCalled();
  });

  it("accepts the actions that have nothing to do yet, and gives 'pret' to the publisher", () => {
    const a = faux();
    const pret = vi.fn();
    for (const type of ["visitePasser", "joindreRessource", "ressourcePlusTard", "prospection"])
      expect(traiterActionSouffleur({ type }, "souffleur", a, pret)).toBe("sansEffet");
    expect(traiterActionSouffleur({ type: "pret" }, "souffleur", a, pret)).toBe("pret");
    expect(pret).toHaveBeenCalledTimes(1);
    expect(a.appels).toEqual([]);
  });

  it("survives an action that fails, without logging what was typed", async () => {
    const erreur = vi.spyOn(console, "error").mockImplementation(() => {});
    const a = faux();
    a.ajouterNote = () => {
      throw new Error("secret du client");
    };
    a.murmur = () => Promise.reject(new Error("secret du client"));
    expect(traiterActionSouffleur({ type: "note", texte: "secret du client" }, "souffleur", a, () => {})).toBe("faite");
    expect(traiterActionSouffleur({ type: "murmur", texte: "secret du client" }, "souffleur", a, () => {})).toBe("faite");
    await Promise.resolve();
    expect(erreur).toHaveBeenCalledTimes(2);
    expect(JSON.stringify(erreur.mock.calls)).not.toContain("secret");
    erreur.mockRestore();
  });
});

describe("the prompter linked to the main window", () => {
  afterEach(() => {
    vi.useRealTimers();
    envoyes.length = 0;
  });
  const recevoir = (charge: unknown, source = "souffleur") =>
    window.__KV_EVENEMENT!("souffleur:action", JSON.stringify(charge), source);

  it("sends the full state at once to a prompter opened mid-call, and follows the inputs' signals", () => {
    vi.useFakeTimers();
    const chrono = signal(600);
    const a = faux();
    const lien = brancherSouffleur({ entree: () => ({ ...entreeVide(), chrono: chrono.value }), actions: a });
    expect(envoyes.map((e) => [e.fenetre, e.nom, (e.charge as { chrono: number }).chrono])).toEqual([
      ["souffleur", "souffleur:etat", 600],
    ]);
    vi.advanceTimersByTime(10);
    chrono.value = 601;
    recevoir({ type: "pret" });
    expect(envoyes.map((e) => (e.charge as { chrono: number }).chrono)).toEqual([600, 601]);
    vi.advanceTimersByTime(1000);
    chrono.value = 602;
    recevoir({ type: "pause" });
    recevoir({ type: "terminer" }, "notifications");
    expect(envoyes.map((e) => (e.charge as { chrono: number }).chrono)).toEqual([600, 601, 602]);
    expect(a.appels).toEqual([["pause"]]);
    lien.arreter();
    chrono.value = 603;
    recevoir({ type: "pret" });
    recevoir({ type: "pause" });
    vi.advanceTimersByTime(1000);
    expect(envoyes).toHaveLength(3);
    expect(a.appels).toEqual([["pause"]]);
  });
});
