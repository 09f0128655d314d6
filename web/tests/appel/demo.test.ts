// The demonstration call: the Engine's scenario played word by word through the live transcript,
// with the contact's and the user's first names, pausing with the call, ending in "demo_fini".
import { describe, expect, it } from "vitest";
import { delaiMot, DELAI_FINAL_MS, jouer, personnaliser } from "../../src/appel/demo";
import { banc } from "./banc";

const SCENARIO = {
  prenomProspect: "Claire",
  prenomCommercial: "Thomas",
  tours: [
    { locuteur: "vous", pauseMs: 600, texte: "Bonjour Claire, ici Thomas." },
    { locuteur: "prospect", pauseMs: 900, texte: "Bonjour Thomas. C'est trop cher." },
  ],
};

describe("demonstration call", () => {
  it.each([
    ["a", 214],
    ["Bonjour", 358],
    ["Bonjour,", 582],
    ["anticonstitutionnellement", 478],
    ["fin.", 486],
  ])("word %s waits %i ms", (mot, ms) => expect(delaiMot(mot)).toBe(ms));

  it("replaces the fixed first names by whole words only", () => {
    const tours = personnaliser(
      {
        prenomProspect: "Claire",
        prenomCommercial: "Thomas",
        tours: [{ locuteur: "vous", pauseMs: 0, texte: "Claire, c'est clairement Thomas." }],
      },
      "Julie",
      "Marc",
    );
    expect(tours[0].texte).toBe("Julie, c'est clairement Marc.");
    expect(
      personnaliser({ prenomProspect: "Claire", tours: [{ locuteur: "vous", pauseMs: 0, texte: "Claire" }] }, "", "")[0]
        .texte,
    ).toBe("Claire");
  });

  it("plays the turns word by word, detects objections, answers help with the Engine's demonstration answer", async () => {
    const b = banc({
      vitesseDemo: 0.1,
      etat: { contacts: [{ id: "ct_1", prenom: "Julie" }], reglages: { commercial: { prenom: "Marc" } } },
      moteur: {
        scenarioDemo: () => SCENARIO,
        detecterObjection: (t) => (String(t).includes("trop cher") ? { categorie: "prix", extrait: "trop cher" } : null),
      },
    });
    expect(await b.cycle.demarrer({ type: "decouverte", contactId: "ct_1" }, true)).toBe(true);
    expect(b.cycle.connexion.value).toBe("demo");
    expect(b.journal).toEqual([]);
    const interims: string[] = [];
    b.cycle.transcript.interims.subscribe((i) => i.vous && interims.push(i.vous.texte));
    await b.horloge.avancer(90);
    expect(interims).toEqual([]);
    await b.horloge.avancer(160);
    expect(interims).toEqual(["Bonjour", "Bonjour Julie,", "Bonjour Julie, ici", "Bonjour Julie, ici Marc."]);
    expect(b.cycle.transcript.segments).toEqual([]);
    await b.horloge.avancer(2000);
    expect(b.cycle.transcript.segments.map((s) => [s.locuteur, s.texte])).toEqual([
      ["vous", "Bonjour Julie, ici Marc."],
      ["prospect", "Bonjour Marc. C'est trop cher."],
    ]);
    expect(b.cycle.connexion.value).toBe("demo_fini");
    expect(b.cycle.detections.value).toEqual([expect.objectContaining({ categorie: "prix" })]);
    const aide = b.cycle.demander("objection");
    await b.horloge.avancer(50);
    expect(await aide).toMatchObject({ statut: "ok", resultat: { demo: "objection" } });
    expect(b.generer).not.toHaveBeenCalled();
    const id = await b.cycle.terminer();
    expect(b.record()).toMatchObject({ id, source: "demo", statut: "analyse_en_cours" });
  });

  it("keeps to the scenario's schedule when the page's timers fire late", async () => {
    // Timers of a window in the background: never sooner than 250 ms.
    let maintenant = 0;
    const enAttente: { t: number; f: () => void }[] = [];
    const horloge = {
      maintenant: () => maintenant,
      delai: (ms: number, f: () => void) => {
        enAttente.push({ t: maintenant + Math.max(ms, 250), f });
        return () => {};
      },
    };
    const segments: { final: boolean }[] = [];
    const fin = jouer(SCENARIO.tours, {
      horloge,
      vitesse: 0.05,
      tMs: () => maintenant,
      enPause: () => false,
      arrete: () => false,
      emettre: (x) => segments.push(x),
    });
    while (enAttente.length || segments.filter((x) => x.final).length < 2) {
      await Promise.resolve();
      enAttente.sort((a, b) => a.t - b.t);
      const prochain = enAttente.shift();
      if (!prochain) continue;
      maintenant = prochain.t;
      prochain.f();
    }
    expect(await fin).toBe(true);
    const prevu = SCENARIO.tours.reduce(
      (n, t) => n + (t.pauseMs + t.texte.split(" ").reduce((m, w) => m + delaiMot(w), 0) + DELAI_FINAL_MS) * 0.05,
      0,
    );
    // Late timers cost at most one slow tick per turn's start, not one per word.
    expect(maintenant).toBeLessThanOrEqual(prevu + 250 * SCENARIO.tours.length);
    expect(segments.filter((x) => x.final)).toHaveLength(2);
  });

  it("waits while paused and stops when the call ends", async () => {
    const b = banc({ vitesseDemo: 0.1, moteur: { scenarioDemo: () => SCENARIO } });
    await b.cycle.demarrer({ type: "decouverte" }, true);
    await b.horloge.avancer(100);
    b.cycle.pause();
    await b.horloge.avancer(5000);
    expect(b.cycle.transcript.segments).toEqual([]);
    expect(b.cycle.transcript.interims.value.vous?.texte).toBe("Bonjour");
    b.cycle.reprendre();
    await b.horloge.avancer(300);
    expect(b.cycle.transcript.segments).toHaveLength(1);
    await b.cycle.terminer();
    const fin = b.cycle.transcript.segments.map((s) => s.texte);
    await b.horloge.avancer(5000);
    expect(b.cycle.connexion.value).toBe("inactif");
    expect(b.cycle.transcript.segments.map((s) => s.texte)).toEqual(fin);
  });
});
