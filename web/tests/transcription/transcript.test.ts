// The live transcript: interim lines, final segments with their ids, the echo filter applied live and
// again when the other party's words arrive late, the end of the call; level meters and talk time.
import { describe, expect, it, vi } from "vitest";
import type { Segment } from "../../src/transcription/jetons";
import { MesureParole } from "../../src/transcription/parole";
import { TranscriptLive } from "../../src/transcription/transcript";
import { HorlogeManuelle } from "./horloge";

const PROSPECT = "Nous cherchons une solution pour automatiser notre facturation mensuelle";

function seg(
  locuteur: "vous" | "prospect",
  texte: string,
  debutMs: number,
  finMs: number,
  final = true,
  interlocuteur?: number,
): Segment {
  return { locuteur, texte, final, debutMs, finMs, ...(interlocuteur === undefined ? {} : { interlocuteur }) };
}

function nouveau(actif = () => true) {
  const declencheurs = {
    final: vi.fn(),
    objection: vi.fn(),
    compterQuestions: vi.fn((t: string) => (t.includes("?") ? 1 : 0)),
  };
  const t = new TranscriptLive({ actif, declencheurs, horloge: new HorlogeManuelle() });
  return { t, declencheurs };
}

describe("live transcript", () => {
  it("keeps one interim line per speaker and numbers final segments from sg1", async () => {
    const { t, declencheurs } = nouveau();
    t.recevoir(seg("prospect", "Bonjour je", 0, 400, false, 1));
    t.recevoir(seg("vous", "Bonjour", 100, 300, false));
    expect(t.interims.value).toMatchObject({
      vous: { texte: "Bonjour" },
      prospect: { texte: "Bonjour je", interlocuteur: 1 },
    });
    t.recevoir(seg("prospect", "  Bonjour, je vous écoute.  ", 0, 900, true, 1));
    t.recevoir(seg("vous", "Bonjour, vous avez deux minutes ?", 1000, 2500));
    expect(t.interims.value).toEqual({ vous: null, prospect: null });
    expect(t.segments).toEqual([
      { id: "sg1", locuteur: "prospect", texte: "Bonjour, je vous écoute.", debutMs: 0, finMs: 900, interlocuteur: 1 },
      { id: "sg2", locuteur: "vous", texte: "Bonjour, vous avez deux minutes ?", debutMs: 1000, finMs: 2500 },
    ]);
    expect(declencheurs.final).toHaveBeenCalledTimes(2);
    expect(declencheurs.objection).toHaveBeenCalledTimes(1);
    expect(declencheurs.objection.mock.calls[0][0]).toMatchObject({ id: "sg1" });
    await Promise.resolve();
    expect(t.derniereQuestionMs).toBe(1000);
  });

  it("cleans segments: empty text ignored, times bounded, voice numbers only on the prospect side", () => {
    const { t } = nouveau();
    t.recevoir(seg("vous", "   ", 0, 10));
    t.recevoir(seg("vous", "Texte", -50, -100, true, 2));
    t.recevoir({ ...seg("mixte" as "prospect", "Autre", 10, 20), interlocuteur: 0 });
    expect(t.segments).toEqual([
      { id: "sg1", locuteur: "vous", texte: "Texte", debutMs: 0, finMs: 0 },
      { id: "sg2", locuteur: "prospect", texte: "Autre", debutMs: 10, finMs: 20 },
    ]);
  });

  it("ignores segments outside a running call", () => {
    let actif = false;
    const { t } = nouveau(() => actif);
    t.recevoir(seg("vous", "Trop tôt", 0, 100));
    actif = true;
    t.recevoir(seg("vous", "À temps", 0, 100));
    expect(t.segments.map((s) => s.texte)).toEqual(["À temps"]);
  });

  it("drops the microphone's echo live, interim and final", () => {
    const { t, declencheurs } = nouveau();
    t.recevoir(seg("prospect", PROSPECT, 1000, 4000));
    t.recevoir(seg("vous", PROSPECT, 1300, 4300, false));
    expect(t.interims.value.vous).toBeNull();
    t.recevoir(seg("vous", PROSPECT, 1300, 4300));
    expect(t.segments.map((s) => s.locuteur)).toEqual(["prospect"]);
    expect(declencheurs.final).toHaveBeenCalledTimes(1);
  });

  it("removes or trims a salesperson line when the prospect's words arrive after it", () => {
    const { t } = nouveau();
    t.recevoir(seg("vous", PROSPECT, 1300, 4300));
    t.recevoir(seg("vous", "Je peux vous montrer demain faudrait automatiser notre facturation mensuelle", 5000, 10000));
    t.recevoir(seg("vous", "Très bonne question, je reviens vers vous", 20000, 22000));
    expect(t.segments).toHaveLength(3);
    const version = t.version.value;
    t.recevoir(seg("prospect", PROSPECT, 1000, 4000));
    t.recevoir(seg("prospect", "Il faudrait automatiser notre facturation mensuelle cette année", 7000, 10000));
    expect(t.version.value).toBeGreaterThan(version);
    expect(t.segments.map((s) => [s.id, s.texte, s.debutMs, s.finMs])).toEqual([
      ["sg2", "Je peux vous montrer demain", 5000, 7500],
      ["sg3", "Très bonne question, je reviens vers vous", 20000, 22000],
      ["sg4", PROSPECT, 1000, 4000],
      ["sg5", "Il faudrait automatiser notre facturation mensuelle cette année", 7000, 10000],
    ]);
  });

  it("re-examines the salesperson's interim line when the prospect's interim arrives", () => {
    const { t } = nouveau();
    t.recevoir(seg("vous", PROSPECT, 1300, 4300, false));
    expect(t.interims.value.vous).not.toBeNull();
    t.recevoir(seg("prospect", PROSPECT, 1000, 4000, false));
    expect(t.interims.value.vous).toBeNull();
  });

  it("at the end makes the interim lines final, prospect first, and orders by start keeping arrival order", () => {
    const { t } = nouveau();
    t.recevoir(seg("vous", "Premier arrivé", 5000, 6000));
    t.recevoir(seg("prospect", "Même début", 5000, 5500));
    t.recevoir(seg("vous", "Avant tout", 1000, 2000));
    t.recevoir(seg("vous", "Je termine ma phrase", 8000, 9000, false));
    t.recevoir(seg("prospect", "Et moi la mienne", 8500, 9500, false));
    const fin = t.terminer();
    expect(fin.map((s) => [s.id, s.texte])).toEqual([
      ["sg3", "Avant tout"],
      ["sg1", "Premier arrivé"],
      ["sg2", "Même début"],
      ["sg5", "Je termine ma phrase"],
      ["sg4", "Et moi la mienne"],
    ]);
    expect(t.interims.value).toEqual({ vous: null, prospect: null });
  });

  it("starts again from sg1 after a reset, and ignores a late question count", async () => {
    let rendre: (n: number) => void = () => {};
    const t = new TranscriptLive({
      actif: () => true,
      declencheurs: { compterQuestions: () => new Promise<number>((ok) => (rendre = ok)) },
    });
    t.recevoir(seg("vous", "Une question ?", 0, 100));
    t.reinitialiser();
    rendre(1);
    await Promise.resolve();
    expect(t.derniereQuestionMs).toBeNull();
    t.recevoir(seg("vous", "Nouvel appel", 0, 100));
    expect(t.segments[0].id).toBe("sg1");
  });
});

