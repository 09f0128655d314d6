// @vitest-environment node
// Deferred transcription of stored audio against the stand-ins: windows of a file, the four-times
// pacing, cancellation and cuts, catch-ups during the call, the rest before the analysis, and the
// clean-up of files no call refers to.
import { describe, expect, it, vi } from "vitest";
import {
  aideLiveParDefaut,
  fenetreFichier,
  fusionner,
  NettoyageOrphelins,
  ouvrirStockAppel,
  separerCanaux,
  StockDiffere,
  transcrireAvantAnalyse,
  transcrireDiffere,
  TranscriptDiffere,
  type AudioDiffere,
} from "../../src/differe";
import { banc, erreurDe, fabriqueNode, fin, type Banc } from "../transcription/banc";
import type { HorlogeManuelle } from "../transcription/horloge";

/** An in-memory stand-in for the host's store. */
class StockMemoire {
  fichiers = new Map<string, Uint8Array>();
  lectures: [number, number][] = [];
  supprimes: string[] = [];
  async vider() {
    return this.fichiers.get("ap_1.differe.pcm")?.length ?? 0;
  }
  async taille(f: string) {
    const d = this.fichiers.get(f);
    if (!d) throw new Error("introuvable");
    return d.length;
  }
  async lire(f: string, debut: number, longueur: number) {
    this.lectures.push([debut, longueur]);
    const d = this.fichiers.get(f)!;
    return d.slice(debut, debut + Math.min(longueur, 2 * 1024 * 1024)).buffer as ArrayBuffer;
  }
  async supprimer(f: string) {
    this.supprimes.push(f);
    this.fichiers.delete(f);
  }
  /** Appends `ms` of silence on `canaux` channels. */
  enregistrer(ms: number, canaux = 2) {
    const avant = this.fichiers.get("ap_1.differe.pcm") ?? new Uint8Array(0);
    const d = new Uint8Array(avant.length + ms * 32 * canaux);
    d.set(avant);
    this.fichiers.set("ap_1.differe.pcm", d);
  }
}

/** Moves the hand clock in steps while `p` runs, letting the sockets work in between. */
async function pendant<T>(h: HorlogeManuelle, p: Promise<T>): Promise<T> {
  let fini = false;
  p.then(
    () => (fini = true),
    () => (fini = true),
  );
  while (!fini) {
    await new Promise((ok) => setTimeout(ok, 1));
    await h.avancer(50);
  }
  return p;
}

const SCRIPTS = {
  vous: [{ aMs: 1000, tokens: [fin("Première", 200, 500), fin(" phrase.", 500, 900)] }],
  prospect: [
    {
      aMs: 2000,
      tokens: [fin("Réponse", 1200, 1500, "1"), fin(" du", 1500, 1600, "1"), fin(" prospect.", 1600, 1900, "1")],
    },
  ],
};

function run(b: Banc, stock: StockMemoire, o: Partial<Parameters<typeof transcrireDiffere>[0]> = {}) {
  const taille = stock.fichiers.get("ap_1.differe.pcm")!.length;
  return transcrireDiffere({
    appelId: "ap_1",
    fichier: "ap_1.differe.pcm",
    debut: 0,
    fin: taille,
    canaux: 2,
    langue: "fr",
    stock,
    client: b.client,
    horloge: b.horloge,
    fabriqueSocket: fabriqueNode,
    ...o,
  });
}

