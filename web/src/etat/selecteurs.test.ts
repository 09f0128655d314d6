import { describe, expect, it } from "vitest";
import {
  aRelancer,
  ajouterJours,
  bandeScore,
  chiffresSemaine,
  filtrerAppels,
  FILTRES_VIDES,
  formaterDuree,
  jourDe,
  lignesAppels,
  lundiDe,
  nomContact,
  rendezVousDuJour,
  type FiltresAppels,
} from "./selecteurs";
import type { Appel, Contact, Interaction } from "./types";

// Monday 14 December 2026.
const AUJOURDHUI = "2026-12-14";
/** A local instant of a day, as an ISO timestamp. */
const a = (jour: string, h = 10, m = 0) => {
  const [an, mois, j] = jour.split("-").map(Number);
  return new Date(an, mois - 1, j, h, m).toISOString();
};

describe("days", () => {
  it.each([
    ["2026-12-14", 1, "2026-12-15"],
    ["2026-12-31", 1, "2027-01-01"],
    ["2026-03-01", -1, "2026-02-28"],
    ["2024-03-01", -1, "2024-02-29"],
    ["2026-10-24", 2, "2026-10-26"],
  ])("%s plus %i days is %s", (j, n, attendu) => {
    expect(ajouterJours(j, n)).toBe(attendu);
  });

  it.each([
    ["2026-12-14", "2026-12-14"],
    ["2026-12-20", "2026-12-14"],
    ["2026-12-13", "2026-12-07"],
  ])("the week of %s starts on %s", (j, lundi) => {
    expect(lundiDe(j)).toBe(lundi);
  });

  it("reads a day or a timestamp as a local day, and nothing else", () => {
    expect(jourDe("2026-12-14")).toBe("2026-12-14");
    expect(jourDe(a("2026-12-14", 23, 30))).toBe("2026-12-14");
    expect([jourDe(""), jourDe(null), jourDe("bientôt"), jourDe(42)]).toEqual([null, null, null, null]);
  });
});

describe("formats", () => {
  it.each([
    [0, "0:00"],
    [59, "0:59"],
    [212, "3:32"],
    [3599, "59:59"],
    [3600, "1:00:00"],
    [3725.4, "1:02:05"],
    [undefined, ""],
    [-3, ""],
    [Number.NaN, ""],
  ])("a duration of %s seconds reads %j", (s, attendu) => {
    expect(formaterDuree(s)).toBe(attendu);
  });

  it.each([
    [100, "exemplaire"],
    [85, "exemplaire"],
    [84, "solide"],
    [70, "solide"],
    [69, "correct"],
    [55, "correct"],
    [54, "faible"],
    [0, "faible"],
  ])("a score of %i is %s", (s, bande) => {
    expect(bandeScore(s)).toBe(bande);
  });

  it("names a contact by its name, else company, else e-mail", () => {
    expect(nomContact({ id: "c", prenom: " Claire ", nom: "Morel", societe: "X" })).toBe("Claire Morel");
    expect(nomContact({ id: "c", prenom: "", societe: "Aquaflux" })).toBe("Aquaflux");
    expect(nomContact({ id: "c", email: "a@b.fr" })).toBe("a@b.fr");
    expect(nomContact({ id: "c" })).toBe("");
    expect(nomContact(null)).toBe("");
  });
});

const contacts: Contact[] = [
  { id: "ct_1", prenom: "Claire", nom: "Morel", societe: "Thermi'Services" },
  { id: "ct_2", prenom: "Hugo", nom: "Lambert", societe: "Aquaflux" },
];

