// Live help: the four requests with their streamed answers, objections spotted in the other
// party's words and answered on their own in guide mode, and the usage events of each help.
import { describe, expect, it } from "vitest";
import { decider, type EntreeDecision } from "../../src/appel/objection";
import { FileUsage, type EvenementUsage } from "../../src/appel/usage";
import { banc, promesse } from "./banc";

type Reponse = { resultat: Record<string, unknown>; modele: string; demo: boolean };

describe("help requests", () => {
  it("streams partial answers into the item, then keeps the result with its latency and reports its usage", async () => {
    const fin = promesse<Reponse>();
    let partiel: ((p: Record<string, unknown>) => void) | undefined;
    const b = banc({
      generer: (_t, _p, o) => {
        partiel = o.partiel;
        return fin.p;
      },
    });
    await b.cycle.demarrer({ type: "decouverte" });
    await b.horloge.avancer(5000);
    const demande = b.cycle.demander("questions");
    await b.horloge.avancer(700);
    partiel!({ questions: ["Comment"] });
    expect(b.cycle.aides.value[0]).toMatchObject({ tache: "questions", statut: "enCours", tMs: 5000, latenceMs: 700 });
    expect(b.cycle.aides.value[0].partiel).toEqual({ questions: ["Comment"] });
    await b.horloge.avancer(800);
    fin.ok({ resultat: { questions: ["Comment faites-vous ?"] }, modele: "m-live", demo: false });
    const item = await demande;
    expect(item).toMatchObject({
      statut: "ok",
      resultat: { questions: ["Comment faites-vous ?"] },
      modele: "m-live",
      latenceMs: 700,
    });
    expect(b.generer.mock.calls[0][2]).toMatchObject({ appelId: b.cycle.appelId.value });
    await b.horloge.avancer(0);
    expect(b.usageEnvoyes).toEqual([
      { aide_id: item!.id, tache: "questions", appel_id: b.cycle.appelId.value, latence_ms: 700, modele: "m-live" },
    ]);
  });

  it("asking the same help twice quickly aborts the first and keeps only the second item", async () => {
    const signaux: AbortSignal[] = [];
    const b = banc({
      generer: (tache, _p, o) => {
        signaux.push(o.signal!);
        return new Promise((ok, ko) => {
          o.signal!.addEventListener("abort", () => ko(Object.assign(new Error("annulé"), { genre: "annule" })));
          if (signaux.length === 2) ok({ resultat: { tache }, modele: "m", demo: false });
        });
      },
    });
    await b.cycle.demarrer({ type: "decouverte" });
    const premiere = b.cycle.demander("questions");
    await b.horloge.avancer(0);
    const seconde = b.cycle.demander("questions");
    expect(await premiere).toBeNull();
    expect(await seconde).toMatchObject({ statut: "ok" });
    expect(signaux[0].aborted).toBe(true);
    expect(b.cycle.aides.value.map((a) => a.statut)).toEqual(["ok"]);
  });

  it.each([
    // [call type, task, text, allowed]
    ["decouverte", "libre", "   ", false],
    ["decouverte", "libre", " Quel prix ? ", true],
    ["reunion", "objection", "", false],
    ["reunion", "questions", "", false],
    ["reunion", "recap", "", true],
    ["reunion", "libre", "Et ensuite ?", true],
  ] as const)("during a %s call, %s with %j is asked: %s", async (type, tache, texte, permis) => {
    const b = banc();
    await b.cycle.demarrer({ type, aideLive: true });
    const r = await b.cycle.demander(tache, texte);
    expect(b.generer).toHaveBeenCalledTimes(permis ? 1 : 0);
    if (permis && tache === "libre") expect(r).toMatchObject({ demande: texte.trim() });
  });

  it("a failure shows its message on the item; an automatic failure disappears", async () => {
    const b = banc({
      generer: async () => {
        throw new Error("Murmur met trop de temps à répondre.");
      },
    });
    await b.cycle.demarrer({ type: "decouverte" });
    await b.cycle.demander("recap");
    expect(b.cycle.aides.value).toEqual([
      expect.objectContaining({ tache: "recap", statut: "erreur", erreur: "Murmur met trop de temps à répondre." }),
    ]);
    await b.cycle.demander("questions", "", { auto: true });
    expect(b.cycle.aides.value).toHaveLength(1);
  });

  it("feedback marks the item and queues one event", async () => {
    const b = banc();
    await b.cycle.demarrer({ type: "decouverte" });
    const item = await b.cycle.demander("questions");
    await b.horloge.avancer(10000);
    b.cycle.voter(item!.id, true);
    await b.horloge.avancer(0);
    expect(b.cycle.aides.value[0].utile).toBe(true);
    expect(b.record()!.aides![0]).toMatchObject({ id: item!.id, utile: true });
    expect(b.usageEnvoyes.at(-1)).toEqual({
      aide_id: item!.id,
      tache: "questions",
      utile: true,
      appel_id: b.cycle.appelId.value,
      modele: "m-live",
    });
  });

  it("sends the transcript window, the interim lines and the last 3 answers to the Engine", async () => {
    const b = banc({
      etat: { reglages: { souffleur: { fenetreContexteSec: 30 } } },
      moteur: { detecterRegistre: () => ({ registre: "vous", confiance: 0.8 }) },
    });
    await b.cycle.demarrer({ type: "decouverte" });
    for (let i = 0; i < 10; i++) b.dire(i % 2 ? "vous" : "prospect", `Phrase ${i}`, i * 10000, i * 10000 + 5000);
    b.dire("prospect", "Et le prix", 100000, 101000, false);
    for (const t of ["questions", "recap", "questions", "recap"] as const) await b.cycle.demander(t);
    const entree = b.moteur.mock.calls.filter(([op]) => op === "payloadLive").at(-1)![1] as Record<string, unknown>;
    expect((entree.transcript as { texte: string }[]).map((s) => s.texte)).toEqual([
      "Phrase 4",
      "Phrase 5",
      "Phrase 6",
      "Phrase 7",
      "Phrase 8",
      "Phrase 9",
      "Et le prix",
    ]);
    expect(entree).toMatchObject({
      derniereProspect: "Et le prix",
      fenetreSec: 61,
      detection: null,
      registre: { registre: "vous", confiance: 0.8 },
    });
    expect((entree.aidesPrecedentes as unknown[]).length).toBe(3);
    expect(b.generer.mock.calls.at(-1)![1]).toMatchObject({ transcriptCoupe: true });
  });
});

