import { beforeEach, describe, expect, it, vi } from "vitest";
import { libelleProchain } from "./prochain";

const appels: { nom: string; args: Record<string, unknown> }[] = [];

vi.mock("../hote", () => ({
  invoke: vi.fn(async (nom: string, args: Record<string, unknown> = {}) => {
    appels.push({ nom, args });
    return null;
  }),
  service: vi.fn(async (nom: string, args: Record<string, unknown> = {}) => {
    appels.push({ nom, args });
    return null;
  }),
  ecouter: vi.fn(() => () => {}),
}));

const { reagirMenu } = await import("./menu");
const { fermetureDemandee } = await import("./fermeture");

describe("next appointment label", () => {
  const maintenant = new Date(2025, 2, 10, 9, 0);
  it.each([
    ["same day", new Date(2025, 2, 10, 14, 5), "Démo Acme", "Prochain : Démo Acme à 14:05"],
    ["next day", new Date(2025, 2, 11, 8, 30), "Point", "Prochain : demain à 08:30, Point"],
    ["later", new Date(2025, 2, 14, 16, 0), "Revue", "Prochain : vendredi 14 mars à 16:00, Revue"],
    ["no title", new Date(2025, 2, 10, 11, 0), "  ", "Prochain : Rendez-vous à 11:00"],
  ])("%s", (_, debut, titre, attendu) => {
    expect(libelleProchain(titre, debut, maintenant)).toBe(attendu);
  });
});

describe("tray menu in the main window", () => {
  beforeEach(() => void appels.splice(0));
  const actions = () => ({
    nouvelAppel: vi.fn(),
    reglages: vi.fn(),
    agenda: vi.fn(),
    avantDeQuitter: vi.fn(async () => {
      throw new Error("sauvegarde impossible");
    }),
  });

  it("shows the window before opening a screen", async () => {
    const a = actions();
    await reagirMenu("nouvelAppel", a);
    expect(appels.map((c) => c.nom)).toEqual(["fenetre_restaurer", "fenetre_montrer", "fenetre_focus"]);
    expect(appels[0].args).toEqual({ label: "principale" });
    expect(a.nouvelAppel).toHaveBeenCalled();
  });

  it("quits even when the steps before quitting fail", async () => {
    const a = actions();
    await expect(reagirMenu("quitter", a)).rejects.toThrow("sauvegarde impossible");
    expect(appels.map((c) => c.nom)).toEqual(["arriere_plan_quitter"]);
  });
});

describe("closing the main window", () => {
  beforeEach(() => void appels.splice(0));
  it.each([
    [undefined, "cachee", ["fenetre_cacher"]],
    [true, "cachee", ["fenetre_cacher"]],
    [false, "fermee", ["fenetre_detruire"]],
  ])("background mode %s: %s", async (arrierePlan, attendu, services) => {
    const sauvegarder = vi.fn(async () => {});
    const avantDeQuitter = vi.fn(async () => {});
    expect(await fermetureDemandee({ arrierePlan: () => arrierePlan, sauvegarder, avantDeQuitter })).toBe(attendu);
    expect(sauvegarder).toHaveBeenCalled();
    expect(avantDeQuitter).toHaveBeenCalledTimes(arrierePlan === false ? 1 : 0);
    expect(appels.map((c) => c.nom)).toEqual(services);
  });
});
