// @vitest-environment node
import { describe, expect, it } from "vitest";
import { generer } from "../../src/backend/generer";
import { aideChat, murmur, type DemandeMurmur } from "../../src/backend/murmur";
import { banc, connecte, erreurDe } from "./outils";

const ANALYSE = JSON.stringify({
  score: 72,
  resume: "Appel clair, le prospect attend une proposition chiffrée avant vendredi.",
  objections: [{ texte: "Trop cher", reponse: "Comparer au coût du statu quo" }],
  prochainesEtapes: ["Envoyer la proposition", "Rappeler jeudi"],
});

describe("claude (model stream)", () => {
  it("streams the result, hands over partial objects, and reads the model header", async () => {
    const b = await banc();
    await connecte(b);
    b.s.reponsesClaude.set("analyse", ANALYSE);
    const partiels: any[] = [];
    const r = await generer(
      b.client,
      "analyse",
      { appel: { duree: 12 } },
      { appelId: "ap_x", partiel: (p) => partiels.push(p) },
    );
    expect(r).toEqual({ resultat: JSON.parse(ANALYSE), modele: "modele-test-1", demo: false });
    expect(partiels.length).toBeGreaterThan(0);
    expect(partiels.every((p) => typeof p === "object" && !Array.isArray(p))).toBe(true);
    const [requete] = b.s.vues("functions/v1/claude");
    expect(requete.entetes.accept).toBe("text/event-stream");
    expect(requete.corps).toEqual({
      tache: "analyse",
      payload: { appel: { duree: 12 }, langueInterface: "fr" },
      appelId: "ap_x",
    });
  });

  it("accepts prose around the JSON object", async () => {
    const b = await banc();
    await connecte(b);
    b.s.ajouterFaute({ route: "claude", genre: "prose" });
    const r = await generer(b.client, "objection", { texte: "trop cher" });
    expect(r.resultat).toMatchObject({ tache: "objection" });
  });

  it.each([
    ["529 with retry-after 30", { statut: 529, retryAfter: "30" }, 10000],
    ["429 with retry-after 0.05", { statut: 429, retryAfter: "0.05" }, 200],
    ["429 without retry-after", { statut: 429 }, 2000],
  ])("waits on a busy answer (%s) within 0.2 to 10 s", async (_, faute, attente) => {
    const b = await banc();
    await connecte(b);
    b.s.ajouterFaute({ route: "claude", genre: "occupe", ...faute });
    await generer(b.client, "recap", {});
    expect(b.attentes).toEqual([attente]);
  });

  it.each([
    ["a live task gets one busy retry", "objection", 2, false],
    ["an analysis gets two", "analyse", 2, true],
    ["an analysis gives up after two", "analyse", 3, false],
  ])("%s", async (_, tache, fautes, reussit) => {
    const b = await banc();
    await connecte(b);
    b.s.ajouterFaute({ route: "claude", genre: "occupe", statut: 529, fois: fautes });
    const p = generer(b.client, tache, {});
    if (reussit) await expect(p).resolves.toMatchObject({ demo: false });
    else
      expect(await erreurDe(p)).toMatchObject({
        genre: "fonction",
        code: "overloaded_error",
        message: "Murmur est très demandé. Nouvel essai dans quelques secondes.",
      });
  });

  it.each([
    ["a stream cut before its end", { genre: "coupure" }, "flux_coupe", "La réponse a été coupée. Réessayez."],
    ["an error event", { genre: "erreur_flux" }, "flux_coupe", "La réponse a été coupée. Réessayez."],
    [
      "a slow first token",
      { genre: "lent", delaiMs: 5000 },
      "delai_depasse",
      "Murmur met trop de temps à répondre. Réessayez.",
    ],
    ["a stream that stalls after its first text", { genre: "silence" }, "flux_coupe", "La réponse a été coupée. Réessayez."],
    ["a cut-off answer", { genre: "max_tokens" }, "reponse_incomplete", "Réponse incomplète. Réessayez."],
    ["a refusal", { genre: "refus" }, "refus", "Murmur ne peut pas répondre à cette demande. Reformulez-la et réessayez."],
  ])("fails on %s", async (_, faute, code, message) => {
    const b = await banc({ delais: { premierTexteLive: 150, inactivite: 150 } });
    await connecte(b);
    b.s.ajouterFaute({ route: "claude", ...(faute as any) });
    const e = await erreurDe(generer(b.client, "questions", {}));
    expect([e.code, e.message]).toEqual([code, message]);
  });

  it("refuses an answer that is not an object", async () => {
    const b = await banc();
    await connecte(b);
    b.s.reponsesClaude.set("libre", "Je ne sais pas.");
    const e = await erreurDe(generer(b.client, "libre", {}));
    expect([e.genre, e.code, e.message]).toEqual([
      "illisible",
      "reponse_illisible",
      "Réponse illisible. Relancez la demande.",
    ]);
  });

  it("refreshes once on an unauthenticated answer, and retries one transport failure at once", async () => {
    const b = await banc();
    await connecte(b);
    b.s.ajouterFaute({ route: "claude", genre: "401" });
    await expect(generer(b.client, "recap", {})).resolves.toMatchObject({ demo: false });
    b.s.ajouterFaute({ route: "claude", genre: "arret" });
    await expect(generer(b.client, "recap", {})).resolves.toMatchObject({ demo: false });
    b.s.ajouterFaute({ route: "claude", genre: "arret", fois: 2 });
    const e = await erreurDe(generer(b.client, "recap", {}));
    expect([e.genre, e.message]).toEqual(["reseau", "Pas de connexion. Murmur a besoin d'internet."]);
    expect(b.attentes).toEqual([]);
  });

  it("gives demonstration answers only to the demonstration", async () => {
    const b = await banc();
    const demandes: string[] = [];
    b.client.reponseDemo = (tache) => {
      demandes.push(tache);
      return { demo: tache };
    };
    // No account: the demonstration, without network.
    await expect(generer(b.client, "objection", {})).resolves.toEqual({
      resultat: { demo: "objection" },
      modele: "",
      demo: true,
    });
    expect(b.attentes).toEqual([400]);
    // A real call without a session fails clearly instead of storing canned content.
    const e = await erreurDe(generer(b.client, "analyse", {}, { appelId: "ap_1" }));
    expect([e.genre, e.code, e.message]).toEqual([
      "session",
      "session_absente",
      "Vous êtes déconnecté : reconnectez-vous pour obtenir l'aide de Murmur pendant cet appel.",
    ]);
    // Signed in, the demonstration call still gets its canned answer.
    await connecte(b);
    await expect(generer(b.client, "recap", {}, { demo: true })).resolves.toMatchObject({ demo: true });
    // A session lost by expiry is not the demonstration, even outside a call.
    b.s.ajouterFaute({ route: "rpc/mon_compte", genre: "401", fois: 2 });
    await erreurDe(b.client.rpc("mon_compte"));
    expect((await erreurDe(generer(b.client, "brief", {}))).code).toBe("session_expiree");
    expect(demandes).toEqual(["objection", "recap"]);
    expect(b.s.vues("functions/v1/claude")).toHaveLength(0);
  });

  it("stops on cancel", async () => {
    const b = await banc();
    await connecte(b);
    b.s.ajouterFaute({ route: "claude", genre: "lent", delaiMs: 5000 });
    const arret = new AbortController();
    const p = erreurDe(generer(b.client, "recap", {}, { signal: arret.signal }));
    setTimeout(() => arret.abort(), 50);
    expect(await p).toMatchObject({ genre: "annule", code: "annule" });
  });
});

