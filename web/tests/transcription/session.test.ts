// @vitest-environment node
// The transcription session with the backend stand-in: the key request and its failures, the usage
// reports and the renewal of a session the backend closed.
import { describe, expect, it } from "vitest";
import { langue } from "../../src/i18n";
import { banc, erreurDe } from "./banc";
import { attendreQue } from "./horloge";

const NE_DEMARRE_PAS = "La transcription ne démarre pas. Réessayez dans un instant.";
const DIFFERE = "La transcription en différé sera disponible après la mise à jour du serveur.";

describe("key request", () => {
  it("sends the call's settings and returns the key with the service's address", async () => {
    const b = await banc();
    const s = b.session({ canaux: 5, langue: "de", differe: true });
    const cle = await s.cle();
    expect(cle.url).toBe(b.services.transcription.url);
    expect(b.services.backend.verifierCleTranscription(cle.cle)).toBe("valide");
    expect(b.services.backend.vues("functions/v1/transcription-jeton")[0].corps).toEqual({
      appelId: "ap_test",
      canaux: 2,
      langue: "fr",
      diarisation: true,
      session_id: null,
      moteur: "soniox",
      differe: true,
    });
  });

  const erreur = (type: string, statut = 400, message = "") => ({
    genre: "statut" as const,
    statut,
    corps: { error: { type, message } },
  });
  it.each([
    [
      "no connection",
      false,
      { genre: "arret" as const },
      "Pas de connexion. Murmur et la transcription ont besoin d'internet.",
    ],
    ["no server key", false, erreur("cle_serveur_absente", 500), "La transcription n'est pas encore disponible."],
    ["deferred unavailable", true, erreur("differe_indisponible"), DIFFERE],
    ["deferred on an old server (database error)", true, erreur("erreur_base", 500), DIFFERE],
    ["deferred on an old server (no such function)", true, erreur("fonction_introuvable", 404), DIFFERE],
    [
      "a live call on an old server",
      false,
      erreur("erreur_base", 500),
      "Une erreur est survenue. Réessayez dans un instant.",
    ],
    ["deferred, unknown session", true, erreur("session_introuvable", 404, "Session inconnue."), "Session inconnue."],
    [
      "too many sessions",
      false,
      erreur("trop_de_sessions", 429),
      "Trop de transcriptions en même temps. Terminez un appel avant d'en lancer un autre.",
    ],
    ["service unavailable", false, erreur("soniox_indisponible", 503), NE_DEMARRE_PAS],
    ["another backend error", false, erreur("requete_invalide", 400, "Appel inconnu."), "Appel inconnu."],
    ["an answer without key", false, { genre: "statut" as const, statut: 200, corps: { session_id: "s1" } }, NE_DEMARRE_PAS],
    [
      "an answer from another engine",
      false,
      { genre: "statut" as const, statut: 200, corps: { access_token: "k", session_id: "s1", moteur: "autre" } },
      NE_DEMARRE_PAS,
    ],
    [
      "a plain-text address off this machine",
      false,
      {
        genre: "statut" as const,
        statut: 200,
        corps: { access_token: "k", session_id: "s1", url_websocket: "ws://exemple.fr/transcribe-websocket" },
      },
      NE_DEMARRE_PAS,
    ],
  ])("%s", async (_, differe, faute, message) => {
    const b = await banc();
    b.services.backend.ajouterFaute({ route: "transcription-jeton", ...faute });
    const e = await erreurDe(b.session({ differe }).cle());
    expect(e.message).toBe(message);
  });

  it("gives its messages in English too", async () => {
    const b = await banc();
    b.services.backend.ajouterFaute({
      route: "transcription-jeton",
      genre: "statut",
      statut: 429,
      corps: { error: { type: "trop_de_sessions" } },
    });
    const e = await erreurDe(b.session().cle());
    langue.value = "en";
    try {
      expect(e.texte).toBe("Too many transcriptions at once. End a call before starting another.");
    } finally {
      langue.value = "fr";
    }
  });

  it("takes the deployment's endpoint when the backend names none", async () => {
    const b = await banc();
    b.services.backend.options.urlTranscription = "";
    const s = b.session({ adresseService: () => "wss://stt.exemple.fr/transcribe-websocket" });
    expect((await s.cle()).url).toBe("wss://stt.exemple.fr/transcribe-websocket");
  });
});

describe("usage reports", () => {
  it("reports every minute and once at the end, then never again", async () => {
    const b = await banc();
    const s = b.session({ canaux: 1 });
    await s.cle();
    s.compterOctets(32000 * 61.5);
    s.demarrerRapports();
    await b.horloge.avancer(60000);
    const rapports = () => b.services.backend.vues("functions/v1/debit-transcription").map((r) => r.corps);
    await attendreQue(() => rapports().length === 1, "rapport");
    expect(rapports()).toEqual([{ session_id: s.sessionId, secondes_cumulees: 61.5, fin: false }]);
    await s.finir();
    await s.finir();
    await b.horloge.avancer(120000);
    expect(rapports().map((r: any) => r.fin)).toEqual([false, true]);
  });

  it("sends no final report without a session", async () => {
    const b = await banc();
    await b.session().finir();
    expect(b.services.backend.vues("functions/v1/debit-transcription")).toHaveLength(0);
  });

  it.each([
    ["the backend ended the session", { genre: "statut" as const, statut: 200, corps: { fin: true } }],
    [
      "the backend lost the session",
      { genre: "statut" as const, statut: 404, corps: { error: { type: "session_introuvable" } } },
    ],
  ])("renews the session when %s", async (_, faute) => {
    const b = await banc();
    const s = b.session();
    await s.cle();
    const premiere = s.sessionId;
    b.services.backend.transcription.get(premiere!)!.fin = true;
    s.compterOctets(64000);
    s.demarrerRapports();
    b.services.backend.ajouterFaute({ route: "debit-transcription", ...faute });
    await b.horloge.avancer(60000);
    await attendreQue(() => b.clesDemandees() === 2, "nouvelle clé");
    expect(b.services.backend.vues("functions/v1/transcription-jeton")[1].corps).toMatchObject({ session_id: null });
    await attendreQue(() => s.sessionId && s.sessionId !== premiere, "nouvelle session");
    expect(s.octets).toBe(0);
  });
});
