// Coaching of a running sales call: which notices apply, their texts in both modes, one bubble at a
// time, the slot proposal, and the sentences that speak of meeting again.
import { describe, expect, it } from "vitest";
import {
  Bulles,
  creneau,
  dureeParole,
  monologue,
  notices,
  type EntreeCoaching,
  type Notice,
} from "../../src/appel/coaching";
import { parleDeSeRevoir } from "../../src/appel/cycle";
import { banc } from "./banc";

const vous = (texte: string, debutMs: number, finMs: number) => ({ locuteur: "vous", texte, debutMs, finMs });
const prospect = (texte: string, debutMs: number, finMs: number) => ({ locuteur: "prospect", texte, debutMs, finMs });

function entree(e: Partial<EntreeCoaching>): EntreeCoaching {
  return {
    langue: "fr",
    maintenantMs: 0,
    segments: [],
    derniereQuestionMs: null,
    guide: false,
    reglages: { tempsParole: true, prochaineEtape: false, conseilsIA: true },
    partAffichee: false,
    questionProposee: null,
    questionEtape: null,
    prochaineEtapeDatee: false,
    seuilProchaineEtapeMs: 1500000,
    conseil: null,
    date: new Date(2026, 2, 10, 14, 20),
    ...e,
  };
}

describe("coaching notices", () => {
  it.each([
    [45000, "45 s"],
    [90000, "1 min 30"],
    [125000, "2 min"],
    [150000, "2 min 30"],
  ])("talk span %i ms reads %s", (ms, t) => expect(dureeParole(ms)).toBe(t));

  it("a monologue joins the salesperson's close segments back to the last prospect reply of 3 words", () => {
    const segs = [
      prospect("Oui tout à fait", 0, 5000),
      vous("Alors voilà", 6000, 40000),
      prospect("Hm", 41000, 41500),
      vous("et ensuite", 42000, 80000),
      vous("et enfin", 83000, 100000),
    ];
    expect(monologue(segs, 101000)).toBe(94000);
    expect(monologue(segs, 104000)).toBeNull();
    expect(monologue([...segs.slice(0, 3), prospect("Je vous arrête là", 81000, 82000), segs[4]], 101000)).toBe(17000);
  });

  it("the speech-share notice appears above 60 % and stays until 55 %", () => {
    const a = (part: number) => [vous("a", 0, part * 1000), prospect("b", part * 1000, 100000)];
    const t = 180000;
    const de = (segs: ReturnType<typeof a>, partAffichee: boolean) =>
      notices(entree({ maintenantMs: t, segments: segs, partAffichee, derniereQuestionMs: t })).map((n) => n.texte);
    expect(de(a(61), false)).toEqual(["Vous parlez 61 % du temps depuis 3 min"]);
    expect(de(a(58), false)).toEqual([]);
    expect(de(a(58), true)).toEqual(["Vous parlez 58 % du temps depuis 3 min"]);
    expect(de(a(55), true)).toEqual([]);
  });

  it("in guide mode hands over the floor with the prospect's last question, else keeps the plain notice", () => {
    const long = [vous("Je vous explique tout", 0, 100000)];
    const avecQuestion = [
      prospect("Bon. Et ça marche avec notre ERP ?", 0, 2000),
      vous("Je vous explique tout", 3000, 100000),
    ];
    const de = (segs: ReturnType<typeof vous>[]) =>
      notices(entree({ maintenantMs: 100500, segments: segs, guide: true, derniereQuestionMs: 0 }))[0]?.texte;
    expect(de(avecQuestion)).toBe("Passez-lui la parole : « Et ça marche avec notre ERP ? »");
    expect(de(long)).toBe("Vous parlez depuis 1 min 40");
    expect(de(long)).not.toContain("«  »");
  });

  it.each([
    [false, null, null, "Aucune question depuis 3 min"],
    [true, null, "Qui décide ?", "Posez : « Qui décide ? »"],
    [true, "Combien de techniciens ?", "Qui décide ?", "Posez : « Combien de techniciens ? »"],
    [true, null, null, "Posez : « Et de votre côté, comment ça se passe aujourd'hui ? »"],
  ])("no question for 3 min (guide %s, proposed %s, step %s): %s", (guide, questionProposee, questionEtape, texte) => {
    const n = notices(entree({ maintenantMs: 200000, derniereQuestionMs: 20000, guide, questionProposee, questionEtape }));
    expect(n.find((x) => x.genre === "sansQuestion")?.texte).toBe(texte);
  });

  it.each([
    [new Date(2026, 2, 10, 14, 20), "fr", "On se cale un point demain à 15 h ?"],
    [new Date(2026, 2, 13, 15, 10), "fr", "On se cale un point lundi à 16 h ?"],
    [new Date(2026, 2, 10, 18, 30), "fr", "On se cale un point demain à 10 h ?"],
    [new Date(2026, 2, 10, 11, 0), "en", "Shall we book a call tomorrow at 11 am?"],
    [new Date(2026, 2, 10, 11, 30), "en", "Shall we book a call tomorrow at 12 pm?"],
    [new Date(2026, 2, 14, 13, 5), "en", "Shall we book a call Monday at 2 pm?"],
  ] as const)("slot from %s (%s): %s", (date, l, texte) => expect(creneau(date, l)).toBe(texte));

  it("no dated next step from the threshold on, as a slot proposal in guide mode", () => {
    const base = {
      reglages: { tempsParole: false, prochaineEtape: true, conseilsIA: false },
      seuilProchaineEtapeMs: 600000,
    };
    expect(notices(entree({ ...base, maintenantMs: 599000 }))).toEqual([]);
    expect(notices(entree({ ...base, maintenantMs: 600000 }))[0].texte).toBe("Pas encore de prochaine étape datée");
    expect(notices(entree({ ...base, maintenantMs: 600000, guide: true }))[0].texte).toBe(
      "Proposez : « On se cale un point demain à 15 h ? »",
    );
    expect(notices(entree({ ...base, maintenantMs: 600000, prochaineEtapeDatee: true }))).toEqual([]);
  });
});

