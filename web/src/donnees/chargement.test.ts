import { describe, expect, it } from "vitest";
import { ErreurHote } from "../hote";
import { chargerEtat } from "./chargement";
import { EcrivainEnOrdre, ecrireCompte, lireCompte } from "./documents";
import type { Magasin } from "./magasin";

function magasin(docs: Record<string, string>, fautes: { lire?: string; mettreDeCote?: string } = {}) {
  const misDeCote: string[] = [];
  const ecrits: string[] = [];
  const m: Magasin = {
    lire: async (nom) => {
      if (fautes.lire) throw new ErreurHote("", fautes.lire, fautes.lire);
      return docs[nom] ?? null;
    },
    ecrire: async (nom, contenu) => {
      ecrits.push(`${nom}:${contenu}`);
      docs[nom] = contenu;
    },
    mettreDeCote: async (nom) => {
      if (fautes.mettreDeCote) throw new ErreurHote("", fautes.mettreDeCote, fautes.mettreDeCote);
      misDeCote.push(nom);
      delete docs[nom];
    },
  };
  return { m, misDeCote, ecrits, docs };
}

type Etat = Record<string, unknown>;
const lire = (o: Etat): Etat => ({ ...o, lu: true });
const defaut = (): Etat => ({ defaut: true });

describe("loading the state document", () => {
  it("reads an existing document", async () => {
    const f = magasin({ "etat.json": '{"version":2}' });
    const r = await chargerEtat(f.m, lire, defaut);
    expect(r).toMatchObject({ etat: { version: 2, lu: true }, misDeCote: false, aSauver: false, sauvegardePermise: true });
  });

  it("starts from the default, or from a given state saved at once, when there is none", async () => {
    expect((await chargerEtat(magasin({}).m, lire, defaut)).etat).toEqual({ defaut: true });
    const r = await chargerEtat(magasin({}).m, lire, defaut, { donne: 1 });
    expect(r).toMatchObject({ etat: { donne: 1 }, aSauver: true });
  });

  it("sets an unparsable document aside before starting afresh", async () => {
    for (const texte of ["{tronqué", "null", "[1]", '"texte"']) {
      const f = magasin({ "etat.json": texte });
      const r = await chargerEtat(f.m, lire, defaut);
      expect(f.misDeCote, texte).toEqual(["etat.json"]);
      expect(r).toMatchObject({ etat: { defaut: true }, misDeCote: true, sauvegardePermise: true });
    }
  });

  it("sets aside a document the host cannot read", async () => {
    const f = magasin({}, { lire: "Lecture impossible : stream did not contain valid UTF-8" });
    const r = await chargerEtat(f.m, lire, defaut, { donne: 1 });
    expect(f.misDeCote).toEqual(["etat.json"]);
    expect(r).toMatchObject({ etat: { donne: 1 }, misDeCote: true, aSauver: true });
  });

  it("forbids saving when an unreadable document could not be set aside", async () => {
    const f = magasin({ "etat.json": "{x" }, { mettreDeCote: "Mise de côté impossible : Permission denied" });
    const r = await chargerEtat(f.m, lire, defaut, { donne: 1 });
    expect(r).toMatchObject({
      sauvegardePermise: false,
      aSauver: false,
      erreur: "Mise de côté impossible : Permission denied",
    });
    expect(f.docs["etat.json"]).toBe("{x");
  });
});

describe("the other documents", () => {
  it("writes synchro.json in the order of the calls, a failure not blocking the next", async () => {
    const ordre: string[] = [];
    let n = 0;
    const m: Magasin = {
      lire: async () => null,
      mettreDeCote: async () => {},
      ecrire: async (_nom, contenu) => {
        // Earlier writes take longer: without the chain they would land last.
        await new Promise((ok) => setTimeout(ok, 30 - 10 * n++));
        if (contenu === "2") throw new Error("refus");
        ordre.push(contenu);
      },
    };
    const w = new EcrivainEnOrdre(m, "synchro.json");
    const r = await Promise.allSettled([w.ecrire("1"), w.ecrire("2"), w.ecrire("3")]);
    expect(ordre).toEqual(["1", "3"]);
    expect(r.map((x) => x.status)).toEqual(["fulfilled", "rejected", "fulfilled"]);
  });

  it("trusts compte.json only for its own account and rewrites it only for the active space's", async () => {
    const f = magasin({ "compte.json": '{"compte":{"id":"u-1"},"org":"x"}' });
    expect(await lireCompte(f.m, "u-1")).toEqual({ compte: { id: "u-1" }, org: "x" });
    expect(await lireCompte(f.m, "u-2")).toBeNull();
    expect(await ecrireCompte(f.m, { compte: { id: "u-2" } }, "u-1")).toBe(false);
    expect(await ecrireCompte(f.m, { compte: { id: "u-1" }, org: "y" }, "u-1")).toBe(true);
    expect(f.ecrits).toEqual(['compte.json:{"compte":{"id":"u-1"},"org":"y"}']);
  });
});
