import { beforeEach, describe, expect, it, vi } from "vitest";

const invoke = vi.fn();
vi.mock("../hote", () => ({ invoke: (...a: unknown[]) => invoke(...a) }));

const { brut, donnees, initialiserMoteur, json, pousserEtat } = await import("./index");
// Names that stand for any operation, called through untyped aliases of the typed functions.
type AppelLibre = (op: string, ...args: unknown[]) => Promise<unknown>;
const jsonLibre = json as unknown as AppelLibre;
const brutLibre = brut as unknown as AppelLibre;

describe("moteur", () => {
  beforeEach(() => invoke.mockReset());

  it("passes every argument as a string and returns structured results as values", async () => {
    invoke.mockResolvedValue({ TYPES_APPEL: [] });
    await expect(json("donnees")).resolves.toEqual({ TYPES_APPEL: [] });
    await jsonLibre("op", { a: 1 }, 3, undefined, "x", true);
    expect(invoke).toHaveBeenLastCalledWith("moteur", { op: "op", args: ['{"a":1}', "3", "", "x", "true"] });
  });

  it("gives scalars as they are and structured results as JSON text in a raw call", async () => {
    invoke.mockResolvedValueOnce("ok").mockResolvedValueOnce(null).mockResolvedValueOnce([1]);
    await expect(brut("chargerEtat", "{}")).resolves.toBe("ok");
    await expect(brutLibre("rien")).resolves.toBe("null");
    await expect(brutLibre("liste")).resolves.toBe("[1]");
  });

  it("runs calls one at a time in the order they were made, a failure not stopping the next", async () => {
    const ordre: string[] = [];
    let finirPremier!: (v: unknown) => void;
    invoke.mockImplementation((_: string, a?: { op: string }) => {
      const op = a?.op ?? "";
      ordre.push(op);
      if (op === "lent") return new Promise((r) => (finirPremier = r));
      if (op === "echec") return Promise.reject(new Error("Fonction du moteur inconnue : echec"));
      return Promise.resolve(op);
    });
    const a = brutLibre("lent");
    const b = brutLibre("echec");
    const c = brutLibre("rapide");
    await Promise.resolve();
    expect(ordre).toEqual(["lent"]);
    finirPremier("fini");
    await expect(a).resolves.toBe("fini");
    await expect(b).rejects.toThrow("Fonction du moteur inconnue : echec");
    await expect(c).resolves.toBe("rapide");
    expect(ordre).toEqual(["lent", "echec", "rapide"]);
  });

  it("pushes the language and the state again on page load, then keeps the catalogue", async () => {
    invoke.mockImplementation((_: string, a?: { op: string }) =>
      Promise.resolve(a?.op === "donnees" ? { LANGUE: "en" } : a?.op === "definirLangue" ? "en" : "ok"),
    );
    await initialiserMoteur("en", { reglages: {} });
    expect(invoke.mock.calls.map((c) => c[1])).toEqual([
      { op: "definirLangue", args: ["en"] },
      { op: "chargerEtat", args: ['{"reglages":{}}'] },
      { op: "donnees", args: [] },
    ]);
    expect(donnees()).toEqual({ LANGUE: "en" });
    await pousserEtat('{"contacts":[]}');
    expect(invoke).toHaveBeenLastCalledWith("moteur", { op: "chargerEtat", args: ['{"contacts":[]}'] });
  });

  it("refuses to read the catalogue before it has arrived", async () => {
    let repondre!: (v: unknown) => void;
    invoke.mockImplementation((_: string, a?: { op: string }) =>
      a?.op === "donnees" ? new Promise((r) => (repondre = r)) : Promise.resolve("fr"),
    );
    const init = initialiserMoteur("fr");
    expect(() => donnees()).toThrow("Données du moteur pas encore chargées.");
    await vi.waitFor(() => expect(repondre).toBeDefined());
    repondre({});
    await init;
    expect(donnees()).toEqual({});
  });
});