const DEMANDE: DemandeMurmur = {
  messages: [{ role: "user", content: "Prépare mon appel" }],
  memoire: false,
  langueInterface: "fr",
  aujourdhui: "2026-03-02",
  mode: "appel",
  appelId: "ap_2",
  contexteAppel: { contact: "Léa" },
};

describe("murmur (assistant stream)", () => {
  it("keeps every block by index, with tool input assembled from its pieces", async () => {
    const b = await banc();
    await connecte(b);
    b.s.reponseMurmur = {
      blocs: [
        { type: "thinking", thinking: "Il faut lire la fiche.", signature: "sig-1" },
        { type: "tool_use", id: "tu_1", name: "lire_contact", input: { id: "ct_9", champs: ["nom", "étape"] } },
        { type: "text", text: "Je lis la fiche de Léa." },
      ],
      stop: "tool_use",
    };
    const textes: string[] = [];
    const r = await murmur(b.client, DEMANDE, { surTexte: (_, t) => textes.push(t) });
    expect(r).toEqual({
      content: [
        { type: "thinking", thinking: "Il faut lire la fiche.", signature: "sig-1" },
        { type: "tool_use", id: "tu_1", name: "lire_contact", input: { id: "ct_9", champs: ["nom", "étape"] } },
        { type: "text", text: "Je lis la fiche de Léa." },
      ],
      stop_reason: "tool_use",
      historiqueCoupe: false,
    });
    expect(textes.at(-1)).toBe("Je lis la fiche de Léa.");
    const corps = b.s.vues("functions/v1/murmur")[0].corps as object;
    expect(Object.keys(corps)).toEqual([
      "mode",
      "aujourdhui",
      "langueInterface",
      "memoire",
      "contexteAppel",
      "appelId",
      "capacites",
      "messages",
    ]);
  });

  it("fails on an error event, and asks to sign in without a session", async () => {
    const b = await banc();
    const sans = await erreurDe(murmur(b.client, DEMANDE));
    expect(sans.message).toBe("Connectez-vous pour utiliser Murmur.");
    await connecte(b);
    b.s.ajouterFaute({ route: "murmur", genre: "erreur_flux" });
    const e = await erreurDe(murmur(b.client, DEMANDE));
    expect([e.code, e.message, e.details]).toEqual([
      "flux_coupe",
      "La réponse a été coupée. Réessayez.",
      { error: { type: "overloaded_error", message: "Overloaded" } },
    ]);
  });

  it("reads the shortened-history header and retries one busy answer", async () => {
    const b = await banc();
    await connecte(b);
    b.s.ajouterFaute({
      route: "murmur",
      genre: "occupe",
      statut: 429,
      corps: { error: { type: "rate_limit_error", retry_after: 4 } },
    });
    const longue = { ...DEMANDE, messages: Array.from({ length: 41 }, () => ({ role: "user", content: "?" })) };
    const r = await murmur(b.client, longue);
    expect(r.historiqueCoupe).toBe(true);
    expect(b.attentes).toEqual([4000]);
  });
});

