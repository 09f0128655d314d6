import { beforeEach, describe, expect, it } from "vitest";
import {
  ajouterNote,
  appelsDe,
  chercherContacts,
  creerContact,
  deplacerContact,
  enRetard,
  interactionsDe,
  lireNombre,
  majContact,
  supprimerContact,
  validerContact,
} from "./contacts";
import { definirHorloge, etat, etatVide } from "./store";
import type { Contact } from "./types";

const ct = (id: string, c: Partial<Contact>, majLe: string): Contact => ({ id, majLe, ...c });

const CONTACTS: Contact[] = [
  ct(
    "ct_morel",
    { prenom: "Claire", nom: "Morel", societe: "Thermi'Services", tel: "+33 6 12 45 78 90" },
    "2026-01-01T00:00:00Z",
  ),
  ct("ct_moreau", { prenom: "Paul", nom: "Lefort", societe: "Moreau SA", email: "p@moreau.fr" }, "2026-03-01T00:00:00Z"),
  ct("ct_amory", { prenom: "Amory", nom: "Blanc", poste: "Acheteur" }, "2026-02-01T00:00:00Z"),
  ct("ct_helene", { prenom: "Hélène", nom: "Dupré", email: "h@mortier.fr", tel: "04 78 22 19 63" }, "2026-04-01T00:00:00Z"),
  ct("ct_morin", { prenom: "Luc", nom: "Morin", poste: "Gérant" }, "2025-12-01T00:00:00Z"),
];

describe("chercherContacts", () => {
  it.each([
    ["", ["ct_helene", "ct_moreau", "ct_amory", "ct_morel", "ct_morin"]],
    ["   ", ["ct_helene", "ct_moreau", "ct_amory", "ct_morel", "ct_morin"]],
    // last-name start (0, newest first), company start (1), full name contains (2), elsewhere (3)
    ["mor", ["ct_morel", "ct_morin", "ct_moreau", "ct_amory", "ct_helene"]],
    ["MOR", ["ct_morel", "ct_morin", "ct_moreau", "ct_amory", "ct_helene"]],
    ["helene dupre", ["ct_helene"]],
    ["Dupré   Hélène", ["ct_helene"]],
    ["thermi’services", ["ct_morel"]],
    ["claire faure", []],
    ["claire thermi", ["ct_morel"]],
    ["gerant", ["ct_morin"]],
    // 4 digits or more match the phone's digits whatever its spacing; 3 digits do not
    ["1245", ["ct_morel"]],
    ["0478221963", ["ct_helene"]],
    ["04.78.22", ["ct_helene"]],
    ["124", []],
  ])("%j", (q, ids) => {
    expect(chercherContacts({ contacts: CONTACTS }, q).map((c) => c.id)).toEqual(ids);
  });

  it("searches a phone stored as a number", () => {
    const c = [ct("ct_n", { nom: "Roux", tel: 33612457890 as unknown as string }, "2026-01-01T00:00:00Z")];
    expect(chercherContacts({ contacts: c }, "4578").map((x) => x.id)).toEqual(["ct_n"]);
  });

  it("ranks a last-name start before a more recent company start", () => {
    const c = [
      ct("ct_a", { prenom: "Zoé", nom: "Garnier" }, "2020-01-01T00:00:00Z"),
      ct("ct_b", { nom: "Roux", societe: "Garnier Frères" }, "2026-01-01T00:00:00Z"),
    ];
    expect(chercherContacts({ contacts: c }, "garn").map((x) => x.id)).toEqual(["ct_a", "ct_b"]);
  });
});

describe("validerContact", () => {
  it.each<[string, Partial<Contact>, string[], boolean?]>([
    [
      "a complete valid contact",
      { prenom: "A", email: "a@b.fr", tel: "+33 (0)6 12-34.56/78", valeur: 0, probabilite: 100 },
      [],
    ],
    ["blank optional fields", { email: "", tel: "", valeur: null, probabilite: null }, []],
    ["bad e-mails", { email: "a@b" }, ["email"]],
    ["e-mail with a space", { email: "a b@c.fr" }, ["email"]],
    ["letters in the phone", { tel: "06 12 AB" }, ["tel"]],
    ["too few phone digits", { tel: "+3" }, ["tel"]],
    ["negative value", { valeur: -1 }, ["valeur"]],
    ["value not a number", { valeur: NaN }, ["valeur"]],
    ["probability above 100", { probabilite: 101 }, ["probabilite"]],
    ["probability not whole", { probabilite: 12.5 }, ["probabilite"]],
    ["probability negative", { probabilite: -1 }, ["probabilite"]],
    ["name too long", { nom: "x".repeat(81) }, ["nom"]],
    ["impossible date", { prochaineAction: { texte: "Rappeler", echeance: "2026-02-30" } }, ["echeance"]],
    ["dated action without text", { prochaineAction: { texte: " ", echeance: "2026-02-03" } }, ["prochaineAction"]],
    ["qualification field too long", { champs: { budget: "x".repeat(1001) } }, ["champs.budget"]],
    ["too many tags", { tags: Array.from({ length: 31 }, (_, i) => `t${i}`) }, ["tags"]],
    ["unknown stage", { etape: "imaginaire" }, ["etape"]],
    ["a new contact needs a name or company", { email: "a@b.fr" }, ["nom"], true],
    ["a company alone is enough", { societe: "  Acme " }, [], true],
    ["blank names are not enough", { prenom: " ", nom: "" }, ["nom"], true],
  ])("%s", (_, patch, champs, nouveau) => {
    const e = validerContact(patch, { nouveau, etapes: ["nouveau", "gagne"] });
    expect(Object.keys(e).sort()).toEqual([...champs].sort());
    for (const m of Object.values(e)) expect(m!.fr && m!.en && m!.fr !== m!.en).toBeTruthy();
  });

  it.each([
    ["19 000", 19000],
    ["1500,5", 1500.5],
    ["2 000 €", 2000],
    ["60 %", 60],
    ["", null],
    ["douze", NaN],
    ["1e5", NaN],
  ])("reads the typed number %j", (s, n) => {
    expect(lireNombre(s)).toEqual(n);
  });
});

