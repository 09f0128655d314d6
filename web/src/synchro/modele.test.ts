import { describe, expect, it } from "vitest";
import { comparerMajLe, empreinte, lireEtatSynchro } from "./modele";

describe("time comparison", () => {
  it.each([
    ["2026-03-02T10:00:00.500Z", "2026-03-02T10:00:00.4999Z", 1],
    ["2026-03-02T10:00:00.1Z", "2026-03-02T10:00:00.100000Z", 0],
    ["2026-03-02T10:00:00.1234567Z", "2026-03-02T10:00:00.123456Z", 0],
    ["2026-03-02T10:00:00Z", "2026-03-02T10:00:00.000001Z", -1],
    ["2026-03-02T11:00:00+01:00", "2026-03-02T10:00:00Z", 0],
    ["2026-03-02T10:00:01Z", "2026-03-02T10:00:00.999999Z", 1],
    [undefined, "2026-03-02T10:00:00Z", -1],
  ])("%s against %s gives %i", (a, b, attendu) => {
    expect(comparerMajLe(a, b)).toBe(attendu);
    expect(comparerMajLe(b, a)).toBe(-attendu || 0);
  });
});

describe("company fingerprint", () => {
  it("hashes the key-sorted JSON's UTF-16 units with FNV-1a and appends the length", () => {
    expect(empreinte({})).toBe("5465b825-2");
    expect(empreinte({ b: { d: true, c: [1, "é"] }, a: 1 })).toBe("725e707c-34");
    expect(empreinte({ nom: "Atelier Dupont" })).toBe("4292f065-24");
  });
});

describe("stored bookkeeping", () => {
  it("takes what it can of a damaged file and leaves the rest empty", () => {
    const s = lireEtatSynchro({
      compteId: "u1",
      organisationId: 3,
      connus: { contacts: { ct_1: "2026-03-02T10:00:00Z", ct_2: 5 }, appels: "x" },
      autres: ["ap_1", null],
      aRecharger: ["frameworks", "inconnue"],
      depuis: "42",
    })!;
    expect(s).toMatchObject({
      compteId: "u1",
      organisationId: null,
      connus: { contacts: { ct_1: "2026-03-02T10:00:00Z" }, appels: {} },
      autres: ["ap_1"],
      aRecharger: ["frameworks"],
      depuis: "42",
      frameworksCharges: false,
    });
    expect(lireEtatSynchro(null)).toBeNull();
  });
});