describe("calls", () => {
  const appels: Appel[] = [
    { id: "ap_vieux", contactId: "ct_1", type: "prospection", debut: a("2026-11-02"), titre: "Premier appel" },
    { id: "ap_sans_debut", contactId: "ct_2", type: "demo", creeLe: "pas une date" },
    { id: "ap_recent", contactId: "ct_2", type: "demo", debut: a("2026-12-13"), analyse: { score: 84 } },
    { id: "ap_orphelin", contactId: "ct_inconnu", type: "suivi", debut: a("2026-12-10"), titre: "Réunion Équipe" },
    { id: "ap_cree", type: "prospection", creeLe: a("2026-12-12"), analyse: { score: "80" as never } },
  ];
  const lignes = lignesAppels({ appels, contacts });

  it("lists every call newest first with its contact, those without a start last", () => {
    expect(lignes.map((l) => l.appel.id)).toEqual(["ap_recent", "ap_cree", "ap_orphelin", "ap_vieux", "ap_sans_debut"]);
    expect(lignes.map((l) => l.contact?.id ?? null)).toEqual(["ct_2", null, null, "ct_1", "ct_2"]);
    expect(lignes.map((l) => l.score)).toEqual([84, null, null, null, null]);
    expect(lignes[4].jour).toBeNull();
  });

  it("tolerates a state with missing collections and records without id", () => {
    expect(lignesAppels({} as never)).toEqual([]);
    expect(lignesAppels({ appels: [null, { titre: "x" }] as never, contacts: [] })).toEqual([]);
  });

  it("follows a changed call or renamed contact, and reuses the rows of the others", () => {
    const avant = lignesAppels({ appels, contacts });
    const apres = lignesAppels({
      appels: appels.map((x) => (x.id === "ap_vieux" ? { ...x, analyse: { score: 61 } } : x)),
      contacts: contacts.map((c) => (c.id === "ct_2" ? { ...c, nom: "Moreau" } : c)),
    });
    const par = (l: typeof avant) => Object.fromEntries(l.map((x) => [x.appel.id, x]));
    expect(par(apres).ap_vieux.score).toBe(61);
    expect(filtrerAppels(apres, { ...FILTRES_VIDES, texte: "moreau" }, AUJOURDHUI).map((l) => l.appel.id)).toEqual([
      "ap_recent",
      "ap_sans_debut",
    ]);
    expect(par(apres).ap_orphelin).toBe(par(avant).ap_orphelin);
  });

  const cas: [string, Partial<FiltresAppels>, string[]][] = [
    ["no filter", {}, ["ap_recent", "ap_cree", "ap_orphelin", "ap_vieux", "ap_sans_debut"]],
    ["contact name, any case and accent", { texte: "  HUGÓ " }, ["ap_recent", "ap_sans_debut"]],
    ["company with a typographic apostrophe", { texte: "thermi\u2019serv" }, ["ap_vieux"]],
    ["every word must match", { texte: "claire aquaflux" }, []],
    ["title", { texte: "equipe" }, ["ap_orphelin"]],
    ["type", { type: "demo" }, ["ap_recent", "ap_sans_debut"]],
    ["last 7 days", { periode: "7j" }, ["ap_recent", "ap_cree", "ap_orphelin"]],
    ["last 30 days", { periode: "30j" }, ["ap_recent", "ap_cree", "ap_orphelin"]],
    ["last 90 days", { periode: "90j" }, ["ap_recent", "ap_cree", "ap_orphelin", "ap_vieux"]],
    ["today", { periode: "aujourdhui" }, []],
    ["scored", { score: "note" }, ["ap_recent"]],
    ["not scored, of a type", { score: "nonNote", type: "prospection" }, ["ap_cree", "ap_vieux"]],
  ];
  it.each(cas)("filters: %s", (_, f, attendu) => {
    expect(filtrerAppels(lignes, { ...FILTRES_VIDES, ...f }, AUJOURDHUI).map((l) => l.appel.id)).toEqual(attendu);
  });

  it("counts the week's calls and averages the scored ones", () => {
    const semaine: Appel[] = [
      { id: "lundi", debut: a("2026-12-14", 8), analyse: { score: 71 } },
      { id: "dimanche", debut: a("2026-12-20", 22), analyse: { score: 80 } },
      { id: "non_note", debut: a("2026-12-15") },
      { id: "echec", debut: a("2026-12-15"), statut: "erreur", analyse: { score: 10 } },
      { id: "semaine_passee", debut: a("2026-12-13", 23), analyse: { score: 20 } },
      { id: "avant", debut: a("2026-12-06") },
    ];
    expect(chiffresSemaine(lignesAppels({ appels: semaine, contacts }), AUJOURDHUI)).toEqual({
      appels: 3,
      appelsSemainePrecedente: 1,
      scoreMoyen: 76,
      appelsNotes: 2,
    });
    expect(chiffresSemaine([], AUJOURDHUI)).toEqual({
      appels: 0,
      appelsSemainePrecedente: 0,
      scoreMoyen: null,
      appelsNotes: 0,
    });
  });
});

