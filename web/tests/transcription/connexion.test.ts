// @vitest-environment node
// The engine and its connections against the speech-to-text stand-in: configuration, audio and
// segments, the end of audio, reconnection with the time line kept, the send queue, keepalives,
// and the service's errors before and after the connection settled.
import { describe, expect, it } from "vitest";
import { banc, erreurDe, fin, paquet, prov } from "./banc";
import { attendreQue } from "./horloge";

const M = {
  neDemarrePas: "La transcription ne démarre pas. Réessayez dans un instant.",
  neRepondPas: "La transcription ne répond pas. Vérifiez votre connexion internet.",
  arretee: "La transcription s'est arrêtée. Vérifiez votre connexion internet.",
};

describe("a call with two sources", () => {
  it("configures one connection per side, streams each channel and turns tokens into segments", async () => {
    const b = await banc({
      scripts: {
        vous: [
          { aMs: 500, tokens: [fin("Bonjour", 100, 400), fin(" madame.", 400, 700)] },
          { aMs: 900, tokens: [prov("Je", 800, 850), prov(" vous", 850, 900)] },
        ],
        prospect: [
          { aMs: 300, tokens: [prov("Oui", 0, 200, "1")] },
          {
            aMs: 1000,
            tokens: [
              fin("Oui", 0, 200, "1"),
              fin(" bonjour", 200, 500, "1"),
              fin(" à", 500, 600, "1"),
              fin(" vous.", 600, 800, "1"),
            ],
          },
        ],
      },
    });
    const session = b.session();
    const m = b.moteur(session);
    const j = await b.ouvrir(m, 2);
    const st = b.services.transcription;

    // One key for both connections, and each connection's configuration in the service's order.
    expect(b.clesDemandees()).toBe(1);
    expect(b.services.backend.vues("functions/v1/transcription-jeton")[0].corps).toEqual({
      appelId: "ap_test",
      canaux: 2,
      langue: "fr",
      diarisation: true,
      session_id: null,
      moteur: "soniox",
    });
    expect(st.connexions.map((c) => c.etatCle)).toEqual(["valide", "valide"]);
    for (const [c, diarisation] of st.connexions.map((c, i) => [c.config!, i === 1] as const)) {
      expect(Object.keys(c)).toEqual([
        "api_key",
        "audio_format",
        "enable_endpoint_detection",
        "enable_speaker_diarization",
        "language_hints",
        "max_endpoint_delay_ms",
        "model",
        "num_channels",
        "sample_rate",
      ]);
      expect(c).toMatchObject({ enable_speaker_diarization: diarisation, language_hints: ["fr"], model: "stt-rt-v5" });
    }
    const diarisee = st.connexions.findIndex((c) => c.config!.enable_speaker_diarization);

    for (let i = 0; i < 10; i++) {
      m.envoyer(0, paquet());
      m.envoyer(1, paquet());
      m.envoyer(7, paquet());
    }
    await attendreQue(() => j.segments.length >= 4, "segments");
    expect(st.connexions[diarisee].octets).toBe(32000);
    expect(st.connexions[1 - diarisee].octets).toBe(32000);
    expect(session.octets).toBe(64000);
    expect(session.secondesCumulees).toBe(1);
    expect(j.segments).toEqual(
      expect.arrayContaining([
        { locuteur: "vous", texte: "Bonjour madame.", final: true, debutMs: 100, finMs: 700 },
        { locuteur: "vous", texte: "Je vous", final: false, debutMs: 800, finMs: 900 },
        { locuteur: "prospect", texte: "Oui", final: false, debutMs: 0, finMs: 200, interlocuteur: 1 },
        { locuteur: "prospect", texte: "Oui bonjour à vous.", final: true, debutMs: 0, finMs: 800, interlocuteur: 1 },
      ]),
    );

    // The end of audio: the service finalises what it still held, then says it has finished.
    await m.finir();
    expect(st.connexions.map((c) => c.finAudio)).toEqual([true, true]);
    expect(j.segments.at(-1)).toEqual({ locuteur: "vous", texte: "Je vous", final: true, debutMs: 800, finMs: 900 });
    expect(j.etats).toEqual([["ferme", undefined]]);

    await session.finir();
    const rapports = b.services.backend.vues("functions/v1/debit-transcription");
    expect(rapports.map((r) => r.corps)).toEqual([{ session_id: session.sessionId, secondes_cumulees: 1, fin: true }]);
    expect(b.services.backend.transcription.get(session.sessionId!)).toMatchObject({ secondes: 1, fin: true });
  });

  it("fails to open when one side fails, and closes the other", async () => {
    const b = await banc();
    b.services.transcription.ajouterFaute({ genre: "refus", statut: 503 });
    const m = b.moteur();
    const e = await erreurDe(
      m.ouvrir(
        "fr",
        2,
        () => {},
        () => {},
      ),
    );
    expect(e.message).toBe(M.neRepondPas);
    await attendreQue(
      () => b.services.transcription.connexions.length === 1 && b.services.transcription.connexions[0].fermee,
      "l'autre fermée",
    );
  });
});