describe("deferred run over a window", () => {
  it("streams both channels at four times real time and collects final segments", async () => {
    const b = await banc({ scripts: SCRIPTS });
    const stock = new StockMemoire();
    stock.enregistrer(3000);
    const t0 = b.horloge.maintenant();
    const segments = await pendant(b.horloge, run(b, stock));
    expect(segments).toEqual([
      { id: "sd0_1", locuteur: "vous", texte: "Première phrase.", debutMs: 200, finMs: 900 },
      { id: "sd0_2", locuteur: "prospect", texte: "Réponse du prospect.", debutMs: 1200, finMs: 1900, interlocuteur: 1 },
    ]);
    // 3 s of audio in 15 chunks of 200 ms, 50 ms apart, then 2 s of quiet.
    expect(b.horloge.maintenant() - t0).toBeGreaterThanOrEqual(750 + 2000);
    expect(b.horloge.maintenant() - t0).toBeLessThan(750 + 2000 + 2000);
    expect(stock.lectures).toEqual([[0, 192000]]);
    expect(b.services.transcription.connexions.map((c) => c.octets)).toEqual([96000, 96000]);
    expect(b.services.backend.vues("functions/v1/transcription-jeton")[0].corps).toMatchObject({
      appelId: "ap_1",
      canaux: 2,
      differe: true,
    });
    expect(b.services.backend.vues("functions/v1/debit-transcription").map((r) => r.corps)).toEqual([
      expect.objectContaining({ secondes_cumulees: 3, fin: true }),
    ]);
  });

  it("places a later window on the call's time line and reads in pieces of 64 chunks", async () => {
    const b = await banc({ scripts: { rang: [[{ aMs: 100, tokens: [fin("Plus", 0, 50), fin(" tard.", 50, 100)] }]] } });
    const stock = new StockMemoire();
    stock.enregistrer(16000, 1);
    const segments = await pendant(b.horloge, run(b, stock, { canaux: 1, debut: 32000, attendreFin: false }));
    expect(segments).toEqual([{ id: "sd1000_1", locuteur: "vous", texte: "Plus tard.", debutMs: 1000, finMs: 1100 }]);
    expect(stock.lectures).toEqual([
      [32000, 409600],
      [441600, 70400],
    ]);
  });

  it("does nothing for an empty window", async () => {
    const b = await banc();
    const stock = new StockMemoire();
    stock.enregistrer(1000);
    expect(await run(b, stock, { debut: 64000, fin: 64000 })).toEqual([]);
    expect(b.clesDemandees()).toBe(0);
  });

  it("stops with a message when cancelled, and closes the session", async () => {
    const b = await banc();
    const stock = new StockMemoire();
    stock.enregistrer(1000);
    const e = await erreurDe(pendant(b.horloge, run(b, stock, { annule: () => true })));
    expect(e.message).toBe("Compte rendu annulé.");
    expect(b.services.backend.vues("functions/v1/debit-transcription").map((r) => (r.corps as any).fin)).toEqual([true]);
  });

  it("fails when cut before any text, and keeps what came before a cut", async () => {
    const b = await banc({
      scripts: { rang: [[], [{ aMs: 200, tokens: [fin("Avant", 0, 100), fin(" coupure.", 100, 200)] }]] },
    });
    const stock = new StockMemoire();
    stock.enregistrer(2000, 1);
    b.services.transcription.ajouterFaute({ genre: "erreur_apres", code: 403, apresMs: 100 });
    const e = await erreurDe(pendant(b.horloge, run(b, stock, { canaux: 1 })));
    expect(e.message).toBe("La transcription s'est coupée avant de rendre le texte. Réessayez.");
    b.services.transcription.ajouterFaute({ genre: "erreur_apres", code: 403, apresMs: 600 });
    const segments = await pendant(b.horloge, run(b, stock, { canaux: 1 }));
    expect(segments.map((s) => s.texte)).toEqual(["Avant coupure."]);
  });

  it("reports a deferred key refusal with its own message", async () => {
    const b = await banc();
    const stock = new StockMemoire();
    stock.enregistrer(1000);
    b.services.backend.ajouterFaute({
      route: "transcription-jeton",
      genre: "statut",
      statut: 404,
      corps: { error: { type: "fonction_introuvable" } },
    });
    const e = await erreurDe(pendant(b.horloge, run(b, stock)));
    expect(e.message).toBe("La transcription en différé sera disponible après la mise à jour du serveur.");
  });
});

