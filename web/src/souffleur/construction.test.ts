import { describe, expect, it } from "vitest";
import { construireEtatSouffleur, finDePhrases, ligneGuide, motsRecents } from "./construction";
import type { AideEntree, DerouleEntree, EntreeSouffleur, SegmentEntree } from "./contrat";
import { entreeVide } from "./fixtures";

const entree = (p: Partial<EntreeSouffleur> = {}): EntreeSouffleur => ({ ...entreeVide(), ...p });
const seg = (locuteur: string, texte: string, debutMs: number, interlocuteur?: number): SegmentEntree => ({
  locuteur,
  texte,
  debutMs,
  finMs: debutMs + 900,
  ...(interlocuteur ? { interlocuteur } : {}),
});
const mots = (n: number, mot = "mot") => Array.from({ length: n }, () => mot).join(" ");

describe("the other party's recent words", () => {
  const transcript = [
    seg("prospect", "Bonjour.", 0),
    seg("vous", "Bonjour, je vous appelle au sujet de votre projet.", 1000),
    seg("prospect", "Oui, on en parlait justement.", 2000),
    seg("prospect", "C'est trop cher pour nous.", 3000),
    seg("vous", "Je comprends tout à fait.", 4000),
    seg("prospect", "Je dois en parler à mon associé.", 5000, 2),
  ];
  it.each([
    [
      "during the prospect's words: the same voice's consecutive lines",
      3500,
      "Ada",
      "Oui, on en parlait justement. C'est trop cher pour nous.",
    ],
    [
      "while the salesperson speaks: back to the nearest prospect line",
      4500,
      "Ada",
      "Oui, on en parlait justement. C'est trop cher pour nous.",
    ],
    ["another voice of the prospect side: only its lines, numbered", 9000, "Ada 2", "Je dois en parler à mon associé."],
    ["the time picks the last line starting at or before it", 2000, "Ada", "Oui, on en parlait justement."],
  ])("%s", (_cas, t, qui, texte) => {
    expect(motsRecents(transcript, t, "Ada")).toEqual({ qui, texte });
  });

  it("has nothing before the prospect's first words", () => {
    expect(motsRecents([seg("vous", "Bonjour.", 0)], 500, "Ada")).toBeNull();
    expect(motsRecents(transcript, -1, "Ada")).toBeNull();
  });

  it.each([
    ["a short text as it stands", "Un. Deux trois.", 60, "Un. Deux trois."],
    ["whole sentences from the end within the limit", `${mots(5)}. ${mots(3)}. Fin ici.`, 6, `${mots(3)}. Fin ici.`],
    ["a cut that falls between sentences keeps the sentence after it", `${mots(3)}. ${mots(4)}.`, 4, `${mots(4)}.`],
    [
      "a text starting with … loses its partial first sentence",
      "…de notre côté. Ensuite on verra.",
      60,
      "Ensuite on verra.",
    ],
    ["… alone in one sentence stays", "…de notre côté", 60, "…de notre côté"],
    ["one sentence longer than the limit: its last words, marked as cut", mots(70), 60, `…${mots(60)}`],
  ])("%s", (_cas, texte, max, attendu) => {
    expect(finDePhrases(texte, max)).toBe(attendu);
  });

  it("keeps at most 60 words of a long turn, in whole sentences", () => {
    const lignes = Array.from({ length: 20 }, (_, i) => seg("prospect", `Phrase numéro ${i} de six mots.`, i * 1000));
    const r = motsRecents(lignes, 30000, "Ada")!;
    expect(r.texte.split(" ")).toHaveLength(60);
    expect(r.texte.startsWith("Phrase numéro 10 ")).toBe(true);
    expect(r.texte.endsWith("numéro 19 de six mots.")).toBe(true);
  });
});

