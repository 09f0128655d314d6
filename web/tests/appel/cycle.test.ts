// The live call's lifecycle: the record written at the start, pause and resume in the clock, the
// end, a cancel while connecting, failures, late results of an older call, and the recording hooks.
import { describe, expect, it } from "vitest";
import { Chrono } from "../../src/appel/chrono";
import { etat } from "../../src/etat/store";
import { banc, promesse } from "./banc";

describe("call clock", () => {
  it.each([
    // [steps (action, at ms), elapsed seconds read at the end]
    [[["demarrer", 0]], 30000, 30],
    [
      [
        ["demarrer", 0],
        ["pause", 10000],
        ["reprendre", 70000],
      ],
      100000,
      40,
    ],
    [
      [
        ["demarrer", 0],
        ["pause", 10000],
        ["pause", 20000],
        ["reprendre", 70000],
      ],
      100000,
      40,
    ],
    [
      [
        ["demarrer", 0],
        ["pause", 10000],
      ],
      100000,
      10,
    ],
    [
      [
        ["demarrer", 0],
        ["figer", 5000],
      ],
      100000,
      5,
    ],
    [
      [
        ["demarrer", 0],
        ["pause", 2000],
        ["figer", 9000],
      ],
      100000,
      2,
    ],
    [[], 100000, 0],
    [[["demarrer", 5000]], 1000, 0],
  ] as const)("%j read at %i ms gives %i s", (etapes, lecture, attendu) => {
    const c = new Chrono();
    for (const [action, t] of etapes) c[action](t);
    expect(c.secondes(lecture)).toBe(attendu);
  });
});

