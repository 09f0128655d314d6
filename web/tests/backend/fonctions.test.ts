// @vitest-environment node
// The functions and procedures the later features rely on, against the stand-in.
import { describe, expect, it } from "vitest";
import { banc, connecte, erreurDe, MOT_DE_PASSE } from "./outils";
import { connexionMotDePasse } from "../../src/backend/auth";

describe("synchroniser (last writer wins)", () => {
  it("keeps the later majLe, settling equal seconds by the fraction, and pages with a cursor", async () => {
    const b = await banc();
    b.s.creerUtilisateur({ email: "a@exemple.fr", motDePasse: MOT_DE_PASSE, organisationId: "org-commune" });
    b.s.creerUtilisateur({ email: "b@exemple.fr", motDePasse: MOT_DE_PASSE, organisationId: "org-commune" });
    const a = b.nouveauClient();
    const c = b.nouveauClient({ sessionsParCompte: false });
    await connexionMotDePasse(a, "a@exemple.fr", MOT_DE_PASSE);
    await connexionMotDePasse(c, "b@exemple.fr", MOT_DE_PASSE);
    const sync = (client: typeof a, depuis: string | null, contacts: object[]) =>
      client.rpc<any>("synchroniser", {
        p_depuis: depuis,
        p_changements: { contacts },
        p_options: { equipe: false, limite: 500, limite_appels: 50, offres: true },
      });

    const r1 = await sync(a, null, [{ id: "ct_1", nom: "Version A", majLe: "2026-03-02T10:00:00.500Z" }]);
    expect(r1).toMatchObject({ complet: true, refuses: [] });
    // B wrote the same contact in the same second, but earlier in it: A's version comes back.
    const r2 = await sync(c, null, [{ id: "ct_1", nom: "Version B", majLe: "2026-03-02T10:00:00.4999Z" }]);
    expect(r2.changements.contacts).toEqual([expect.objectContaining({ id: "ct_1", nom: "Version A" })]);
    // A later write wins, and A receives it from its cursor.
    await sync(c, r2.prochain_depuis, [{ id: "ct_1", nom: "Version B2", majLe: "2026-03-02T10:00:01Z" }]);
    const r3 = await sync(a, r1.prochain_depuis, []);
    expect(r3.changements.contacts).toEqual([expect.objectContaining({ nom: "Version B2" })]);
    expect(b.s.synchro.lire("org-commune", "contacts", "ct_1")).toMatchObject({ nom: "Version B2" });

    const page = await a.rpc<any>("synchroniser", {
      p_depuis: null,
      p_changements: { interactions: [1, 2, 3].map((i) => ({ id: `in_${i}`, majLe: `2026-03-02T11:00:0${i}Z` })) },
      p_options: { limite: 2 },
    });
    expect(page.complet).toBe(false);
  });

  it("reports a procedure's own error with its code", async () => {
    const b = await banc();
    await connecte(b);
    const e = await erreurDe(b.client.rpc("poser_langue", { p_langue: "de" }));
    expect([e.genre, e.code, e.statut, e.message]).toEqual(["base", "22023", 400, "Langue invalide."]);
    await expect(b.client.rpc("poser_langue", { p_langue: "en" })).resolves.toBeNull();
  });
});

describe("transcription and usage functions", () => {
  it("gives a key and a session, counts usage, and reports an unknown session", async () => {
    const b = await banc({ standin: { urlTranscription: "ws://127.0.0.1:9/transcribe-websocket" } });
    await connecte(b);
    const jeton = await b.client.fonction<any>(
      "transcription-jeton",
      { appelId: "ap_1", canaux: 2, langue: "fr", diarisation: true, session_id: null, moteur: "soniox" },
      { delaiMs: 15000 },
    );
    expect(jeton).toMatchObject({
      session_id: expect.any(String),
      url_websocket: "ws://127.0.0.1:9/transcribe-websocket",
      moteur: "soniox",
    });
    expect(jeton.access_token.length).toBeGreaterThan(10);
    await expect(
      b.client.fonction("debit-transcription", { session_id: jeton.session_id, secondes_cumulees: 12.5, fin: false }),
    ).resolves.toEqual({ fin: false });
    const e = await erreurDe(
      b.client.fonction("debit-transcription", { session_id: "inconnue", secondes_cumulees: 1, fin: false }),
    );
    expect([e.code, e.statut, e.message]).toEqual(["session_introuvable", 404, "Session de transcription introuvable."]);
  });

  it("keeps one help feedback row per account and help (merge on conflict)", async () => {
    const b = await banc();
    await connecte(b);
    for (const utile of [true, false]) {
      const r = await b.client.authentifie({
        methode: "POST",
        chemin: "rest/v1/retours_aides?on_conflict=compte_id,aide_id",
        corps: { aide_id: "ai_1", tache: "objection", utile },
        entetes: { Prefer: "resolution=merge-duplicates,return=minimal" },
      });
      expect(r.statut).toBe(201);
    }
    expect([...b.s.retoursAides.values()]).toEqual([expect.objectContaining({ aide_id: "ai_1", utile: false })]);
  });
});

describe("ticket attachments", () => {
  it("send the raw file with its type, encoded name and ticket", async () => {
    const b = await banc();
    await connecte(b);
    const fichier = new Blob([new Uint8Array([1, 2, 3, 250])], { type: "image/png" });
    const r = await b.client.piece(fichier, "capture d'écran #2.png", "tk_7");
    expect(r).toMatchObject({ nom: "capture d'écran #2.png", taille: 4, ticket: "tk_7" });
    const [vue] = b.s.vues("functions/v1/support/piece");
    expect(vue.entetes).toMatchObject({
      "content-type": "image/png",
      "x-kv-nom": "capture%20d'%C3%A9cran%20%232.png",
      "x-kv-ticket": "tk_7",
    });
    expect(b.s.pieces).toEqual([expect.objectContaining({ type: "image/png", taille: 4 })]);
  });
});

describe("calendar functions", () => {
  it("connects through the consent page and its link, then links and disconnects", async () => {
    const b = await banc();
    await connecte(b);
    const { url } = await b.client.fonction<{ url: string }>("agenda/connecter", {
      fournisseur: "microsoft",
      retour: "kestrava2://agenda",
    });
    const consentement = await fetch(url, { redirect: "manual" });
    const lien = new URL(consentement.headers.get("location")!);
    expect(lien.host).toBe("agenda");
    expect(lien.searchParams.get("statut")).toBe("ok");
    const id = lien.searchParams.get("connexion")!;
    const lue = await b.client.fonction<any>("agenda/evenements", { heures: 168 });
    expect(lue).toMatchObject({ connecte: true, connexions: [{ id, fournisseur: "microsoft" }], evenements: [] });
    await expect(b.client.fonction("agenda/lier", { id, offreId: "principale" })).resolves.toMatchObject({
      connexions: [{ id, offreId: "principale" }],
    });
    await expect(b.client.fonction("agenda/deconnecter", { id, fournisseur: "microsoft" })).resolves.toEqual({
      connexions: [],
    });
    const e = await erreurDe(b.client.fonction("agenda/deconnecter", { id, fournisseur: "microsoft" }));
    expect([e.code, e.statut]).toEqual(["connexion_introuvable", 404]);
  });
});
