import { beforeEach, describe, expect, it, vi } from "vitest";

const appels: [string, Record<string, unknown>][] = [];
vi.mock("../hote", () => ({
  invoke: vi.fn(async (nom: string, args: Record<string, unknown>) => {
    appels.push([nom, args]);
    return null;
  }),
}));

const { fsHote, horodatage, joindre } = await import("./fs");

describe("host file operations", () => {
  beforeEach(() => void (appels.length = 0));

  it("sends each operation to espaces_fs with its root and paths", async () => {
    await fsHote.ecrire("donnees", "Espaces/espaces.json", "{}");
    await fsHote.deplacer("local", "Enregistrements", "Espaces/u/Enregistrements");
    await fsHote.activer("Espaces/u");
    expect(appels).toEqual([
      ["espaces_fs", { op: "ecrire", racineNom: "donnees", chemin: "Espaces/espaces.json", contenu: "{}" }],
      ["espaces_fs", { op: "deplacer", racineNom: "local", chemin: "Enregistrements", vers: "Espaces/u/Enregistrements" }],
      ["espace_activer", { dossier: "Espaces/u" }],
    ]);
  });

  it("writes local timestamps and joins space folders", () => {
    expect(horodatage(new Date(2024, 0, 5, 7, 8, 9))).toBe("20240105-070809");
    expect(joindre(".", "etat.json")).toBe("etat.json");
    expect(joindre("", "etat.json")).toBe("etat.json");
    expect(joindre("Espaces/u", "etat.json")).toBe("Espaces/u/etat.json");
  });
});