describe("during and after a deferred call", () => {
  const audio = (): AudioDiffere => ({ fichier: "ap_1.differe.pcm", canaux: 2, langue: "fr", octetsTranscrits: 0 });

  it("catches up on what is recorded, one catch-up at a time, and merges into the transcript", async () => {
    const b = await banc({
      scripts: {
        rang: [SCRIPTS.vous, SCRIPTS.prospect, [{ aMs: 500, tokens: [fin("Ensuite.", 100, 400)] }], [], [], []],
      },
    });
    const stock = new StockMemoire();
    const notes: number[] = [];
    const a = audio();
    const t = new TranscriptDiffere({
      appelId: "ap_1",
      audio: a,
      stock,
      client: b.client,
      horloge: b.horloge,
      fabriqueSocket: fabriqueNode,
      surOctetsTranscrits: (n) => notes.push(n),
    });
    stock.enregistrer(3000);
    const premier = await pendant(b.horloge, t.rattraper());
    expect(premier.map((s) => s.id)).toEqual(["sd0_1", "sd0_2"]);
    expect(a.octetsTranscrits).toBe(192000);

    // Two requests at once: the second waits for the first, then finds nothing new to add.
    stock.enregistrer(1000);
    const deux = Promise.all([t.rattraper(), t.rattraper()]);
    const [x, y] = await pendant(b.horloge, deux);
    expect(x.map((s) => [s.id, s.debutMs])).toEqual([
      ["sd0_1", 200],
      ["sd0_2", 1200],
      ["sd3000_1", 3100],
    ]);
    expect(y).toEqual(x);
    expect(notes).toEqual([192000, 256000, 256000]);
  });

  it("says so when nobody has spoken yet, and when a catch-up fails", async () => {
    const b = await banc();
    const stock = new StockMemoire();
    stock.enregistrer(1000);
    const t = new TranscriptDiffere({
      appelId: "ap_1",
      audio: audio(),
      stock,
      client: b.client,
      horloge: b.horloge,
      fabriqueSocket: fabriqueNode,
    });
    const e = await erreurDe(pendant(b.horloge, t.rattraper()));
    expect(e.message).toBe(
      "Rien de transcrit pour l'instant : personne n'a encore parlé dans l'enregistrement. Réessayez dans un moment.",
    );
    stock.enregistrer(1000);
    stock.vider = async () => {
      throw new Error("");
    };
    const e2 = await erreurDe(t.rattraper());
    expect(e2.message).toBe("La transcription de ce qui est déjà enregistré a échoué. Réessayez.");
  });

  it("transcribes the rest before the analysis, then forgets and deletes the file", async () => {
    const b = await banc({
      scripts: { rang: [[], [{ aMs: 500, tokens: [fin("Fin", 100, 300, "1"), fin(" d'appel.", 300, 400, "1")] }]] },
    });
    const stock = new StockMemoire();
    stock.enregistrer(4000);
    const a = { ...audio(), octetsTranscrits: 192000 };
    const maj = vi.fn();
    const deja = [{ id: "sd0_1", locuteur: "vous" as const, texte: "Déjà là.", debutMs: 200, finMs: 900 }];
    const transcript = await pendant(
      b.horloge,
      transcrireAvantAnalyse(
        { id: "ap_1", transcript: deja, audioDiffere: a },
        { stock, maj, client: b.client, horloge: b.horloge, fabriqueSocket: fabriqueNode },
      ),
    );
    expect(transcript).toEqual([
      deja[0],
      { id: "sd3000_1", locuteur: "prospect", texte: "Fin d'appel.", debutMs: 3100, finMs: 3400, interlocuteur: 1 },
    ]);
    expect(maj.mock.calls).toEqual([[{ statut: "analyse_en_cours" }], [{ transcript, audioDiffere: undefined }]]);
    expect(stock.supprimes).toEqual(["ap_1.differe.pcm"]);
  });

  it("fails before the analysis when the audio is gone and nothing was transcribed", async () => {
    const b = await banc();
    const stock = new StockMemoire();
    const e = await erreurDe(
      transcrireAvantAnalyse(
        { id: "ap_1", audioDiffere: audio() },
        { stock, maj: () => {}, client: b.client, horloge: b.horloge },
      ),
    );
    expect(e.message).toBe("L'audio de cet appel est introuvable sur ce PC.");
  });
});