describe("guidance line", () => {
  const deroule = (p: Partial<DerouleEntree> = {}): DerouleEntree => ({
    etapes: [
      {
        id: "a",
        nom: "Accroche",
        objectif: "Obtenir deux minutes",
        questions: ["Q1 ?", "Q2 ?"],
        transition: "Pour bien comprendre…",
      },
      { id: "b", nom: "Découverte", objectif: "Trouver la douleur" },
    ],
    cochees: [],
    courante: "a",
    phase: "Découverte",
    rappel: "",
    questionsCochees: [],
    questionProposee: null,
    changementMs: null,
    prochaineEtapeDatee: false,
    creneau: "On se cale un point demain à 10 h ?",
    ...p,
  });
  it.each<[string, Partial<DerouleEntree>, number, string, string]>([
    ["transition in the 8 s after the step changed", { changementMs: 52000 }, 59999, "transition", "Pour bien comprendre…"],
    [
      "transition wins even when everything is ticked",
      { changementMs: 59000, cochees: ["a", "b"] },
      60000,
      "transition",
      "Pour bien comprendre…",
    ],
    ["after 8 s, the step's first question", { changementMs: 52000 }, 60000, "question", "Q1 ?"],
    [
      "every step ticked and no dated next step: the slot",
      { cochees: ["a", "b"] },
      60000,
      "fin",
      "On se cale un point demain à 10 h ?",
    ],
    [
      "proposed question before the step's own",
      { questionProposee: { etapeId: "a", texte: "Et chez vous ?" } },
      60000,
      "question",
      "Et chez vous ?",
    ],
    [
      "a proposal for another step is not shown",
      { questionProposee: { etapeId: "b", texte: "Autre ?" } },
      60000,
      "question",
      "Q1 ?",
    ],
    ["the first question not asked nor dismissed", { questionsCochees: ["a#0"] }, 60000, "question", "Q2 ?"],
    [
      "dismissed questions are skipped too",
      { questionsCochees: ["a#0"], questionsIgnorees: ["a#1"] },
      60000,
      "objectif",
      "Obtenir deux minutes",
    ],
    ["objective of a step with no question", { courante: "b" }, 60000, "objectif", "Trouver la douleur"],
  ])("%s", (_cas, p, tMs, genre, texte) => {
    expect(ligneGuide(entree({ deroule: deroule(p), tMs }))).toMatchObject({ genre, texte });
  });

  it("numbers the current step, falls back on the first unticked, and shows a bare step last", () => {
    const d = deroule({
      etapes: [
        { id: "a", nom: "A" },
        { id: "b", nom: "B" },
      ],
      courante: null,
      cochees: ["a"],
      prochaineEtapeDatee: true,
    });
    expect(ligneGuide(entree({ deroule: d }))).toEqual({
      etapeId: "b",
      etapeNom: "B",
      numero: 2,
      total: 2,
      genre: "etape",
      texte: "",
    });
  });

  it.each<[string, Partial<EntreeSouffleur>]>([
    ["discreet help mode", { modeAide: "discret" }],
    ["meeting", { reunion: true }],
    ["no call flow", { deroule: null }],
    ["a flow without steps", { deroule: deroule({ etapes: [] }) }],
  ])("is null: %s", (_cas, p) => {
    expect(ligneGuide(entree({ deroule: deroule(), ...p }))).toBeNull();
  });
});