describe("bubble", () => {
  const n = (genre: Notice["genre"], texte: string = genre): Notice => ({ genre, cle: "", texte });

  it("shows one bubble for 8 s, never two within 45 s, and a monologue not again within 3 min", () => {
    const b = new Bulles();
    expect(b.mettreAJour([n("monologue"), n("sansQuestion")], 0)).toEqual({
      bulle: n("monologue"),
      rangees: [n("sansQuestion")],
    });
    expect(b.mettreAJour([n("monologue"), n("sansQuestion")], 8000).bulle).toBeNull();
    expect(b.mettreAJour([n("monologue"), n("sansQuestion")], 44000).bulle).toBeNull();
    expect(b.mettreAJour([n("monologue"), n("sansQuestion")], 45000).bulle).toEqual(n("sansQuestion"));
    expect(b.mettreAJour([n("monologue")], 100000).bulle).toBeNull();
    expect(b.mettreAJour([n("monologue")], 180000).bulle).toEqual(n("monologue"));
  });

  it("a bubble ends when its notice disappears", () => {
    const b = new Bulles();
    b.mettreAJour([n("conseil", "Reformulez")], 0);
    expect(b.mettreAJour([], 1000).bulle).toBeNull();
  });
});

describe("dated next step heard", () => {
  it.each([
    ["On se revoit jeudi prochain ?", true],
    ["Je vous rappelle demain", true],
    ["Let's book a slot next week", true],
    ["Je vous recontacterai lundi", true],
    ["Calons un créneau mardi", true],
    ["Le contrat se termine jeudi", false],
    ["Nous avons une réunionite aiguë", false],
  ])("%s: %s", (t, attendu) => expect(parleDeSeRevoir(t)).toBe(attendu));

  it("marks the next step dated only when the resolved day is after the call's day", async () => {
    for (const [jour, attendu] of [
      ["2026-03-12", false],
      ["2026-03-10", true],
    ] as const) {
      const b = banc({ moteur: { resoudreEcheance: () => jour } });
      await b.cycle.demarrer({ type: "decouverte" });
      b.dire("prospect", "On se revoit jeudi ?", 0, 1000);
      await b.horloge.avancer(0);
      expect(b.cycle.prochaineEtape() === null).toBe(attendu);
    }
  });
});

describe("coaching during a call", () => {
  it("raises the notices every second of a sales call, none during a meeting", async () => {
    for (const [type, attendu] of [
      ["decouverte", 1],
      ["reunion", 0],
    ] as const) {
      const b = banc();
      await b.cycle.demarrer({ type, aideLive: true });
      await b.horloge.avancer(100000);
      b.dire("vous", "Je vous présente notre offre en détail", 0, 100000);
      await b.horloge.avancer(1000);
      expect(b.cycle.coaching.value.bulle ? 1 : 0).toBe(attendu);
      if (attendu) expect(b.cycle.coaching.value.bulle?.texte).toBe("Vous parlez depuis 1 min 40");
    }
  });
});

