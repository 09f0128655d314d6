import { describe, expect, it } from "vitest";
import { etatVide } from "../etat/store";
import type { Etat } from "../etat/types";
import { construireLot, type ContexteLot } from "./lot";
import { etatSynchroVide, type EtatSynchro } from "./modele";

const X: ContexteLot = {
  compteId: "moi",
  maintenant: "2026-03-02T10:00:00.000Z",
  maintenantMs: Date.parse("2026-03-02T10:00:00.000Z"),
  limiteEnregistrements: 1000,
  limiteAppels: 50,
  delaiAppelEnCours: 300000,
};
const M = "2026-03-01T10:00:00.000Z";
const suivi = () => etatSynchroVide({ compteId: "moi", organisationId: "o", roleOrg: "proprietaire", equipe: true });
const doc = (p: Partial<Etat>): Etat => ({ ...etatVide(), ...p }) as Etat;
const ids = (l: Record<string, unknown>[] | undefined) => (l ?? []).map((r) => r.id);

describe("building a batch", () => {
  it("leaves out test contacts and what hangs on them, other accounts' calls, listed calls and recent running calls", async () => {
    const s = suivi();
    s.autres = ["ap_liste"];
    s.pointsAppels = { ap_cours: "2026-03-02T09:58:00.000Z", ap_vieux_cours: "2026-03-02T09:50:00.000Z" };
    const e = doc({
      contacts: [
        { id: "ct_ok", majLe: M },
        { id: "ct_test", test: true, majLe: M },
      ],
      interactions: [
        { id: "in_ok", contactId: "ct_ok", type: "note", date: M, majLe: M },
        { id: "in_test", contactId: "ct_test", type: "note", date: M, majLe: M },
      ],
      appels: [
        { id: "ap_ok", majLe: M, enregistrement: { fichier: "ap_ok.mp4" }, compteId: "moi", creePar: "x" },
        { id: "ap_test", contactId: "ct_test", majLe: M },
        { id: "ap_autre", compteId: "lui", majLe: M },
        { id: "ap_liste", majLe: M },
        { id: "ap_cours", majLe: M },
        { id: "ap_vieux_cours", majLe: M },
      ],
    });
    const lot = await construireLot(e, s, X);
    expect(ids(lot.changements.contacts)).toEqual(["ct_ok"]);
    expect(ids(lot.changements.interactions)).toEqual(["in_ok"]);
    expect(ids(lot.changements.appels)).toEqual(["ap_ok", "ap_vieux_cours"]);
    expect(lot.changements.appels![0]).toEqual({ id: "ap_ok", majLe: M });
    expect(lot.enAttente).toBe(0);
  });

  it.each([
    ["records", { limiteEnregistrements: 3 }, 3, 4],
    ["calls", { limiteAppels: 2 }, 2 + 3, 2],
    ["bytes", {}, 1, 6],
  ] as const)("stops at the %s limit and counts the rest as waiting", async (genre, limites, pris, attente) => {
    const gros = genre === "bytes" ? "x".repeat(600_000) : "";
    const e = doc({
      contacts: [1, 2, 3].map((i) => ({ id: `ct_${i}`, notes: gros, majLe: M })),
      appels: [1, 2, 3, 4].map((i) => ({ id: `ap_${i}`, majLe: M })),
    });
    const lot = await construireLot(e, suivi(), { ...X, ...limites });
    expect([lot.nombre, lot.enAttente]).toEqual([pris, attente]);
  });

  it("sends a record larger than the byte limit alone", async () => {
    const e = doc({
      contacts: [
        { id: "ct_1", notes: "é".repeat(700_000), majLe: M },
        { id: "ct_2", majLe: M },
      ],
    });
    const lot = await construireLot(e, suivi(), X);
    expect([ids(lot.changements.contacts), lot.enAttente]).toEqual([["ct_1"], 1]);
    expect(lot.octets).toBeGreaterThan(1_400_000);
  });

  it("turns acknowledged records that disappeared into tombstones, forgets others' calls, stamps a missing majLe", async () => {
    const s: EtatSynchro = suivi();
    s.connus = { contacts: { ct_parti: M, ct_la: M }, appels: { ap_autre: M } };
    s.autres = ["ap_autre"];
    s.suppressions = { contacts: { ct_revenu: "2026-03-02T09:00:00.000Z" } };
    const e = doc({ contacts: [{ id: "ct_la", majLe: M }, { id: "ct_revenu", majLe: M }, { id: "ct_sans" }] });
    const lot = await construireLot(e, s, X);
    expect(lot.changements.contacts).toEqual([
      { id: "ct_revenu", majLe: M },
      { id: "ct_sans", majLe: X.maintenant },
      { id: "ct_parti", supprimeLe: X.maintenant, majLe: X.maintenant },
    ]);
    expect(s.suppressions.contacts).toEqual({ ct_parti: X.maintenant });
    expect(s.connus.appels).toEqual({});
    expect(lot.estampilles).toEqual([{ col: "contacts", mettre: [{ id: "ct_sans", majLe: X.maintenant }] }]);
  });

  it("sends the company profile when its fingerprint changed, with its first-noticed time", async () => {
    const s = suivi();
    s.entrepriseLocale = { empreinte: "", majLe: "2026-03-02T09:30:00.000Z", creeLe: "2026-01-01T00:00:00.000Z" };
    const e = doc({ entreprise: { nom: "Atelier", offre: { prix: 10 } } });
    const lot = await construireLot(e, s, X);
    expect(lot.changements.entreprises_profil).toEqual([
      {
        nom: "Atelier",
        offre: { prix: 10 },
        id: "_",
        creeLe: "2026-01-01T00:00:00.000Z",
        majLe: "2026-03-02T09:30:00.000Z",
      },
    ]);
    s.entrepriseSynchro = lot.entreprise;
    expect((await construireLot(e, s, X)).changements.entreprises_profil).toBeUndefined();
    expect((await construireLot(doc({ entreprise: { nom: "" } }), suivi(), X)).nombre).toBe(0);
  });
});