describe("help chat", () => {
  it("streams the help text and cuts long user turns", async () => {
    const b = await banc();
    await connecte(b);
    const vus: string[] = [];
    const t = await aideChat(
      b.client,
      [{ role: "user", content: "x".repeat(2500) }],
      { ecran: "reglages", version: "0.6" },
      { surTexte: (x) => vus.push(x) },
    );
    expect(t).toBe("Ouvrez les Réglages, puis la section Compte.");
    expect(vus.at(-1)).toBe(t);
    const corps = b.s.vues("functions/v1/support/chat")[0].corps as any;
    expect(corps.messages[0].content).toHaveLength(2000);
    expect(corps.app).toEqual({ ecran: "reglages", version: "0.6" });
  });

  it("keeps the text so far on an error event, and fails when nothing comes", async () => {
    const b = await banc({ delais: { aidePremier: 150 } });
    await connecte(b);
    b.s.ajouterFaute({ route: "support/chat", genre: "erreur_flux" });
    const partiel = await aideChat(b.client, [], { ecran: "", version: "" });
    expect(partiel.startsWith("Ouvrez les Réglages")).toBe(true);
    expect(partiel.length).toBeLessThan(b.s.reponseAide.length);
    b.s.ajouterFaute({ route: "*", genre: "attente", delaiMs: 3000 });
    const e = await erreurDe(aideChat(b.client, [], { ecran: "", version: "" }));
    expect(e.message).toBe("L'aide met trop de temps à répondre. Réessayez, ou ouvrez un ticket.");
  });
});