describe("guide prompts from the call flow", () => {
  it("after 3 minutes without a question, suggests the current step's second question", async () => {
    const b = banc({
      etat: { frameworks: [{ id: "fw_1" }], reglages: { methode: "fw_1" } },
      moteur: {
        etapesPourType: () => ({
          etapes: [
            { id: "e1", nom: "Accroche", questions: ["Vous avez deux minutes ?"] },
            { id: "e2", nom: "Découverte", questions: ["Comment planifiez-vous ?", "Combien de techniciens ?"] },
          ],
        }),
      },
    });
    await b.cycle.demarrer({ type: "decouverte" });
    await b.horloge.avancer(0);
    b.cycle.cocherEtape("e1", true);
    await b.horloge.avancer(181000);
    expect(b.cycle.coaching.value.bulle?.texte).toBe("Posez : « Combien de techniciens ? »");
  });
});

describe("silent follow-up", () => {
  const PROCESS = { id: "fw_1", nom: "Process" };
  const ETAPES = {
    etapes: [
      { id: "e1", nom: "Accroche" },
      { id: "e2", nom: "Découverte" },
      { id: "e3", nom: "Suite" },
    ],
  };
  const phrase = (n: number) => Array.from({ length: n }, (_, i) => `mot${i}`).join(" ");

  function suivi(tempsFaits: string[]) {
    return banc({
      etat: { frameworks: [PROCESS], reglages: { methode: "fw_1" } },
      moteur: {
        etapesPourType: () => ETAPES,
        normaliserSuivi: (brut) => brut,
      },
      generer: async (tache) => ({
        resultat: tache === "suivi" ? { tempsFaits, tempsEnCours: "e3", rappel: "Chiffrer la douleur" } : {},
        modele: "m",
        demo: false,
      }),
    });
  }
  const suivis = (b: ReturnType<typeof banc>) => b.generer.mock.calls.filter(([t]) => t === "suivi");

  it("runs every 90 s while steps are left, never before 40 new words, and never re-ticks a step un-ticked by hand", async () => {
    const b = suivi(["e1", "e2"]);
    await b.cycle.demarrer({ type: "decouverte" });
    await b.horloge.avancer(0);
    b.cycle.cocherEtape("e2", true);
    b.cycle.cocherEtape("e2", false);
    b.dire("prospect", phrase(30), 0, 10000);
    await b.horloge.avancer(100000);
    expect(suivis(b)).toHaveLength(0);
    b.dire("vous", phrase(15), 95000, 99000);
    await b.horloge.avancer(1000);
    expect(suivis(b)).toHaveLength(1);
    expect(suivis(b)[0][1]).toMatchObject({ tempsFaits: [], conseilPermis: true });
    expect(b.record()).toMatchObject({
      etapesCochees: ["e1"],
      suivi: { tempsAuto: ["e1"], rappel: "Chiffrer la douleur", tours: 1 },
    });
    expect(b.cycle.suiviAppel.etapeEnCours).toBe("e3");
    await b.horloge.avancer(100000);
    expect(suivis(b)).toHaveLength(1);
  });

  it("with every step ticked and advice given 2 minutes ago, no follow-up runs", async () => {
    const b = banc({
      etat: { frameworks: [PROCESS], reglages: { methode: "fw_1" } },
      moteur: { etapesPourType: () => ETAPES, normaliserSuivi: (brut) => brut },
      generer: async () => ({ resultat: { conseil: { texte: "Reformulez son besoin" } }, modele: "m", demo: false }),
    });
    await b.cycle.demarrer({ type: "decouverte" });
    await b.horloge.avancer(0);
    for (const e of ["e1", "e2", "e3"]) b.cycle.cocherEtape(e, true);
    b.dire("prospect", phrase(50), 0, 10000);
    await b.horloge.avancer(300000);
    expect(suivis(b)).toHaveLength(1);
    await b.horloge.avancer(1000);
    expect(b.cycle.coaching.value.bulle).toEqual({ genre: "conseil", cle: "300000", texte: "Reformulez son besoin" });
    b.dire("prospect", phrase(50), 301000, 310000);
    await b.horloge.avancer(119000);
    expect(suivis(b)).toHaveLength(1);
    expect(b.record()!.etapesCochees).toEqual(["e1", "e2", "e3"]);
  });
});