describe("opening errors", () => {
  it.each([
    [401, M.neDemarrePas],
    [403, M.neDemarrePas],
    [402, "La transcription n'est pas disponible pour le moment. Réessayez plus tard."],
    [429, "Trop de transcriptions en même temps. Terminez un autre appel, puis réessayez."],
    [400, "La transcription refuse ses réglages. Réessayez dans un instant, puis prévenez-nous si cela continue."],
    [503, "La transcription ne répond pas pour le moment. Réessayez dans un instant."],
  ])("an error %i before the connection settles rejects the opening", async (code, message) => {
    const b = await banc();
    b.services.transcription.ajouterFaute({ genre: "erreur_avant", code });
    const e = await erreurDe(
      b.moteur().ouvrir(
        "fr",
        1,
        () => {},
        () => {},
      ),
    );
    expect(e.message).toBe(message);
  });

  it("an expired key is refused by the service", async () => {
    const b = await banc({ dureeCle: 0 });
    const e = await erreurDe(
      b.moteur().ouvrir(
        "fr",
        1,
        () => {},
        () => {},
      ),
    );
    expect(e.message).toBe(M.neDemarrePas);
    expect(b.services.transcription.connexions[0].etatCle).toBe("expiree");
  });

  it("gives up after 10 s without settling", async () => {
    const b = await banc();
    // A socket that never opens.
    const m = new (await import("../../src/transcription/moteur")).MoteurTranscription(b.session(), {
      horloge: b.horloge,
      fabriqueSocket: () => ({
        binaryType: "",
        readyState: 0,
        send() {},
        close() {},
        onopen: null,
        onmessage: null,
        onclose: null,
        onerror: null,
      }),
    });
    const p = erreurDe(
      m.ouvrir(
        "fr",
        1,
        () => {},
        () => {},
      ),
    );
    await attendreQue(() => b.clesDemandees() === 1, "clé");
    await b.horloge.avancer(9999);
    await b.horloge.avancer(1);
    expect((await p).message).toBe(M.neRepondPas);
  });

  it("asks again for a key after a failed key request", async () => {
    const b = await banc();
    b.services.backend.ajouterFaute({ route: "transcription-jeton", genre: "arret" });
    const m = b.moteur();
    const e = await erreurDe(
      m.ouvrir(
        "fr",
        1,
        () => {},
        () => {},
      ),
    );
    expect(e.message).toBe("Pas de connexion. Murmur et la transcription ont besoin d'internet.");
    await b.ouvrir(m, 1);
    expect(b.clesDemandees()).toBe(2);
  });
});