describe("level meters and talk time", () => {
  it("rises at once, falls slowly, and ignores small changes", async () => {
    const h = new HorlogeManuelle();
    const m = new MesureParole({ sources: 2, enCours: () => true, horloge: h });
    m.demarrer();
    m.paquet(0, 0.8);
    m.paquet(1, 0.5);
    expect(m.niveaux.value).toEqual({ vous: 0.8, prospect: 0.5 });
    m.paquet(0, 0.1);
    expect(m.niveaux.value.vous).toBeCloseTo(0.56);
    // 0.5 → max(0.49, 0.35) = 0.49 is within 0.02: not stored.
    m.paquet(1, 0.49);
    expect(m.niveaux.value.prospect).toBe(0.5);
    m.paquet(1, 0.2);
    expect(m.niveaux.value.prospect).toBeCloseTo(0.35);
    await h.avancer(250);
    expect(m.niveaux.value.vous).toBeCloseTo(0.56 * 0.85);
    m.paquet(7, 1);
    expect(m.terminer()).not.toBeNull();
    expect(m.niveaux.value).toEqual({ vous: 0, prospect: 0 });
  });

  it("counts speech per side with the silence tolerance, only while the call runs", async () => {
    const h = new HorlogeManuelle();
    let enCours = true;
    const m = new MesureParole({ sources: 2, enCours: () => enCours, horloge: h });
    m.demarrer();
    // Packets every 100 ms, as the capture sends them.
    const parler = async (ms: number, vous: number, prospect: number) => {
      for (let t = 0; t < ms; t += 100) {
        m.paquet(0, vous);
        m.paquet(1, prospect);
        await h.avancer(100);
      }
    };
    await parler(2000, 0.9, 0);
    expect(m.temps.value.vousSec).toBeCloseTo(2);
    expect(m.temps.value.autresSec).toBe(0);
    // After the salesperson stops, the meter falls below the threshold and 0.4 s more are counted.
    await parler(3000, 0, 0.6);
    const vous = m.temps.value.vousSec;
    expect(vous).toBeGreaterThanOrEqual(2.5);
    expect(vous).toBeLessThanOrEqual(3.25);
    expect(m.temps.value.autresSec).toBeCloseTo(3);
    // Paused: nothing counted.
    enCours = false;
    await parler(1000, 0.9, 0.9);
    expect(m.temps.value.vousSec).toBe(vous);
    expect(m.part).toBe(Math.round((vous / (vous + m.temps.value.autresSec)) * 100));
    expect(m.terminer()).toEqual({
      vousSec: Math.round(vous * 10) / 10,
      autresSec: Math.round(m.temps.value.autresSec * 10) / 10,
    });
  });

  it("with the microphone only, the other side never talks; a long gap is not counted", async () => {
    const h = new HorlogeManuelle();
    const m = new MesureParole({ sources: 1, enCours: () => true, horloge: h });
    m.demarrer();
    m.paquet(1, 1);
    await h.avancer(250);
    expect(m.temps.value).toEqual({ vousSec: 0, autresSec: 0 });
    expect(m.part).toBeNull();
    expect(m.terminer()).toBeNull();
  });
});