describe("the day", () => {
  const sequence = (statut: string, etapes: object[]) => ({ version: 2, statut, etapes });

  it("keeps what is due today or late, by day then name, and leaves the future and the undated", () => {
    const liste: Contact[] = [
      { id: "futur", prenom: "Zoé", prochaineAction: { texte: "Plus tard", echeance: "2026-12-15" } },
      { id: "sans_date", prenom: "Yann", prochaineAction: { texte: "Un jour", echeance: null } },
      { id: "rien", prenom: "Xavier", prochaineAction: null },
      { id: "aujourdhui_b", prenom: "Émile", prochaineAction: { texte: "Envoyer la proposition", echeance: "2026-12-14" } },
      { id: "aujourdhui_a", prenom: "Denis", prochaineAction: { texte: "Rappeler", echeance: "2026-12-14" } },
      { id: "retard", prenom: "Zacharie", prochaineAction: { texte: "Devis", echeance: "2026-12-01" } },
      { id: "illisible", prenom: "Paul", prochaineAction: { texte: "?", echeance: "demain" } },
    ];
    const r = aRelancer({ contacts: liste }, AUJOURDHUI);
    expect(r.map((x) => [x.contact.id, x.echeance, x.enRetard, x.texte])).toEqual([
      ["retard", "2026-12-01", true, "Devis"],
      ["aujourdhui_a", "2026-12-14", false, "Rappeler"],
      ["aujourdhui_b", "2026-12-14", false, "Envoyer la proposition"],
    ]);
  });

  it("takes the first unsent step of an active sequence, only when it is due", () => {
    const liste: Contact[] = [
      {
        id: "du_jour",
        nom: "A",
        relance: sequence("active", [
          { id: "r1", date: "2026-12-10", statut: "envoyee" },
          { id: "r2", date: "2026-12-14", statut: "a_venir", canal: "email", raison: "Relancer en douceur" },
          { id: "r3", date: "2026-12-21", statut: "a_venir" },
        ]),
      },
      { id: "en_retard", nom: "B", relance: sequence("active", [{ id: "r1", date: "2026-12-11", objet: "Suite" }]) },
      { id: "a_venir", nom: "C", relance: sequence("active", [{ id: "r1", date: "2026-12-16" }]) },
      { id: "arretee", nom: "D", relance: sequence("arretee", [{ id: "r1", date: "2026-12-01" }]) },
      { id: "proposee", nom: "E", relance: { etapes: [{ id: "r1", date: "2026-12-01" }] } },
      {
        id: "toutes_envoyees",
        nom: "F",
        relance: sequence("active", [{ id: "r1", date: "2026-12-01", statut: "envoyee" }]),
      },
      { id: "abimee", nom: "G", relance: sequence("active", "pas une liste" as never) },
    ];
    const r = aRelancer({ contacts: liste }, AUJOURDHUI);
    expect(r.map((x) => [x.contact.id, x.origine, x.etapeId, x.enRetard, x.texte, x.canal])).toEqual([
      ["en_retard", "relance", "r1", true, "Suite", undefined],
      ["du_jour", "relance", "r2", false, "Relancer en douceur", "email"],
    ]);
  });

  it("lists both a contact's next action and its due follow-up", () => {
    const c: Contact = {
      id: "ct",
      nom: "Morel",
      prochaineAction: { texte: "Démo", echeance: "2026-12-14" },
      relance: sequence("active", [{ id: "r1", date: "2026-12-14" }]),
    };
    expect(aRelancer({ contacts: [c] }, AUJOURDHUI).map((x) => x.origine)).toEqual(["action", "relance"]);
  });

  it("shows the day's noted meetings in time order, with or without a known contact", () => {
    const interactions: Interaction[] = [
      { id: "in_1", contactId: "ct_1", type: "rdv", date: a("2026-12-14", 15), titre: "Démo" },
      { id: "in_2", contactId: "ct_x", type: "rdv", date: a("2026-12-14", 9), titre: "Découverte" },
      { id: "in_3", contactId: "ct_1", type: "appel", date: a("2026-12-14", 11) },
      { id: "in_4", contactId: "ct_1", type: "rdv", date: a("2026-12-15", 9) },
      { id: "in_5", contactId: "ct_1", type: "rdv", date: "" },
    ];
    const r = rendezVousDuJour({ interactions, contacts }, AUJOURDHUI);
    expect(r.map((x) => [x.interaction.id, x.contact?.id ?? null])).toEqual([
      ["in_2", null],
      ["in_1", "ct_1"],
    ]);
  });
});