describe("start", () => {
  it("writes the call record, marks it as running here, and reaches enCours after audio and transcription", async () => {
    const b = banc({
      etat: { contacts: [{ id: "ct_1", prenom: "Claire" }], reglages: { methode: "spin", langue: "fr" } },
    });
    const ok = await b.cycle.demarrer({ contactId: "ct_1", type: "decouverte", titre: "Premier appel" });
    expect(ok).toBe(true);
    expect(b.cycle.etat.value).toBe("enCours");
    expect(b.cycle.connexion.value).toBe("ouvert");
    expect(b.record()).toMatchObject({
      id: "ap_000000000001",
      contactId: "ct_1",
      type: "decouverte",
      objectif: "Identifier la douleur principale.",
      methode: "spin",
      langue: "fr",
      source: "micro+mac",
      duree: 0,
      statut: "en_cours",
      transcript: [],
      aides: [],
      detections: [],
      moteurTranscription: "soniox",
      titre: "Premier appel",
    });
    expect(b.marques()).toEqual(["ap_000000000001"]);
    expect(b.journal).toEqual(["transcription_ouvrir", "audio_demarrer:2", "enregistrement_demarrer:ap_000000000001"]);
    expect(b.cycle.appelEnCours()).toBe(true);
    expect(b.montrerSouffleur).toHaveBeenCalledTimes(1);
  });

  it.each([
    // [draft, demo, expected members]
    [{ type: "inconnu" }, false, { type: "decouverte", source: "micro+mac", methode: "aucune" }],
    [{ type: "telephone" }, false, { type: "telephone", source: "telephone" }],
    [{ type: "decouverte", source: "micro" }, false, { source: "micro" }],
    [{ type: "libre", methode: "spin" }, false, { methode: "aucune", objectif: "" }],
    [{ type: "decouverte", objectif: "  Mon objectif " }, false, { objectif: "Mon objectif" }],
    [{ type: "decouverte" }, true, { source: "demo", moteurTranscription: "demo" }],
  ] as const)("completes the draft %j (demo %s)", async (brouillon, demo, attendu) => {
    const b = banc({ moteur: { scenarioDemo: () => ({ tours: [] }) } });
    await b.cycle.demarrer({ ...brouillon }, demo);
    expect(b.record()).toMatchObject(attendu);
  });

  it("a stored sales process adds the ticked steps and its call flow; favourite questions their ticks", async () => {
    const b = banc({
      etat: {
        frameworks: [{ id: "fw_1", nom: "Notre process" }],
        questionsFavorites: [{ id: "q1", texte: "Qui décide ?" }],
        reglages: { methode: "fw_1" },
      },
      moteur: { etapesPourType: (_p, type) => ({ deroule: { type, modele: "decouverte_simple", nom: "x" } }) },
    });
    await b.cycle.demarrer({ type: "decouverte" });
    expect(b.record()).toMatchObject({
      methode: "fw_1",
      etapesCochees: [],
      questionsCochees: [],
      deroule: { type: "decouverte", modele: "decouverte_simple" },
    });
    const libre = banc({ etat: { frameworks: [{ id: "fw_1" }] } });
    await libre.cycle.demarrer({ type: "libre", methode: "fw_1" });
    expect(libre.record()).not.toHaveProperty("etapesCochees");
    expect(libre.record()).not.toHaveProperty("questionsCochees");
  });

  it("uses one source for a telephone call or a microphone-only source", async () => {
    for (const [brouillon, canaux] of [
      [{ type: "telephone" }, 1],
      [{ type: "decouverte", source: "micro" }, 1],
      [{ type: "decouverte" }, 2],
    ] as const) {
      const b = banc();
      await b.cycle.demarrer({ ...brouillon });
      expect(b.journal).toContain(`audio_demarrer:${canaux}`);
    }
  });

  it("refuses a second call while one runs, with the message, and changes nothing", async () => {
    const b = banc();
    await b.cycle.demarrer({ type: "decouverte" });
    const avant = etat.value;
    expect(await b.cycle.demarrer({ type: "demo" })).toBe(false);
    expect(b.cycle.erreur.value).toBe("Un appel est déjà en cours. Terminez-le avant d'en lancer un autre.");
    expect(etat.value).toBe(avant);
  });

  it("a failed start stops what started, marks the record and keeps the audio code", async () => {
    const erreur = Object.assign(new Error("Micro refusé"), { code: "micro_refuse" });
    const b = banc({
      audio: async () => {
        throw erreur;
      },
    });
    expect(await b.cycle.demarrer({ type: "decouverte" })).toBe(false);
    expect(b.cycle.etat.value).toBe("inactif");
    expect(b.cycle.erreur.value).toBe("Micro refusé");
    expect(b.cycle.codeErreur.value).toBe("micro_refuse");
    expect(etat.value.appels[0]).toMatchObject({ statut: "erreur", erreur: "Micro refusé" });
    expect(b.journal).toEqual(["transcription_ouvrir", "transcription_finir"]);
    expect(b.marques()).toEqual([]);
  });

  it("ending while connecting cancels: record in error, no audio left running even when it starts late", async () => {
    const audio = promesse<{ arreter: () => Promise<void> }>();
    const arrets: string[] = [];
    const b = banc({ audio: () => audio.p });
    const demarrage = b.cycle.demarrer({ type: "decouverte" });
    await b.horloge.avancer(0);
    expect(b.cycle.etat.value).toBe("connexion");
    expect(await b.cycle.terminer()).toBeNull();
    expect(b.cycle.etat.value).toBe("inactif");
    audio.ok({ arreter: async () => void arrets.push("arreter") });
    expect(await demarrage).toBe(false);
    expect(arrets).toEqual(["arreter"]);
    expect(b.journal).toContain("transcription_finir");
    expect(etat.value.appels[0]).toMatchObject({ statut: "erreur", erreur: "Appel annulé avant le début." });
    expect(b.cycle.etat.value).toBe("inactif");
    expect(b.marques()).toEqual([]);
  });

  it("a lost transcription shows its message without ending the call", async () => {
    let surEtat: ((e: "coupee") => void) | null = null;
    const b = banc({
      transcription: async (o) => {
        surEtat = o.surEtat;
        return { paquet: () => {}, finir: async () => {} };
      },
    });
    await b.cycle.demarrer({ type: "decouverte" });
    surEtat!("coupee");
    expect(b.cycle.connexion.value).toBe("coupee");
    expect(b.cycle.erreur.value).toBe("La transcription s'est arrêtée. Vérifiez votre connexion internet.");
    expect(b.cycle.etat.value).toBe("enCours");
  });
});