describe("pieces", () => {
  it.each([
    [10, 0, 1, { debut: 0, fin: 10 }],
    [11, 0, 1, { debut: 0, fin: 10 }],
    [14, 0, 2, { debut: 0, fin: 12 }],
    [14, 6, 2, { debut: 4, fin: 12 }],
    [14, 99, 2, { debut: 12, fin: 12 }],
    [0, 40, 2, { debut: 0, fin: 0 }],
    [10, -5, 1, { debut: 0, fin: 10 }],
  ])("window of a %i-byte file with %i transcribed on %i channels", (taille, transcrits, canaux, attendu) => {
    expect(fenetreFichier(taille, transcrits, canaux)).toEqual(attendu);
  });

  it("splits interleaved frames into the two channels, dropping a partial frame", () => {
    const [a, z] = separerCanaux(new Uint8Array([1, 2, 3, 4, 5, 6, 7, 8, 9, 9]));
    expect([...a]).toEqual([1, 2, 5, 6]);
    expect([...z]).toEqual([3, 4, 7, 8]);
  });

  it("merges transcripts by id, by start, keeping the order of equal starts", () => {
    const s = (id: string, debutMs: number) => ({ id, locuteur: "vous" as const, texte: id, debutMs, finMs: debutMs });
    expect(fusionner([s("a", 0), s("b", 500)], [s("b", 500), s("c", 500), s("d", 100)]).map((x) => x.id)).toEqual([
      "a",
      "d",
      "b",
      "c",
    ]);
  });

  it.each([
    [false, {}, true],
    [false, { aidesTempsReelVente: false }, false],
    [false, { aidesTempsReelVente: "non" }, true],
    [true, {}, false],
    [true, { aidesTempsReelReunion: true }, true],
  ])("live help by default (meeting %s, %j): %s", (reunion, reglages, attendu) => {
    expect(aideLiveParDefaut(reunion, reglages)).toBe(attendu);
  });

  it("opens the store for a call, and closes it again when the call was cancelled meanwhile", async () => {
    const appels: [string, unknown][] = [];
    const stock = new StockDiffere((async (nom: string, args?: Record<string, unknown>) => {
      appels.push([nom, args]);
      return nom === "differe_ouvrir" ? "ap_1.differe.pcm" : 0;
    }) as never);
    expect(await ouvrirStockAppel(stock, "ap_1", 3, "fr", () => false)).toEqual({
      fichier: "ap_1.differe.pcm",
      canaux: 2,
      langue: "fr",
      octetsTranscrits: 0,
    });
    expect(await ouvrirStockAppel(stock, "ap_1", 1, "fr", () => true)).toBeNull();
    expect(appels).toEqual([
      ["differe_ouvrir", { appelId: "ap_1", canaux: 2 }],
      ["differe_ouvrir", { appelId: "ap_1", canaux: 1 }],
      ["differe_fermer", undefined],
    ]);
  });

  it("deletes the files calls stopped referring to, once, and never one still in use", () => {
    const supprimer = vi.fn(async () => {});
    const n = new NettoyageOrphelins(supprimer);
    const a = (id: string, fichier?: string) => ({ id, ...(fichier ? { audioDiffere: { fichier } } : {}) });
    expect(n.observer([a("ap_1", "f1"), a("ap_2", "f2"), a("ap_3", "f3"), a("ap_4", "f4")])).toEqual([]);
    // ap_1 deleted (but its file now belongs to ap_5), ap_2 analysed, ap_3 on a new file, ap_4 unchanged.
    expect(n.observer([a("ap_2"), a("ap_3", "f3b"), a("ap_4", "f4"), a("ap_5", "f1")])).toEqual(["f2", "f3"]);
    expect(n.observer([a("ap_3", "f3b"), a("ap_4", "f4"), a("ap_5", "f1")])).toEqual([]);
    expect(supprimer.mock.calls).toEqual([["f2"], ["f3"]]);
  });
});
