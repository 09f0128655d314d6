// The token parser: when a pending run becomes a final segment, what the interim line holds, and
// how the other party's voices are numbered.
import { describe, expect, it } from "vitest";
import { AnalyseurJetons, NumerotationVoix, type Role } from "../../src/transcription/jetons";

type J = { text: string; is_final?: boolean; speaker?: unknown; start_ms?: unknown; end_ms?: unknown };
const msg = (tokens: J[], extra: Record<string, unknown> = {}) => JSON.stringify({ tokens, ...extra });
const f = (text: string, start: number, end: number, speaker?: unknown): J => ({
  text,
  is_final: true,
  start_ms: start,
  end_ms: end,
  speaker,
});
const nf = (text: string, start: number, end: number, speaker?: unknown): J => ({
  text,
  is_final: false,
  start_ms: start,
  end_ms: end,
  speaker,
});

function lire(a: AnalyseurJetons, tokens: J[], decalage = 0, extra = {}) {
  const r = a.lire(msg(tokens, extra), decalage);
  if (!r || "erreur" in r) throw new Error("résultat attendu");
  return r.segments;
}

describe("closing a pending run", () => {
  it("a sentence of final tokens without interim gives one final segment joined as received", () => {
    const a = new AnalyseurJetons("vous");
    expect(lire(a, [f(" Bonjour", 100, 300), f(" à", 300, 400), f(" vous.", 400, 700)])).toEqual([
      { locuteur: "vous", texte: "Bonjour à vous.", final: true, debutMs: 100, finMs: 700 },
    ]);
  });

  it("keeps an unfinished sentence pending and shows it with the interim tokens", () => {
    const a = new AnalyseurJetons("vous");
    expect(lire(a, [f("Je", 0, 100), f(" pense", 100, 300), nf(" que", 300, 400)])).toEqual([
      { locuteur: "vous", texte: "Je pense que", final: false, debutMs: 0, finMs: 400 },
    ]);
    // Punctuation with interim tokens still coming does not close the run.
    expect(lire(a, [f(" oui.", 300, 500), nf(" Et", 600, 700)])).toEqual([
      { locuteur: "vous", texte: "Je pense oui. Et", final: false, debutMs: 0, finMs: 700 },
    ]);
    expect(lire(a, [f(" Et", 600, 700), f(" vous", 700, 900), f("<end>", 900, 900)])).toEqual([
      { locuteur: "vous", texte: "Je pense oui. Et vous", final: true, debutMs: 0, finMs: 900 },
    ]);
  });

  it("closes on a final marker, on finished, and once the run spans 8 s", () => {
    const a = new AnalyseurJetons("vous");
    expect(lire(a, [f("sans", 0, 100), f(" point", 100, 200), { text: "<fin>", is_final: true }])).toMatchObject([
      { texte: "sans point", final: true },
    ]);
    // A marker that is not final closes nothing and is never shown.
    expect(lire(a, [f("long", 0, 500), { text: "<end>", is_final: false }])).toMatchObject([
      { texte: "long", final: false },
    ]);
    expect(lire(a, [f(" discours", 7000, 7999)])).toMatchObject([{ final: false }]);
    expect(lire(a, [f(" ici", 7999, 8000)])).toMatchObject([
      { texte: "long discours ici", final: true, debutMs: 0, finMs: 8000 },
    ]);
    lire(a, [f("reste", 9000, 9100)]);
    const r = a.lire(JSON.stringify({ finished: true }), 0);
    expect(r).toEqual({ segments: [expect.objectContaining({ texte: "reste", final: true })], fini: true });
  });

  it("adds the connection's offset to every time", () => {
    const a = new AnalyseurJetons("vous");
    expect(lire(a, [f("Bien.", 10, 20)], 90000)).toMatchObject([{ debutMs: 90010, finMs: 90020 }]);
  });

  it("reads odd tokens leniently", () => {
    const a = new AnalyseurJetons("prospect");
    const segs = lire(a, [
      { text: "Un", is_final: true, start_ms: "12", end_ms: Number.NaN, speaker: "2abc" },
      { text: "", is_final: true, speaker: 5 },
      { text: " deux", is_final: true, start_ms: 100.6, end_ms: Infinity },
      { text: " trois.", is_final: true, start_ms: 200, end_ms: 299.4 },
    ]);
    expect(segs).toEqual([
      { locuteur: "prospect", texte: "Un deux trois.", final: true, debutMs: 0, finMs: 299, interlocuteur: 1 },
    ]);
  });

  it("reports service errors and ignores what is not JSON", () => {
    const a = new AnalyseurJetons("vous");
    expect(a.lire("pas du json", 0)).toBeNull();
    expect(a.lire(JSON.stringify({ final_audio_proc_ms: 10 }), 0)).toBeNull();
    expect(
      a.lire(JSON.stringify({ error_code: 401, error_type: "temp_api_key_session_expired", error_message: "x" }), 0),
    ).toEqual({
      erreur: { code: 401, type: "temp_api_key_session_expired", message: "x" },
    });
  });
});

