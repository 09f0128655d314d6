// Calls left running: the repair at start-up (only of calls this computer marked as running) and
// the forgotten-call guard that ends a call nobody speaks in, or one that runs far too long.
import { describe, expect, it } from "vitest";
import { compteARebours, duree, GardeOubli, reglagesOubli } from "../../src/appel/oubli";
import { marqueurStockage } from "../../src/appel/reparation";
import { etat } from "../../src/etat/store";
import type { Appel } from "../../src/etat/types";
import { banc } from "./banc";

const T0 = Date.UTC(2026, 2, 10, 9, 0, 0);
const il = (ms: number) => new Date(T0 - ms).toISOString();
const dit = [{ id: "sg1", locuteur: "prospect", texte: "Bonjour", debutMs: 0, finMs: 64400 }];

describe("repair of interrupted calls", () => {
  it.each([
    // [record, marked here, account, expected patch (null: untouched)]
    [{ majLe: il(120000), transcript: dit }, true, null, { statut: "analyse_en_cours", duree: 64 }],
    [{ majLe: il(120000), transcript: dit, duree: 30 }, true, null, { statut: "analyse_en_cours", duree: 30 }],
    [{ majLe: il(30000), transcript: dit }, true, null, null],
    [{ majLe: il(120000), transcript: dit }, false, null, null],
    [
      { majLe: il(120000), transcript: [] },
      true,
      null,
      { statut: "erreur", erreur: "L'appel a été interrompu avant la première phrase (app fermée)." },
    ],
    [{ majLe: il(120000), transcript: [], audioDiffere: { fichier: "f" } }, true, null, { statut: "analyse_en_cours" }],
    [{ majLe: il(120000), transcript: dit, compteId: "autre" }, true, "moi", null],
    [{ majLe: il(120000), transcript: dit, compteId: "moi" }, true, "moi", { statut: "analyse_en_cours" }],
  ] as const)("%j marked %s, account %s", async (rec, marque, compte, attendu) => {
    const appel = { id: "ap_vieux", statut: "en_cours", debut: il(600000), ...rec } as unknown as Appel;
    const b = banc({ etat: { appels: [appel] }, marques: marque ? ["ap_vieux"] : [], compteId: compte });
    etat.value = { ...etat.value, appels: [appel] };
    b.cycle.reparer();
    const apres = etat.value.appels[0];
    if (attendu === null) expect(apres).toBe(appel);
    else expect(apres).toMatchObject(attendu);
  });

  it("runs at every start and forgets the marks of calls closed or gone", async () => {
    const vieux = { id: "ap_vieux", statut: "en_cours", majLe: il(300000), transcript: dit } as unknown as Appel;
    const b = banc({ etat: { appels: [vieux] }, marques: ["ap_vieux", "ap_disparu"] });
    await b.cycle.demarrer({ type: "decouverte" });
    expect(etat.value.appels[0]).toMatchObject({ id: "ap_vieux", statut: "analyse_en_cours" });
    expect(b.marques()).toEqual([b.cycle.appelId.value]);
  });

  it("keeps its marks in the page's storage, and an unreadable mark marks nothing", () => {
    const s = new Map<string, string>();
    const stockage = { getItem: (k: string) => s.get(k) ?? null, setItem: (k: string, v: string) => void s.set(k, v) };
    marqueurStockage(stockage).ecrire(["ap_1"]);
    expect(marqueurStockage(stockage).lire()).toEqual(["ap_1"]);
    s.set("kv.appels.enCours", "{pas du json");
    expect(marqueurStockage(stockage).lire()).toEqual([]);
  });
});

