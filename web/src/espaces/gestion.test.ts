import { describe, expect, it } from "vitest";
import type { FsEspaces } from "./fs";
import { GestionEspaces } from "./gestion";

describe("rebuilding an unreadable registry", () => {
  it("makes an entry of each account folder, never of the backups, the demonstration or hidden folders", async () => {
    const fichiers = new Map<string, string>([["Espaces/espaces.json", "{illisible"]]);
    const dossiers = ["compte-alpha", "Sauvegardes", "demo", ".cache", "compte-beta"];
    let actif: string | null = null;
    const fs = {
      infos: async (_r: string, c: string) => ({ existe: fichiers.has(c), dossier: false, taille: 0 }),
      lister: async () => [
        ...dossiers.map((nom) => ({ nom, dossier: true, taille: 0 })),
        { nom: "demo.json", dossier: false, taille: 9 },
      ],
      lire: async (_r: string, c: string) => fichiers.get(c) ?? null,
      ecrire: async (_r: string, c: string, contenu: string) => void fichiers.set(c, contenu),
      deplacer: async (_r: string, c: string, vers: string) => {
        fichiers.set(vers, fichiers.get(c)!);
        fichiers.delete(c);
      },
      creer: async () => {},
      activer: async (d: string) => void (actif = d),
    } as unknown as FsEspaces;
    const g = new GestionEspaces(fs, () => new Date(2026, 2, 2, 10, 0, 0));
    expect(await g.demarrer()).toBe("reconstruit");
    expect(g.registre.espaces.map((e) => [e.id, e.dossier])).toEqual([
      ["compte-alpha", "Espaces/compte-alpha"],
      ["compte-beta", "Espaces/compte-beta"],
    ]);
    expect(fichiers.get("Espaces/espaces-illisible-20260302-100000.json")).toBe("{illisible");
    expect(actif).toBe("");
  });
});