describe("after the connection settled", () => {
  it("reconnects after an abrupt close; the new connection's times continue the time line", async () => {
    const b = await banc({
      scripts: { rang: [[], [{ aMs: 200, tokens: [fin("Après", 0, 150), fin(" coupure.", 150, 300)] }]] },
    });
    b.services.transcription.ajouterFaute({ genre: "coupure", apresMs: 90000 });
    const m = b.moteur();
    const j = await b.ouvrir(m, 1);
    for (let i = 0; i < 900; i++) m.envoyer(0, paquet());
    await attendreQue(() => j.etats.length === 1, "reconnexion");
    expect(j.etats).toEqual([["reconnexion", undefined]]);
    await b.horloge.avancer(500);
    await attendreQue(() => b.services.transcription.connexions[1]?.config, "seconde connexion");
    await b.horloge.avancer(800);
    expect(j.etats).toEqual([
      ["reconnexion", undefined],
      ["ouvert", undefined],
    ]);
    // The key came from the 20-second cache.
    expect(b.clesDemandees()).toBe(1);
    m.envoyer(0, paquet(300));
    await attendreQue(() => j.segments.length, "segment");
    expect(j.segments).toEqual([{ locuteur: "vous", texte: "Après coupure.", final: true, debutMs: 90000, finMs: 90300 }]);
  });

  it("keeps at most 5 s of audio while disconnected; what is dropped still counts on the time line", async () => {
    const b = await banc({ scripts: { rang: [[], [{ aMs: 100, tokens: [fin("Suite.", 0, 100)] }]] } });
    b.services.transcription.ajouterFaute({ genre: "coupure", apresMs: 1000 });
    const session = b.session();
    const m = b.moteur(session);
    const j = await b.ouvrir(m, 1);
    for (let i = 0; i < 10; i++) m.envoyer(0, paquet());
    await attendreQue(() => j.etats.length === 1, "reconnexion");
    for (let i = 0; i < 70; i++) m.envoyer(0, paquet());
    await b.horloge.avancer(500);
    await attendreQue(() => b.services.transcription.connexions[1]?.config, "seconde connexion");
    await attendreQue(() => j.segments.length, "segment");
    expect(b.services.transcription.connexions[1].octets).toBe(160000);
    expect(j.segments[0]).toMatchObject({ debutMs: 3000, finMs: 3100 });
    expect(session.octets).toBe(32000 + 160000);
  });

  it.each([
    ["a refused setting gives up at once", { code: 403 }, [["coupee", M.neDemarrePas]]],
    [
      "an expired temporary key reconnects",
      { code: 401, type: "temp_api_key_session_expired" },
      [["reconnexion"], ["ouvert"]],
    ],
    ["another error is ignored; the close that follows reconnects", { code: 503 }, [["reconnexion"], ["ouvert"]]],
  ])("%s", async (_, erreur, attendu) => {
    const b = await banc();
    b.services.transcription.ajouterFaute({ genre: "erreur_apres", apresMs: 500, ...erreur });
    const m = b.moteur();
    const j = await b.ouvrir(m, 2);
    for (let i = 0; i < 5; i++) {
      m.envoyer(0, paquet());
      m.envoyer(1, paquet());
    }
    await attendreQue(() => j.etats.length >= 1, "état");
    if (attendu.length > 1) {
      await b.horloge.avancer(500);
      await attendreQue(() => b.services.transcription.connexions[2]?.config, "nouvelle connexion");
      await b.horloge.avancer(800);
    } else {
      // The other side is finished and closed; nothing more is reported.
      await attendreQue(() => b.services.transcription.connexions.every((c) => c.fermee), "fermées");
      await b.horloge.avancer(5000);
    }
    expect(j.etats.map(([e, msg]) => (msg ? [e, msg] : [e]))).toEqual(attendu);
  });

  it("a new key is asked for a reconnection more than 20 s after the last one", async () => {
    const b = await banc();
    b.services.transcription.ajouterFaute({ genre: "cle_expiree", apresMs: 100 });
    const session = b.session();
    const m = b.moteur(session);
    const j = await b.ouvrir(m, 1);
    const id = session.sessionId;
    await b.horloge.avancer(21000);
    m.envoyer(0, paquet());
    await attendreQue(() => j.etats.length === 1, "reconnexion");
    await b.horloge.avancer(500);
    await attendreQue(() => b.services.transcription.connexions[1]?.config, "seconde connexion");
    expect(b.clesDemandees()).toBe(2);
    expect(b.services.backend.vues("functions/v1/transcription-jeton")[1].corps).toMatchObject({ session_id: id });
    expect(session.sessionId).toBe(id);
  });

  it("gives up after 3 failed reconnections", async () => {
    const b = await banc();
    b.services.transcription.ajouterFaute({ genre: "coupure", apresMs: 100 });
    b.services.transcription.ajouterFaute({ genre: "refus", fois: 3 });
    const m = b.moteur();
    const j = await b.ouvrir(m, 1);
    m.envoyer(0, paquet());
    for (const attente of [500, 1000, 1500]) {
      await attendreQue(() => j.etats.filter(([e]) => e === "reconnexion").length === attente / 500, "reconnexion");
      await b.horloge.avancer(attente);
    }
    await attendreQue(() => j.etats.length === 4, "abandon");
    expect(j.etats).toEqual([
      ["reconnexion", undefined],
      ["reconnexion", undefined],
      ["reconnexion", undefined],
      ["coupee", M.arretee],
    ]);
    expect(b.services.transcription.refus).toBe(3);
    // Nothing is sent on a connection given up.
    m.envoyer(0, paquet());
    await m.finir();
  });

  it("sends a keepalive after 5 s without audio", async () => {
    const b = await banc();
    const m = b.moteur();
    await b.ouvrir(m, 1);
    const c = b.services.transcription.connexions[0];
    await b.horloge.avancer(3200);
    expect(c.keepalives).toBe(0);
    await b.horloge.avancer(1000);
    await attendreQue(() => c.keepalives === 1, "keepalive");
    m.envoyer(0, paquet());
    await b.horloge.avancer(4000);
    expect(c.keepalives).toBe(1);
    await b.horloge.avancer(1000);
    await attendreQue(() => c.keepalives === 2, "second keepalive");
  });

  it("finishing waits at most 2 s for the service, and keeps the finals it was holding", async () => {
    const b = await banc({
      scripts: { rang: [[{ aMs: 100, tokens: [fin("Phrase", 0, 100), fin(" sans", 100, 200), fin(" fin", 200, 300)] }]] },
    });
    b.services.transcription.ajouterFaute({ genre: "sans_fin" });
    const m = b.moteur();
    const j = await b.ouvrir(m, 1);
    m.envoyer(0, paquet());
    await attendreQue(() => j.segments.length, "interim");
    let fini = false;
    const p = m.finir().then(() => (fini = true));
    await attendreQue(() => b.services.transcription.connexions[0].finAudio, "fin d'audio");
    await b.horloge.avancer(1999);
    expect(fini).toBe(false);
    await b.horloge.avancer(1);
    await p;
    expect(j.segments.at(-1)).toEqual({ locuteur: "vous", texte: "Phrase sans fin", final: true, debutMs: 0, finMs: 300 });
    expect(j.etats).toEqual([["ferme", undefined]]);
  });
});
