import { describe, expect, it } from "vitest";
import { dossierEntree, entree, lireRegistre, nomEspace, texteRegistre } from "./registre";

describe("space names", () => {
  it("keeps valid identifiers and hashes the others into 18-character names", () => {
    const cas: [string, string][] = [
      ["0b6f1c2e-3d4a-4b5c-9d8e-7f6a5b4c3d2e", "0b6f1c2e-3d4a-4b5c-9d8e-7f6a5b4c3d2e"],
      ["a", "a"],
      ["x".repeat(80), "x".repeat(80)],
      ["Sauvegardes", "c-bbeb9bafd48c4b63"],
      ["jean.dupont@exemple.fr", "c-9e226f85230c0c89"],
      ["é😀", "c-44cc4da15d27c2c5"], // UTF-16 code units, a surrogate pair included
    ];
    for (const [id, nom] of cas) expect(nomEspace(id), id).toBe(nom);
    expect(nomEspace("x".repeat(81))).toMatch(/^c-[0-9a-f]{16}$/);
    expect(nomEspace("a.b")).toHaveLength(18);
  });

  it("gives each entry its folder", () => {
    expect(dossierEntree(entree("u-1"))).toBe("Espaces/u-1");
    expect(dossierEntree(entree("u-1", { dossier: "." }))).toBe(".");
    expect(dossierEntree(entree("u-1", { dossier: "Espaces/ancien" }))).toBe("Espaces/ancien");
    expect(dossierEntree(entree("a@b"))).toMatch(/^Espaces\/c-[0-9a-f]{16}$/);
  });
});

describe("reading the registry", () => {
  it("drops entries without id or repeated, fills missing strings and checks actif", () => {
    const r = lireRegistre({
      version: 1,
      actif: "perdu",
      espaces: [
        { id: "a", email: "a@x.fr", equipe: true, roleOrg: "admin", ouvertLe: "2024-05-01T08:00:00.000Z" },
        { email: "sans-id@x.fr" },
        { id: "" },
        { id: 42 },
        { id: "a", email: "doublon@x.fr" },
        "texte",
        { id: "b", nomCompte: 3, dossier: ".", deconnecte: true },
      ],
    });
    expect(r.actif).toBeNull();
    expect(r.espaces.map((e) => e.id)).toEqual(["a", "b"]);
    expect(r.espaces[0]).toEqual(
      entree("a", { email: "a@x.fr", equipe: true, roleOrg: "admin", ouvertLe: "2024-05-01T08:00:00.000Z" }),
    );
    expect(r.espaces[1]).toEqual(entree("b", { dossier: ".", deconnecte: true }));
    expect(lireRegistre({ actif: "b", espaces: [{ id: "b" }] }).actif).toBe("b");
    expect(lireRegistre(null)).toEqual({ version: 1, actif: null, espaces: [] });
  });

  it("writes with two-space indentation", () => {
    expect(texteRegistre({ version: 1, actif: null, espaces: [] })).toBe(
      '{\n  "version": 1,\n  "actif": null,\n  "espaces": []\n}',
    );
  });
});
