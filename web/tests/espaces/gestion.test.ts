import { describe, expect, it } from "vitest";
import { GestionEspaces } from "../../src/espaces/gestion";
import { copierEspaceDeCote } from "../../src/espaces/sauvegardes";
import { entree, lireRegistre, nomEspace } from "../../src/espaces/registre";
import { FsMemoire } from "./fs-memoire";

const QUAND = new Date(2024, 4, 1, 9, 30, 0);
const gestion = (fs: FsMemoire) => new GestionEspaces(fs, () => QUAND);
const registre = (fs: FsMemoire) => lireRegistre(JSON.parse(fs.photo("donnees")["Espaces/espaces.json"]));

describe("starting", () => {
  it("activates the active entry's folder", async () => {
    const fs = new FsMemoire().fichier(
      "donnees",
      "Espaces/espaces.json",
      JSON.stringify({ version: 1, actif: "u-2", espaces: [{ id: "u-1" }, { id: "u-2", dossier: "." }] }),
    );
    const g = gestion(fs);
    expect(await g.demarrer()).toBe("lu");
    expect(fs.actif).toBe(".");
    expect(g.actif?.id).toBe("u-2");
  });

  it("without a registry activates the roots", async () => {
    const fs = new FsMemoire();
    expect(await gestion(fs).demarrer()).toBe("absent");
    expect(fs.actif).toBe("");
  });

  it("keeps an unreadable registry aside and rebuilds one from the space folders", async () => {
    const fs = new FsMemoire()
      .fichier("donnees", "Espaces/espaces.json", "{tronqué")
      .fichier("donnees", `Espaces/espaces-illisible-20240501-093000.json`, "plus ancien")
      .fichier("donnees", "Espaces/u-1/etat.json", "{}")
      .fichier("donnees", "Espaces/Sauvegardes/x/etat.json", "{}")
      .fichier("donnees", "Espaces/.cache/x", "")
      .fichier("donnees", "Espaces/notes.txt", "");
    expect(await gestion(fs).demarrer()).toBe("reconstruit");
    const d = fs.photo("donnees");
    expect(d["Espaces/espaces-illisible-20240501-093000.json"]).toBe("plus ancien");
    expect(d["Espaces/espaces-illisible-20240501-093000-2.json"]).toBe("{tronqué");
    expect(registre(fs).espaces).toEqual([entree("u-1", { dossier: "Espaces/u-1" })]);
    expect(fs.actif).toBe("");
  });
});