describe("contact changes", () => {
  beforeEach(() => {
    definirHorloge(() => new Date("2026-05-01T10:00:00Z"));
    etat.value = {
      ...etatVide(),
      contacts: [ct("ct_1", { prenom: "Claire", etape: "nouveau", tags: [] }, "2026-01-01T00:00:00Z")],
      interactions: [
        { id: "in_1", contactId: "ct_1", type: "appel", date: "2026-01-02T10:00:00Z", appelId: "ap_1" },
        { id: "in_2", contactId: "ct_1", type: "rdv", date: "2026-03-02T10:00:00Z" },
        { id: "in_3", contactId: "ct_9", type: "note", date: "2026-04-02T10:00:00Z" },
      ],
      appels: [
        { id: "ap_1", contactId: "ct_1", debut: "2026-01-02T10:00:00Z" },
        { id: "ap_2", contactId: "ct_1", debut: "2026-02-02T10:00:00Z" },
        { id: "ap_3", contactId: "ct_2", debut: "2026-03-02T10:00:00Z" },
      ],
    };
  });

  it("lists a contact's interactions and calls newest first", () => {
    expect(interactionsDe(etat.value, "ct_1").map((i) => i.id)).toEqual(["in_2", "in_1"]);
    expect(appelsDe(etat.value, "ct_1").map((a) => a.id)).toEqual(["ap_2", "ap_1"]);
  });

  it("creates a valid contact with the record's defaults, and refuses an invalid one untouched", () => {
    const avant = etat.value;
    const r = creerContact({ nom: "Faure", email: "bad" }, ["nouveau"]);
    expect(r.ok).toBe(false);
    expect(etat.value).toBe(avant);

    const ok = creerContact({ prenom: " Julien ", nom: "Faure", tags: ["PME", "PME", " "] }, ["contacte", "gagne"]);
    expect(ok.ok).toBe(true);
    const c = etat.value.contacts.at(-1)!;
    expect(c).toMatchObject({ prenom: "Julien", nom: "Faure", etape: "contacte", tags: ["PME"], prochaineAction: null });
    expect(c.id).toMatch(/^ct_[a-z0-9]{8}$/);
    expect(c.champs).toEqual({ budget: "", decideur: "", echeance: "", douleur: "" });
  });

  it("edits only with valid fields and moves stages without writing an interaction", () => {
    const avant = etat.value;
    expect(majContact("ct_1", { email: "claire@" }).ok).toBe(false);
    expect(majContact("ct_1", { probabilite: 140 }).ok).toBe(false);
    expect(majContact("ct_absent", { nom: "X" }).ok).toBe(false);
    expect(deplacerContact("ct_1", "inconnue", ["nouveau", "gagne"]).ok).toBe(false);
    expect(etat.value).toBe(avant);

    expect(majContact("ct_1", { prochaineAction: { texte: "  ", echeance: null } }).ok).toBe(true);
    expect(etat.value.contacts[0].prochaineAction).toBeNull();
    expect(deplacerContact("ct_1", "gagne", ["nouveau", "gagne"]).ok).toBe(true);
    expect(etat.value.contacts[0]).toMatchObject({ etape: "gagne", majLe: "2026-05-01T10:00:00.000Z" });
    expect(etat.value.interactions).toHaveLength(3);
  });

  it("adds a note to an existing contact only, and never a blank one", () => {
    expect(ajouterNote("ct_1", "   ").ok).toBe(false);
    expect(ajouterNote("ct_absent", "Bonjour").ok).toBe(false);
    expect(ajouterNote("ct_1", "  Rappeler lundi ").ok).toBe(true);
    expect(interactionsDe(etat.value, "ct_1")[0]).toMatchObject({
      type: "note",
      resume: "Rappeler lundi",
      date: "2026-05-01T10:00:00.000Z",
    });
  });

  it("deletes a contact with its interactions but keeps its calls", () => {
    expect(supprimerContact("ct_1")).toBe(true);
    expect(etat.value.contacts).toEqual([]);
    expect(etat.value.interactions.map((i) => i.id)).toEqual(["in_3"]);
    expect(etat.value.appels).toHaveLength(3);
  });

  it.each([
    [null, false],
    [{ texte: "x", echeance: null }, false],
    [{ texte: "x", echeance: "2026-04-30" }, true],
    [{ texte: "x", echeance: "2026-05-01" }, false],
  ])("late next action %j → %s", (pa, retard) => {
    expect(enRetard({ prochaineAction: pa }, "2026-05-01")).toBe(retard);
  });
});