describe("objections in the other party's words", () => {
  const objection = (t: unknown) => (String(t).includes("trop cher") ? { categorie: "prix", extrait: "trop cher" } : null);

  it("tests two quick segments of the same voice joined, and ignores the same category again within 10 s", async () => {
    const b = banc({ moteur: { detecterObjection: objection } });
    await b.cycle.demarrer({ type: "decouverte" });
    b.dire("prospect", "Honnêtement c'est trop", 1000, 2000);
    b.dire("prospect", "cher pour nous", 2500, 3500);
    await b.horloge.avancer(0);
    expect(b.moteur.mock.calls.filter(([op]) => op === "detecterObjection").map((c) => c[1])).toEqual([
      "Honnêtement c'est trop",
      "cher pour nous",
      "Honnêtement c'est trop cher pour nous",
    ]);
    expect(b.cycle.detections.value).toEqual([{ categorie: "prix", extrait: "trop cher", tMs: 2500 }]);
    b.dire("prospect", "Vraiment trop cher", 10500, 11500);
    await b.horloge.avancer(0);
    expect(b.cycle.detections.value).toHaveLength(1);
    b.dire("prospect", "C'est trop cher je le redis", 13000, 14000);
    await b.horloge.avancer(0);
    expect(b.cycle.detections.value).toHaveLength(2);
  });

  it("in guide mode answers on its own 1 s after the prospect stops, never while they speak", async () => {
    const b = banc({ moteur: { detecterObjection: objection } });
    await b.cycle.demarrer({ type: "decouverte" });
    await b.horloge.avancer(3000);
    b.dire("prospect", "C'est trop cher", 2000, 3000);
    b.dire("prospect", "et puis", 3000, 3200, false);
    await b.horloge.avancer(2000);
    expect(b.generer).not.toHaveBeenCalled();
    b.dire("prospect", "et puis voilà", 3000, 5000);
    await b.horloge.avancer(500);
    expect(b.generer).not.toHaveBeenCalled();
    await b.horloge.avancer(750);
    expect(b.generer).toHaveBeenCalledTimes(1);
    expect(b.generer.mock.calls[0][0]).toBe("objection");
    expect(b.generer.mock.calls[0][1]).toMatchObject({ detection: { categorie: "prix", extrait: "trop cher" } });
    expect(b.cycle.aides.value[0]).toMatchObject({ auto: true, statut: "ok" });
  });

  it("does not answer on its own when the salesperson already asked, or in discreet mode", async () => {
    const b = banc({ moteur: { detecterObjection: objection } });
    await b.cycle.demarrer({ type: "decouverte" });
    await b.horloge.avancer(3000);
    b.dire("prospect", "C'est trop cher", 2000, 3000);
    await b.horloge.avancer(0);
    expect(b.cycle.carteObjection.value).toMatchObject({ categorie: "prix" });
    await b.cycle.demander("objection");
    expect(b.cycle.carteObjection.value).toBeNull();
    await b.horloge.avancer(5000);
    expect(b.generer).toHaveBeenCalledTimes(1);
    expect(b.generer.mock.calls[0][1]).toMatchObject({ detection: { categorie: "prix" } });

    const d = banc({ moteur: { detecterObjection: objection }, etat: { reglages: { souffleur: { modeAide: "discret" } } } });
    await d.cycle.demarrer({ type: "decouverte" });
    d.dire("prospect", "C'est trop cher", 0, 1000);
    await d.horloge.avancer(5000);
    expect(d.generer).not.toHaveBeenCalled();
    expect(d.cycle.carteObjection.value).toMatchObject({ categorie: "prix" });
  });

  it("the card goes once the salesperson answered it in 3 words or more", async () => {
    const b = banc({ moteur: { detecterObjection: objection } });
    await b.cycle.demarrer({ type: "decouverte" });
    b.dire("prospect", "C'est trop cher", 0, 1000);
    await b.horloge.avancer(0);
    b.dire("vous", "Je comprends", 1200, 1800);
    expect(b.cycle.carteCourante()).toMatchObject({ categorie: "prix" });
    b.dire("vous", "Comparons avec le coût actuel", 2000, 3000);
    expect(b.cycle.carteCourante()).toBeNull();
  });

  const base: EntreeDecision = {
    modeAide: "guide",
    enCours: true,
    reunionOuDiffere: false,
    demo: false,
    detectionActive: true,
    ecartee: false,
    dejaDemandee: false,
    enLigne: true,
    autosDonnees: 0,
    derniereAutoMs: null,
    maintenantMs: 10000,
    finPhraseMs: 8000,
    prospectParle: false,
  };
  it.each([
    [{}, "lancer"],
    [{ prospectParle: true }, "attendre"],
    [{ finPhraseMs: 9500 }, "attendre"],
    [{ finPhraseMs: -10001 }, "abandonner"],
    [{ autosDonnees: 8 }, "abandonner"],
    [{ autosDonnees: 7, derniereAutoMs: -35000 }, "lancer"],
    [{ derniereAutoMs: -30000 }, "abandonner"],
    [{ modeAide: "discret" }, "abandonner"],
    [{ demo: true }, "abandonner"],
    [{ reunionOuDiffere: true }, "abandonner"],
    [{ dejaDemandee: true }, "abandonner"],
    [{ ecartee: true }, "abandonner"],
    [{ enLigne: false }, "abandonner"],
    [{ enCours: false }, "abandonner"],
    [{ detectionActive: false }, "abandonner"],
  ] as const)("automatic answer with %j: %s", (changement, attendu) => {
    expect(decider({ ...base, ...changement })).toBe(attendu);
  });
});