describe("during and at the end of the call", () => {
  it("a paused minute does not count, pausing twice changes nothing, and the recording hooks follow", async () => {
    const b = banc();
    await b.cycle.demarrer({ type: "decouverte" });
    await b.horloge.avancer(30000);
    b.cycle.pause();
    b.cycle.pause();
    expect(b.cycle.etat.value).toBe("pause");
    await b.horloge.avancer(60000);
    b.cycle.reprendre();
    await b.horloge.avancer(15000);
    const id = await b.cycle.terminer();
    expect(b.record()).toMatchObject({ id, statut: "analyse_en_cours", duree: 45, erreur: null });
    expect(b.journal.filter((x) => x.startsWith("enregistrement"))).toEqual([
      `enregistrement_demarrer:${id}`,
      "enregistrement_pause",
      "enregistrement_reprendre",
      "enregistrement_arreter",
    ]);
    expect(b.journal.indexOf("audio_arreter")).toBeLessThan(b.journal.indexOf("transcription_finir"));
  });

  it("writes the live lists every 10 s and everything at the end; a 0.4 s call lasts 1 s", async () => {
    const b = banc();
    await b.cycle.demarrer({ type: "decouverte" });
    b.dire("prospect", "Bonjour, je vous écoute.", 0, 900);
    b.cycle.ajouterNote("  Rappeler jeudi ");
    expect(b.record()!.transcript).toEqual([]);
    await b.horloge.avancer(10000);
    expect(b.record()).toMatchObject({
      transcript: [{ texte: "Bonjour, je vous écoute." }],
      notes: [{ texte: "Rappeler jeudi", tMs: 0 }],
      duree: 10,
    });

    const c = banc();
    await c.cycle.demarrer({ type: "decouverte" });
    await c.horloge.avancer(400);
    c.dire("vous", "Allô ?", 0, 300, false);
    await c.cycle.terminer();
    expect(c.record()).toMatchObject({ duree: 1, statut: "analyse_en_cours", transcript: [{ texte: "Allô ?" }] });
    expect(c.cycle.etat.value).toBe("termine");
    expect(c.cycle.appelEnCours()).toBe(false);
    expect(c.marques()).toEqual([]);
  });

  it("notes of a call with a known contact become a note on the contact", async () => {
    const b = banc({ etat: { contacts: [{ id: "ct_1", prenom: "Claire" }] } });
    await b.cycle.demarrer({ type: "decouverte", contactId: "ct_1" });
    b.cycle.ajouterNote("Budget serré");
    b.cycle.ajouterNote("Décide avec son DG");
    b.cycle.marquerMoment("Point clé");
    await b.cycle.terminer();
    expect(etat.value.interactions).toEqual([
      expect.objectContaining({
        contactId: "ct_1",
        type: "note",
        titre: "Notes de l'appel du 10/03/2026",
        resume: "Budget serré\nDécide avec son DG",
      }),
    ]);
    expect(b.record()!.momentsMarques).toEqual([{ id: expect.stringMatching(/^mm_/), tMs: 0, note: "Point clé" }]);
  });

  it("ignores the late answer of a previous call", async () => {
    const reponse = promesse<{ resultat: Record<string, unknown>; modele: string; demo: boolean }>();
    const b = banc({ generer: () => reponse.p });
    await b.cycle.demarrer({ type: "decouverte" });
    const demande = b.cycle.demander("questions");
    await b.horloge.avancer(0);
    await b.cycle.terminer();
    b.cycle.reinitialiser();
    await b.cycle.demarrer({ type: "decouverte" });
    reponse.ok({ resultat: { questions: ["Q"] }, modele: "m", demo: false });
    expect(await demande).toBeNull();
    expect(b.cycle.aides.value).toEqual([]);
  });

  it("ending twice returns the same id and ends once", async () => {
    const b = banc();
    await b.cycle.demarrer({ type: "decouverte" });
    const [a, c] = await Promise.all([b.cycle.terminer(), b.cycle.terminer()]);
    expect(a).toBe(c);
    expect(b.journal.filter((x) => x === "audio_arreter")).toHaveLength(1);
  });
});