describe("forgotten-call guard", () => {
  it.each([
    [{}, { silenceSec: 300, delaiArretSec: 120, dureeMaxSec: 10800 }],
    [
      { silenceAvantAlerteMin: "10", delaiArretMin: 3, dureeMaxMin: "60,0" },
      { silenceSec: 600, delaiArretSec: 180, dureeMaxSec: 3600 },
    ],
    [
      { silenceAvantAlerteMin: 0, delaiArretMin: 2.5, dureeMaxMin: 721 },
      { silenceSec: 300, delaiArretSec: 120, dureeMaxSec: 10800 },
    ],
    [
      { silenceAvantAlerteMin: "abc", delaiArretMin: null, dureeMaxMin: "30" },
      { silenceSec: 300, delaiArretSec: 120, dureeMaxSec: 1800 },
    ],
  ])("settings %j", (live, attendu) => {
    expect(reglagesOubli(live)).toEqual(attendu);
  });

  it.each([
    [30, "1 min"],
    [300, "5 min"],
    [3600, "1 h"],
    [3900, "1 h 05"],
    [10800, "3 h"],
  ])("duration %i s reads %s", (s, texte) => expect(duree(s)).toBe(texte));

  it.each([
    [0.2, "1 s"],
    [59, "59 s"],
    [120, "2 min"],
    [65, "1 min 05"],
  ])("countdown %f s reads %s", (s, texte) => expect(compteARebours(s)).toBe(texte));

  it("raises the silence alert, withdraws it on voice, and stops after the delay", () => {
    const g = new GardeOubli(reglagesOubli({}));
    g.demarrer(0);
    expect(g.tick(299)).toBeNull();
    expect(g.alerte).toBeNull();
    g.tick(300);
    expect(g.alerte).toMatchObject({ motif: "silence", echeance: 420 });
    g.voix(310);
    expect(g.alerte).toBeNull();
    g.tick(610);
    expect(g.tick(729)).toBeNull();
    expect(g.tick(730)).toEqual({ arret: "silence", apres: 420 });
  });

  it("raises the cap alert 5 min before the cap; continuing adds an hour", () => {
    const g = new GardeOubli(reglagesOubli({ dureeMaxMin: 60 }));
    g.demarrer(0);
    for (let t = 0; t < 3300; t += 60) g.voix(t);
    g.tick(3300);
    expect(g.alerte).toMatchObject({ motif: "plafond", echeance: 3600 });
    g.continuer(3310);
    expect(g.alerte).toBeNull();
    g.voix(6000);
    g.tick(6000);
    expect(g.alerte).toBeNull();
    g.voix(6900);
    g.tick(6900);
    expect(g.alerte).toMatchObject({ motif: "plafond", echeance: 7200 });
    expect(g.tick(7200)).toEqual({ arret: "plafond", apres: 7200 });
  });

  it("ends a silent call on its own, with a note, a card and the stop shown", async () => {
    const b = banc();
    await b.cycle.demarrer({ type: "decouverte" });
    await b.horloge.avancer(300000);
    expect(b.cycle.alerteOubli.value).toMatchObject({
      motif: "silence",
      titre: "L'appel est toujours en cours ?",
      detail: "Aucune voix entendue depuis 5 min.",
      compteARebours: "Sans réponse, l'appel s'arrête tout seul dans 2 min.",
    });
    expect(b.cartes.poser).toHaveBeenLastCalledWith(
      expect.objectContaining({
        id: `kv.appelOublie.${b.cycle.appelId.value}`,
        type: "appelOublie",
        texte: "Aucune voix entendue depuis 5 min. Sans réponse, l'appel s'arrête tout seul dans 2 min.",
      }),
    );
    await b.horloge.avancer(120000);
    expect(b.cycle.etat.value).toBe("termine");
    expect(b.record()).toMatchObject({
      statut: "analyse_en_cours",
      notes: [{ texte: "Appel arrêté automatiquement après 7 min sans voix" }],
    });
    expect(b.cycle.annonce.value).toBe("Appel arrêté automatiquement après 7 min sans voix");
    expect(b.cartes.poser).toHaveBeenLastCalledWith(
      expect.objectContaining({
        titre: "Appel arrêté automatiquement",
        texte: "Après 7 min sans voix. L'analyse est lancée.",
      }),
    );
    await b.horloge.avancer(8000);
    expect(b.cycle.annonce.value).toBeNull();
  });

  it("voice keeps the call going; 'Oui, continuer' withdraws the alert; the demonstration has no guard", async () => {
    const b = banc();
    await b.cycle.demarrer({ type: "decouverte" });
    await b.horloge.avancer(200000);
    b.dire("prospect", "Je suis toujours là", 199000, 200000);
    await b.horloge.avancer(200000);
    expect(b.cycle.alerteOubli.value).toBeNull();
    await b.horloge.avancer(110000);
    expect(b.cycle.alerteOubli.value?.motif).toBe("silence");
    b.cycle.continuerOubli();
    expect(b.cycle.alerteOubli.value).toBeNull();
    expect(b.cartes.retirer).toHaveBeenCalled();
    expect(b.cycle.etat.value).toBe("enCours");

    const demo = banc({ moteur: { scenarioDemo: () => ({ tours: [] }) } });
    await demo.cycle.demarrer({ type: "decouverte" }, true);
    await demo.horloge.avancer(900000);
    expect(demo.cycle.etat.value).toBe("enCours");
  });
});