describe("usage events", () => {
  const ev = (n: number): EvenementUsage => ({ aide_id: `ai_${n}`, tache: "questions", latence_ms: 1, modele: "m" });

  it("sends in order; a 401 stops sending and keeps the queue, never more", async () => {
    const { HorlogeManuelle } = await import("../transcription/horloge");
    const horloge = new HorlogeManuelle();
    const statuts = [201, 401];
    const envoyes: string[] = [];
    const f = new FileUsage({
      horloge,
      connecte: () => true,
      envoyer: async (e) => {
        envoyes.push(e.aide_id);
        return statuts.shift() ?? 201;
      },
    });
    f.ajouter(ev(1));
    f.ajouter(ev(2));
    f.ajouter(ev(3));
    await horloge.avancer(60000);
    expect(envoyes).toEqual(["ai_1", "ai_2"]);
    expect(f.file.map((e) => e.aide_id)).toEqual(["ai_2", "ai_3"]);
    f.reprendre();
    await horloge.avancer(0);
    expect(envoyes).toEqual(["ai_1", "ai_2", "ai_2", "ai_3"]);
    expect(f.file).toEqual([]);
  });

  it("a transport failure retries after 30 s; another refusal drops the event; the queue keeps the last 200", async () => {
    const { HorlogeManuelle } = await import("../transcription/horloge");
    const horloge = new HorlogeManuelle();
    let reseau = true;
    const envoyes: string[] = [];
    const f = new FileUsage({
      horloge,
      connecte: () => true,
      envoyer: async (e) => {
        if (reseau) throw new Error("réseau");
        envoyes.push(e.aide_id);
        return e.aide_id === "ai_1" ? 400 : 201;
      },
    });
    f.ajouter(ev(1));
    await horloge.avancer(0);
    reseau = false;
    await horloge.avancer(29000);
    expect(envoyes).toEqual([]);
    await horloge.avancer(1000);
    expect(envoyes).toEqual(["ai_1"]);
    expect(f.file).toEqual([]);

    const hors = new FileUsage({ horloge, connecte: () => false, envoyer: async () => 201 });
    for (let i = 0; i < 205; i++) hors.ajouter(ev(i));
    expect(hors.file).toHaveLength(200);
    expect(hors.file[0].aide_id).toBe("ai_5");
  });

  it("one event is one upsert row; a refused token never signs the user out", async () => {
    const { envoyerUsage } = await import("../../src/appel/index");
    const { ClientBackend } = await import("../../src/backend/client");
    const { CoffreMemoire } = await import("../../src/backend/session");
    const requetes: { url: string; init: RequestInit }[] = [];
    const c = new ClientBackend({
      config: () => ({ url: "https://projet.exemple.co", cleAnonyme: "a.b.c" }),
      coffre: new CoffreMemoire(),
      fetch: async (url, init) => {
        requetes.push({ url: String(url), init: init! });
        return new Response("", { status: 401 });
      },
    });
    await c.installer(
      {
        accessToken: "jeton",
        refreshToken: "r",
        expireLe: Date.now() + 3600000,
        utilisateur: { id: "u1", email: "a@b.c", fournisseur: "email", metadonnees: {}, facteurs: [] },
      },
      "connexion",
    );
    expect(await envoyerUsage(c, ev(1))).toBe(401);
    expect(requetes).toHaveLength(1);
    expect(requetes[0].url).toBe("https://projet.exemple.co/rest/v1/retours_aides?on_conflict=compte_id,aide_id");
    const h = new Headers(requetes[0].init.headers);
    expect(h.get("Prefer")).toBe("resolution=merge-duplicates,return=minimal");
    expect(h.get("Authorization")).toBe("Bearer jeton");
    expect(JSON.parse(String(requetes[0].init.body))).toEqual(ev(1));
    expect(c.session.value?.accessToken).toBe("jeton");
  });

  it("the demonstration reports nothing", async () => {
    const b = banc({ moteur: { scenarioDemo: () => ({ tours: [] }) } });
    await b.cycle.demarrer({ type: "decouverte" }, true);
    const item = b.cycle.demander("questions");
    await b.horloge.avancer(400);
    expect(await item).toMatchObject({ statut: "ok", resultat: { demo: "questions" } });
    b.cycle.voter((await item)!.id, true);
    await b.horloge.avancer(0);
    expect(b.generer).not.toHaveBeenCalled();
    expect(b.usageEnvoyes).toEqual([]);
  });
});