describe("opening accounts", () => {
  it("arranges the existing data into the first account's space", async () => {
    const fs = new FsMemoire().fichier("donnees", "etat.json", "{}");
    const g = gestion(fs);
    await g.demarrer();
    const o = await g.ouvrirCompte({ id: "u-1", email: "a@x.fr" });
    expect(o).toEqual({ dossier: "Espaces/u-1", avertissement: null });
    expect(fs.actif).toBe("Espaces/u-1");
    expect(fs.photo("donnees")["Espaces/u-1/etat.json"]).toBe("{}");
    const r = registre(fs);
    expect(r.actif).toBe("u-1");
    expect(r.espaces).toEqual([entree("u-1", { email: "a@x.fr", ouvertLe: QUAND.toISOString() })]);
    expect(fs.photo("donnees")["Espaces/espaces.json"]).toContain('\n  "version": 1');
  });

  it("gives the existing data to the account that synchronised it, then a new space to another", async () => {
    const fs = new FsMemoire()
      .fichier("donnees", "etat.json", '{"de":"ancien"}')
      .fichier("donnees", "synchro.json", '{"compteId":"ancien-compte"}');
    const g = gestion(fs);
    await g.demarrer();
    const o = await g.ouvrirCompte({ id: "nouveau@x.fr" });
    const nom = nomEspace("nouveau@x.fr");
    expect(o.dossier).toBe(`Espaces/${nom}`);
    expect(fs.photo("donnees")["Espaces/ancien-compte/etat.json"]).toBe('{"de":"ancien"}');
    expect(fs.photo("donnees")[`Espaces/${nom}`]).toBe("/");
    expect(fs.photo("local")[`Espaces/${nom}`]).toBe("/");
    const r = registre(fs);
    expect(r.actif).toBe("nouveau@x.fr");
    expect(r.espaces.map((e) => [e.id, e.deconnecte])).toEqual([
      ["ancien-compte", true],
      ["nouveau@x.fr", false],
    ]);
  });

  it("falls back to the roots when the data cannot be arranged", async () => {
    const fs = new FsMemoire().fichier("donnees", "etat.json", "{}");
    const g = gestion(fs);
    await g.demarrer();
    fs.avant = (op) => {
      if (op === "copier") throw new Error("Disk quota exceeded");
    };
    const o = await g.ouvrirCompte({ id: "u-1" });
    expect(o).toEqual({ dossier: ".", avertissement: "Sauvegarde impossible : Disk quota exceeded" });
    expect(fs.actif).toBe(".");
    expect(registre(fs).espaces[0].dossier).toBe(".");
    expect(fs.photo("donnees")["etat.json"]).toBe("{}");
  });

  it("reopens a known account with its date and folder", async () => {
    const fs = new FsMemoire().fichier(
      "donnees",
      "Espaces/espaces.json",
      JSON.stringify({ version: 1, actif: null, espaces: [{ id: "u-1", deconnecte: true, dossier: "Espaces/ancien" }] }),
    );
    const g = gestion(fs);
    await g.demarrer();
    expect((await g.ouvrirCompte({ id: "u-1", formule: "pro" })).dossier).toBe("Espaces/ancien");
    expect(registre(fs).espaces[0]).toEqual(
      entree("u-1", { dossier: "Espaces/ancien", formule: "pro", ouvertLe: QUAND.toISOString() }),
    );
  });
});

describe("backups of a space", () => {
  it("sets a removed account's documents aside under a free name and leaves the roots active", async () => {
    const fs = new FsMemoire()
      .fichier(
        "donnees",
        "Espaces/espaces.json",
        JSON.stringify({ version: 1, actif: "u-1", espaces: [{ id: "u-1" }, { id: "u-2" }] }),
      )
      .fichier("donnees", "Espaces/u-1/etat.json", "1")
      .fichier("donnees", "Espaces/u-1/compte.json", "c")
      .fichier("donnees", "Espaces/Sauvegardes/retrait-u-1-20240501-093000/x", "");
    const g = gestion(fs);
    await g.demarrer();
    expect(await g.retirerCompte("u-1")).toBe("Espaces/Sauvegardes/retrait-u-1-20240501-093000-2");
    const d = fs.photo("donnees");
    expect(d["Espaces/Sauvegardes/retrait-u-1-20240501-093000-2/etat.json"]).toBe("1");
    expect(d["Espaces/Sauvegardes/retrait-u-1-20240501-093000-2/compte.json"]).toBe("c");
    expect(d["Espaces/u-1/etat.json"]).toBeUndefined();
    expect(registre(fs)).toEqual({ version: 1, actif: null, espaces: [entree("u-2")] });
    expect(fs.actif).toBe("");
  });

  it("copies aside without leaving an empty folder when there is nothing to copy", async () => {
    const fs = new FsMemoire().fichier("donnees", "synchro.json", "s");
    expect(await copierEspaceDeCote(fs, entree("u-1", { dossier: "." }), "vidage", QUAND)).toBe(
      "Espaces/Sauvegardes/vidage-u-1-20240501-093000",
    );
    expect(fs.photo("donnees")["synchro.json"]).toBe("s");
    expect(fs.photo("donnees")["Espaces/Sauvegardes/vidage-u-1-20240501-093000/synchro.json"]).toBe("s");
    expect(await copierEspaceDeCote(fs, entree("u-2"), "vidage", QUAND)).toBeNull();
    expect(fs.photo("donnees")["Espaces/Sauvegardes/vidage-u-2-20240501-093000"]).toBeUndefined();
  });
});
