// The synchronisation's edge cases against the backend stand-in over real HTTP.
import { describe, expect, it } from "vitest";
import { banc, converger, MOT_DE_PASSE, poste, T0 } from "./outils";

const contact = (id: string, extra: Record<string, unknown> = {}) => ({ id, prenom: "Léa", nom: id, ...extra });
const envoisDe = (b: Awaited<ReturnType<typeof banc>>, col: string) =>
  b.s
    .vues("rest/v1/rpc/synchroniser")
    .map((r) => ((r.corps as any)?.p_changements?.[col] ?? []) as Record<string, unknown>[]);

async function deuxPostes(email = "lea@exemple.fr") {
  const b = await banc();
  b.s.creerUtilisateur({ email, motDePasse: MOT_DE_PASSE, organisationId: "org-1" });
  const horloge = { ms: T0 };
  const a = await poste(b, email, { horloge });
  const c = await poste(b, email, { horloge });
  await a.service.demarrer(a.compte);
  await c.service.demarrer(c.compte);
  await converger([a, c]);
  return { b, a, c, horloge };
}

describe("synchronisation between two computers", () => {
  it("keeps the later majLe; equal seconds are settled by the fraction as text", async () => {
    const { a, c } = await deuxPostes();
    a.store.ajouter("contacts", contact("ct_1"));
    await converger([a, c]);
    const cas: [string, string, string][] = [
      // [A's majLe, B's majLe, expected winner]
      ["2026-03-02T10:00:01.400Z", "2026-03-02T10:00:01.300Z", "A"],
      ["2026-03-02T10:00:02.100Z", "2026-03-02T10:00:02.900Z", "B"],
      ["2026-03-02T10:00:03.999Z", "2026-03-02T10:00:04.000Z", "B"],
    ];
    for (const [ma, mc, gagnant] of cas) {
      a.store.definirHorloge(() => new Date(ma));
      c.store.definirHorloge(() => new Date(mc));
      a.store.maj("contacts", "ct_1", { notes: `A ${ma}` });
      c.store.maj("contacts", "ct_1", { notes: `B ${mc}` });
      // A reaches the server first, then B; the order must not matter.
      await converger([a, c]);
      const attendu = gagnant === "A" ? `A ${ma}` : `B ${mc}`;
      expect([a.etat().contacts[0].notes, c.etat().contacts[0].notes]).toEqual([attendu, attendu]);
    }
  });

  it("sends a deletion once as a tombstone; a restore before the acknowledgement cancels it", async () => {
    const { b, a, c, horloge } = await deuxPostes();
    a.store.ajouter("contacts", contact("ct_1"));
    a.store.ajouter("contacts", contact("ct_2"));
    await converger([a, c]);
    horloge.ms += 1000;
    const avant = envoisDe(b, "contacts").length;
    a.store.supprimer("contacts", "ct_1");
    const garde = a.etat().contacts.find((x) => x.id === "ct_2")!;
    a.store.supprimer("contacts", "ct_2");
    a.store.ajouter("contacts", garde);
    await converger([a, c]);
    const envois = envoisDe(b, "contacts").slice(avant).flat();
    expect(envois.filter((x) => x.supprimeLe).map((x) => x.id)).toEqual(["ct_1"]);
    expect(envois.filter((x) => x.id === "ct_2" && !x.supprimeLe)).toHaveLength(1);
    expect(c.etat().contacts.map((x) => x.id)).toEqual(["ct_2"]);
    expect(b.s.synchro.lire("org-1", "contacts", "ct_1")).toMatchObject({ supprimeLe: expect.any(String) });
  });

  it("holds a running call saved 2 minutes ago, and sends it 500 ms after it ends", async () => {
    const { b, a, c, horloge } = await deuxPostes();
    const appel = a.store.ajouter("appels", { id: "ap_1", titre: "En cours", debut: new Date(horloge.ms).toISOString() });
    a.service.marquerAppelEnCours(appel.id);
    horloge.ms += 120000;
    await converger([a, c]);
    expect(b.s.synchro.lire("org-1", "appels", "ap_1")).toBeUndefined();
    a.service.finAppel("ap_1");
    expect(a.minuteries.filter((m) => !m.annulee).map((m) => m.ms)).toContain(500);
    a.declencher(500);
    await a.service.executerMaintenant();
    expect(b.s.synchro.lire("org-1", "appels", "ap_1")).toMatchObject({ titre: "En cours" });
  });

  it("halves a batch the server cannot process: 800, then 400, then 200", async () => {
    const { b, a } = await deuxPostes();
    b.s.synchro.maxParLot = 250;
    for (let i = 0; i < 800; i++) a.store.ajouter("contacts", contact(`ct_${String(i).padStart(3, "0")}`));
    b.s.synchro.lots.length = 0;
    await a.service.executerMaintenant();
    expect(b.s.synchro.lots.map((l) => l.enregistrements).slice(0, 3)).toEqual([800, 400, 200]);
    expect(b.s.synchro.tous("org-1", "contacts")).toHaveLength(800);
    expect(a.service.statut.value).toMatchObject({ etat: "aJour", enAttente: 0 });
  });
});