describe("prompter state", () => {
  const aide = (id: string, tache: string, tMs: number, p: Partial<AideEntree> = {}): AideEntree => ({
    id,
    tache,
    tMs,
    statut: "ok",
    ...p,
  });

  it("fills the call's members from its inputs", () => {
    const e = construireEtatSouffleur(
      entree({
        chrono: 125,
        contact: { id: "ct_1", prenom: "Ada", nom: "Lovelace", societe: "Analytique" },
        appel: {
          id: "ap_actuel",
          objectif: "Qualifier",
          brief: { objectifMesurable: "Date de démo", pointsCles: ["a", "b", "c", "d"] },
        },
        deroule: {
          etapes: [
            { id: "a", nom: "Accroche" },
            { id: "b", nom: "Découverte" },
            { id: "c", nom: "Closing" },
          ],
          cochees: ["a", "x"],
          courante: "b",
          phase: "Découverte",
          rappel: "le budget",
          questionsCochees: [],
          questionProposee: null,
          changementMs: null,
          prochaineEtapeDatee: false,
          creneau: "",
        },
        momentsMarques: [
          { id: "mm_1", tMs: 1000 },
          { id: "mm_2", tMs: 5000 },
        ],
        notes: [{ id: "na_1", tMs: 2000, texte: "rappeler" }],
        notices: [
          { genre: "conseil", cle: "1", texte: "Signal d'achat" },
          { genre: "monologue", cle: "m", texte: "Vous parlez depuis 2 min" },
        ],
        bulle: { genre: "conseil", cle: "1", texte: "Signal d'achat" },
        propositions: [
          { id: "q1", champ: "budget", valeur: "20 k€", extrait: "…" },
          { id: "q2", champ: "decideur", valeur: "le DG", extrait: "…", item: "auth", nomItem: "Autorité" },
          { id: "q3", champ: "autre", valeur: "x", extrait: "…" },
        ],
        carte: { tMs: 3000, categorie: "inconnue" },
        toucheAlt: true,
        connecte: true,
        differe: true,
        partVous: 54,
        visibleDansPartage: true,
      }),
    );
    expect(e).toMatchObject({
      chrono: 125,
      prenom: "Ada",
      objectif: "Qualifier",
      objectifMesurable: "Date de démo",
      pointsBrief: ["a", "b", "c"],
      etape: { nom: "Découverte", phase: "Découverte", couvertes: "1/3", rappel: "le budget" },
      coaching: "Signal d'achat · Vous parlez depuis 2 min",
      notifications: {
        bulle: { id: "conseil|1", texte: "Signal d'achat", ia: true },
        rangees: [{ id: "monologue|m", texte: "Vous parlez depuis 2 min", ia: false }],
      },
      detection: { tMs: 3000, categorie: "inconnue", libelle: "Autre" },
      moment: { id: "mm_2", tMs: 5000 },
      notes: 1,
      touches: ["Ctrl+Alt+1", "Ctrl+Alt+2", "Ctrl+Alt+3"],
      avis: true,
      murmur: true,
      modeAppel: { reunion: false, differe: true, rattrapage: false, partVous: 54 },
      visibleDansPartage: { conseil: expect.stringContaining("mode discret") },
      enregistrement: false,
      style: {
        theme: "auto",
        tailleTexte: "moyen",
        echelle: 1,
        opacite: 100,
        uneLigne: false,
        masquerPartage: false,
        discret: true,
      },
      visite: null,
      prospection: null,
    });
    expect(e.propositions.map((p) => p.libelle)).toEqual(["Budget", "Autorité", "autre"]);
  });

  it.each<[EntreeSouffleur["etat"], boolean]>([
    ["inactif", false],
    ["connexion", false],
    ["enCours", true],
    ["pause", true],
    ["termine", false],
  ])("shows coaching and notices only during a call (%s)", (etat, pendant) => {
    const notices = [{ genre: "partParole", cle: "p", texte: "Vous parlez 70 % du temps" }];
    const e = construireEtatSouffleur(entree({ etat, notices, bulle: notices[0] }));
    expect(e.coaching !== "").toBe(pendant);
    expect(e.notifications.bulle !== null).toBe(pendant);
  });

  it("words the defaults in English too", () => {
    const e = construireEtatSouffleur(
      entree({
        langue: "en",
        carte: { tMs: 0, categorie: "?" },
        propositions: [{ id: "q", champ: "echeance", valeur: "", extrait: "" }],
      }),
    );
    expect([e.prenom, e.detection?.libelle, e.propositions[0].libelle, e.touches[0], e.avis]).toEqual([
      "Prospect",
      "Other",
      "Timeline",
      "Ctrl+1",
      false,
    ]);
    expect(construireEtatSouffleur(entree({ connecte: true, simule: true })).avis).toBe(false);
  });

  it("bounds the display settings and keeps the discreet default on", () => {
    const style = construireEtatSouffleur(
      entree({ style: { theme: "sombre", opacite: 20, echelle: 9, tailleTexte: "grand", discret: false } }),
    ).style;
    expect(style).toMatchObject({ theme: "sombre", opacite: 60, echelle: 1.5, tailleTexte: "grand", discret: false });
  });

  describe("objection card", () => {
    const transcript = [seg("prospect", "Franchement c'est trop cher pour nous.", 3000), seg("vous", "Je vois.", 4000)];
    const base = {
      transcript,
      tMs: 5000,
      carte: { tMs: 3000, categorie: "prix" },
      categories: [{ id: "prix", label: "Prix" }],
    };
    it.each<[string, AideEntree[], boolean]>([
      ["no help asked: the words the salesperson must answer", [], true],
      ["an objection help asked before the card does not count", [aide("ai_0", "objection", 1000)], true],
      ["another task asked after it does not count", [aide("ai_1", "questions", 3500)], true],
      ["an objection help asked since: no longer waiting", [aide("ai_2", "objection", 3200)], false],
      ["an objection help running: no longer waiting", [aide("ai_3", "objection", 100, { statut: "enCours" })], false],
    ])("%s", (_cas, aides, attend) => {
      const e = construireEtatSouffleur(entree({ ...base, aides }));
      expect(e.detection?.libelle).toBe("Prix");
      expect(e.attente).toEqual(attend ? { qui: "Prospect", texte: "Franchement c'est trop cher pour nous." } : null);
    });
  });

  it("lists the last 20 help items in time order, older first on equal times, with quotes and targets", () => {
    // Kept newest first by the lifecycle.
    const liste = [
      aide("ai_q", "questions", 9000, {
        resultat: {
          questions: [
            { question: "Budget ?", pour: "bud" },
            { question: "Qui ?", pour: "" },
            { question: "x", pour: "???" },
          ],
        },
      }),
      aide("ai_b", "recap", 8000),
      aide("ai_a", "libre", 8000),
      aide("ai_o2", "objection", 500, { resultat: { objection: "Le prix leur paraît élevé" } }),
      aide("ai_o1", "objection", 6000),
      ...Array.from({ length: 20 }, (_, i) => aide(`ai_v${i}`, "recap", 100)),
    ];
    const e = construireEtatSouffleur(
      entree({
        aides: liste,
        grille: [{ id: "bud", nom: "Budget" }],
        contact: { id: "ct_1", prenom: "Ada" },
        transcript: [seg("prospect", "On a déjà un outil.", 5000, 3)],
      }),
    );
    expect(e.aides.map((a) => a.id)).toEqual([
      ...Array.from({ length: 15 }, (_, i) => `ai_v${14 - i}`),
      "ai_o2",
      "ai_o1",
      "ai_a",
      "ai_b",
      "ai_q",
    ]);
    const parId = Object.fromEntries(e.aides.map((a) => [a.id, a]));
    expect(parId.ai_o1.citation).toEqual({ qui: "Ada 3", texte: "On a déjà un outil." });
    expect(parId.ai_o2.citation).toEqual({ qui: "Ada", texte: "Le prix leur paraît élevé" });
    expect(parId.ai_q.pour).toEqual(["Budget", "", ""]);
    expect(parId.ai_b.citation).toBeUndefined();
  });

  describe("contact card", () => {
    const contact = {
      id: "ct_1",
      prenom: "Ada",
      nom: "Lovelace",
      poste: "DG",
      societe: "Analytique",
      etape: "qualifie",
      champs: { budget: "20 k€" },
    };
    const long = `Le client veut ${mots(40, "vraiment")} avancer.`;
    const appels = [
      {
        id: "ap_old",
        contactId: "ct_1",
        debut: "2026-11-01T10:00:00Z",
        statut: "analyse",
        analyse: { score: 40, resume: "Premier contact très positif avec toute l'équipe." },
      },
      {
        id: "ap_last",
        contactId: "ct_1",
        debut: "2026-12-01T10:00:00Z",
        statut: "analyse",
        analyse: { score: 71.6, resume: "Court. Le prospect veut une démo avec son associé." },
      },
      { id: "ap_autre", contactId: "ct_2", debut: "2026-12-10T10:00:00Z", statut: "analyse" },
      { id: "ap_actuel", contactId: "ct_1", debut: "2026-12-14T10:00:00Z", statut: "en_cours" },
    ];
    const interactions = [
      {
        id: "in_1",
        contactId: "ct_1",
        type: "email",
        date: "2026-12-05T10:00:00Z",
        resume: "Envoi de la plaquette et des tarifs détaillés.",
      },
      { id: "in_2", contactId: "ct_1", type: "note", date: "2026-12-06T10:00:00Z", resume: long },
    ];
    const base = { contact, interactions, etapesPipeline: [{ id: "qualifie", label: "Qualifié" }] };
    it.each<[string, Partial<EntreeSouffleur>, Record<string, unknown>]>([
      [
        "from the last ended call: its analysis summary's first sentence of 6 words or more",
        { appels },
        {
          dernierAppelId: "ap_last",
          dernierAppelDate: "2026-12-01T10:00:00Z",
          dernierScore: 72,
          ditLaDerniereFois: "Le prospect veut une démo avec son associé.",
        },
      ],
      [
        "else its CRM summary",
        {
          appels: [
            {
              id: "ap_1",
              contactId: "ct_1",
              debut: "2026-12-01T10:00:00Z",
              statut: "analyse",
              analyse: { resume: "", crm: { resumeInteraction: "Budget validé pour le premier trimestre." } },
            },
          ],
        },
        { dernierScore: null, ditLaDerniereFois: "Budget validé pour le premier trimestre." },
      ],
      [
        "without an ended call: the latest other interaction, cut at 160 characters",
        { appels: appels.filter((a) => a.id === "ap_actuel") },
        { dernierAppelId: null, ditLaDerniereFois: `${long.slice(0, 159).trimEnd()}…` },
      ],
    ])("%s", (_cas, p, attendu) => {
      const f = construireEtatSouffleur(entree({ ...base, ...p })).fiche;
      expect(f).toMatchObject({
        contactId: "ct_1",
        nom: "Ada Lovelace",
        poste: "DG",
        societe: "Analytique",
        etape: "Qualifié",
        budget: "20 k€",
        decideur: "",
        ...attendu,
      });
    });

    it("is named by the company without a name, and absent without a contact", () => {
      expect(construireEtatSouffleur(entree({ contact: { id: "c", societe: "Analytique" } })).fiche?.nom).toBe("Analytique");
      expect(construireEtatSouffleur(entree()).fiche).toBeNull();
    });
  });

  describe("end panel", () => {
    const fin = {
      appelId: "ap_actuel",
      secondes: 754,
      metriques: { dureeSec: 754, partVous: 42, questionsVous: 0 },
      recap: null,
      enCours: true,
      erreur: null,
      prochaineEtape: null,
      score: 66.5,
      objections: [
        { tMs: 9000, categorie: "prix", extrait: "trop cher" },
        { tMs: 2000, categorie: "zzz", extrait: "on verra" },
      ],
    };
    it.each<[string, "fr" | "en", Partial<typeof fin.metriques> | null, string | null]>([
      ["no question", "fr", {}, "Vous 42\u00a0% du temps de parole · aucune question posée"],
      ["one question", "fr", { questionsVous: 1 }, "Vous 42\u00a0% du temps de parole · 1 question posée"],
      [
        "several, share bounded",
        "fr",
        { questionsVous: 3, partVous: 130 },
        "Vous 100\u00a0% du temps de parole · 3 questions posées",
      ],
      ["English", "en", { questionsVous: 2, partVous: -4 }, "You 0% of talk time · 2 questions asked"],
      ["no positive duration", "fr", { dureeSec: 0 }, null],
      ["no metrics", "fr", null, null],
    ])("metrics: %s", (_cas, langue, m, attendu) => {
      const metriques = m === null ? null : { ...fin.metriques, ...m };
      const e = construireEtatSouffleur(entree({ langue, etat: "termine", fin: { ...fin, metriques } }));
      expect(e.fin?.metriques).toBe(attendu);
    });

    it("titles the panel with the contact and the duration, objections by time", () => {
      const e = construireEtatSouffleur(
        entree({ etat: "termine", fin, contact: { id: "c", prenom: "Ada" }, categories: [{ id: "prix", label: "Prix" }] }),
      );
      expect(e.fin).toMatchObject({ sousTitre: "Ada · 13 min", duree: "13 min", secondes: 754, score: 67 });
      expect(e.fin?.objections).toEqual([
        { libelle: "Autre", extrait: "on verra" },
        { libelle: "Prix", extrait: "trop cher" },
      ]);
      expect(e.enregistrement).toBe(false);
      expect(construireEtatSouffleur(entree({ etat: "termine" })).enregistrement).toBe(true);
      expect(construireEtatSouffleur(entree({ etat: "termine", fin: { ...fin, secondes: 3720 } })).fin?.duree).toBe(
        "1 h 02",
      );
    });
  });

  it("keeps the last 10 exchanges with Murmur, the last one running while an answer runs", () => {
    const groupes = Array.from({ length: 12 }, (_, i) => ({ id: `g${i}`, tMs: i, question: "?", elements: [] }));
    const e = construireEtatSouffleur(entree({ groupes, murmurEnCours: true }));
    expect(e.groupes.map((g) => [g.id, g.enCours])).toEqual(Array.from({ length: 10 }, (_, i) => [`g${i + 2}`, i === 9]));
  });
});