describe("speakers", () => {
  it("numbers voices in order of assignment, with provisional numbers that are not kept", () => {
    const v = new NumerotationVoix();
    expect(v.provisoire(7)).toBe(1);
    expect(v.connu(7)).toBeUndefined();
    expect(v.numero(4)).toBe(1);
    expect(v.provisoire(7)).toBe(2);
    expect(v.numero(7)).toBe(2);
    expect(v.numero(4)).toBe(1);
  });

  it("gives a prospect voice its own number only from 3 words on", () => {
    const a = new AnalyseurJetons("prospect");
    // A short first reply takes number 1 without claiming it.
    expect(lire(a, [f("Oui.", 0, 300, "2")])).toEqual([expect.objectContaining({ texte: "Oui.", interlocuteur: 1 })]);
    expect(a.voix.connu(2)).toBeUndefined();
    // Two speakers in one run: the first claims 1, the short answer of the second borrows it.
    expect(
      lire(a, [
        f("Nous", 400, 500, "1"),
        f(" avons", 500, 600, "1"),
        f(" un", 600, 650, "1"),
        f(" budget", 650, 800, "1"),
        f(" Oui.", 900, 1000, "2"),
      ]),
    ).toEqual([expect.objectContaining({ texte: "Nous avons un budget Oui.", interlocuteur: 1 })]);
    // Speaker 2 now says enough to get number 2, and keeps it.
    expect(
      lire(a, [
        f("Je", 1100, 1200, "2"),
        f(" ne", 1200, 1300, "2"),
        f(" suis", 1300, 1400, "2"),
        f(" pas", 1400, 1500, "2"),
        f(" d'accord.", 1500, 1800, "2"),
      ]),
    ).toEqual([expect.objectContaining({ interlocuteur: 2 })]);
    expect(lire(a, [f("Non.", 1900, 2000, "2")])).toEqual([expect.objectContaining({ interlocuteur: 2 })]);
    // A new speaker's interim line shows the next number, provisionally.
    expect(lire(a, [nf("Et", 2100, 2200, "3")])).toEqual([expect.objectContaining({ final: false, interlocuteur: 3 })]);
  });

  it("without any speaker label gives one prospect segment without number", () => {
    const a = new AnalyseurJetons("prospect");
    expect(lire(a, [f("Bonjour.", 0, 300)])).toEqual([
      { locuteur: "prospect", texte: "Bonjour.", final: true, debutMs: 0, finMs: 300 },
    ]);
  });

  it("on a mixed source, the first speaker of a final token is the salesperson for the whole call", () => {
    const a = new AnalyseurJetons("mixte" as Role);
    // Interim text before any final: the salesperson by default.
    expect(lire(a, [nf("Allô", 0, 200, "B")])).toMatchObject([{ locuteur: "vous" }]);
    const segs = lire(a, [
      f("Bonjour", 0, 300, "3"),
      f(" Paul.", 300, 500),
      f(" Bonjour", 600, 800, "1"),
      f(" Marie.", 800, 1000, "1"),
    ]);
    expect(segs).toEqual([
      { locuteur: "vous", texte: "Bonjour Paul.", final: true, debutMs: 0, finMs: 500 },
      { locuteur: "prospect", texte: "Bonjour Marie.", final: true, debutMs: 600, finMs: 1000 },
    ]);
    expect(lire(a, [f("Alors.", 1100, 1300, "1"), f(" Oui.", 1400, 1500, "3")]).map((s) => s.locuteur)).toEqual([
      "prospect",
      "vous",
    ]);
  });
});