describe("recap after the call", () => {
  it("asks a recap when the speakers changed at least 4 times, never for a single turn", async () => {
    for (const [tours, attendu] of [
      [5, 1],
      [1, 0],
    ] as const) {
      const b = banc({
        generer: async (tache) => ({ resultat: { points: [`${tache} fait`] }, modele: "m", demo: false }),
      });
      await b.cycle.demarrer({ type: "decouverte" });
      for (let i = 0; i < tours; i++) b.dire(i % 2 ? "vous" : "prospect", `Phrase numéro ${i}`, i * 1000, i * 1000 + 800);
      await b.cycle.terminer();
      await b.horloge.avancer(0);
      expect(b.generer.mock.calls.filter(([t]) => t === "recap")).toHaveLength(attendu);
      if (attendu) expect(b.cycle.recap.value).toMatchObject({ points: ["recap fait"], enCours: false });
    }
  });

  it("a failed recap says the full analysis is on its way", async () => {
    const b = banc({
      generer: async () => {
        throw new Error("hors ligne");
      },
    });
    await b.cycle.demarrer({ type: "decouverte" });
    for (let i = 0; i < 6; i++) b.dire(i % 2 ? "vous" : "prospect", `Phrase ${i}`, i * 1000, i * 1000 + 800);
    await b.cycle.terminer();
    await b.horloge.avancer(0);
    expect(b.cycle.recap.value?.erreur).toBe("Le récap n'a pas pu être préparé. L'analyse complète arrive.");
  });
});

describe("a call without live help", () => {
  function stock(
    rattraper: () => Promise<{ id: string; locuteur: string; texte: string; debutMs: number; finMs: number }[]>,
  ) {
    const journal: string[] = [];
    let rattrapes: never[] = [];
    return {
      journal,
      differe: () => ({
        ouvrir: async (id: string, canaux: number) => {
          journal.push(`ouvrir:${id}:${canaux}`);
          return { fichier: "f.pcm" };
        },
        pause: async (p: boolean) => void journal.push(`pause:${p}`),
        fermer: async () => {
          journal.push("fermer");
          return 64000;
        },
        rattraper: async () => {
          journal.push("rattraper");
          rattrapes = (await rattraper()) as never;
          return rattrapes;
        },
        octetsTranscrits: () => 32000,
        transcrit: () => rattrapes,
      }),
    };
  }

  it("records to the store, catches up before a help, and ends with the deferred transcript", async () => {
    const dit = [{ id: "d1", locuteur: "prospect", texte: "On perd deux heures.", debutMs: 1000, finMs: 3000 }];
    const s = stock(async () => dit);
    const b = banc({ differe: s.differe, etat: { reglages: { aidesTempsReelVente: false } } });
    expect(await b.cycle.demarrer({ type: "decouverte" })).toBe(true);
    expect(b.cycle.connexion.value).toBe("differe");
    expect(b.record()).toMatchObject({ differe: true });
    expect(b.journal).toEqual(["audio_demarrer:2", `enregistrement_demarrer:${b.cycle.appelId.value}`]);
    b.cycle.pause();
    b.cycle.reprendre();
    await b.cycle.demander("recap");
    expect(await b.cycle.demander("questions")).toBeNull();
    const entree = b.moteur.mock.calls.find(([op]) => op === "payloadLive")![1] as { transcript: { texte: string }[] };
    expect(entree.transcript.map((x) => x.texte)).toEqual(["On perd deux heures."]);
    await b.cycle.terminer();
    expect(s.journal).toEqual([`ouvrir:${b.cycle.appelId.value}:2`, "pause:true", "pause:false", "rattraper", "fermer"]);
    expect(b.record()).toMatchObject({
      differe: true,
      audioDiffere: { octetsTranscrits: 32000 },
      transcript: dit,
      statut: "analyse_en_cours",
    });
  });

  it("a capture refused after the store opened closes the store again", async () => {
    const s = stock(async () => []);
    const b = banc({
      differe: s.differe,
      audio: async () => {
        throw Object.assign(new Error("Aucun micro trouvé."), { code: "micro_absent" });
      },
    });
    expect(await b.cycle.demarrer({ type: "decouverte", aideLive: false })).toBe(false);
    expect(s.journal).toEqual([`ouvrir:${etat.value.appels[0].id}:2`, "fermer"]);
    expect(b.cycle.codeErreur.value).toBe("micro_absent");
  });

  it("a failed catch-up shows its message as the help's error", async () => {
    const s = stock(async () => {
      throw new Error("Rien n'a encore été dit.");
    });
    const b = banc({ differe: s.differe });
    await b.cycle.demarrer({ type: "decouverte", aideLive: false });
    await b.cycle.demander("libre", "Et alors ?");
    expect(b.cycle.aides.value).toEqual([
      expect.objectContaining({
        tache: "libre",
        statut: "erreur",
        erreur: "Rien n'a encore été dit.",
        demande: "Et alors ?",
      }),
    ]);
    expect(b.generer).not.toHaveBeenCalled();
  });
});
