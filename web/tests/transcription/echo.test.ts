// The echo filter: the salesperson's words are kept, dropped or trimmed against what the other party
// said at the same moment.
import { describe, expect, it } from "vitest";
import { aligner, analyser, FiltreEcho, motsEgaux, normaliser, runs } from "../../src/transcription/echo";

describe("words", () => {
  it.each([
    ["D'accord,", ["daccord"]],
    ["Été-2024", ["ete", "2024"]],
    ["l’offre", ["loffre"]],
    ["ﬁnal", ["final"]],
    ["…", []],
  ])("normalises %s", (mot, attendu) => {
    expect(normaliser(mot)).toEqual(attendu);
  });

  it("marks content words and keeps each word's source", () => {
    const a = analyser("Euh, on a 2 ans  d'avance");
    expect(a.source).toEqual(["Euh,", "on", "a", "2", "ans", "d'avance"]);
    expect(a.mots.map((m) => [m.norme, m.plein, m.origine])).toEqual([
      ["euh", false, 0],
      ["on", false, 1],
      ["a", false, 2],
      ["2", true, 3],
      ["ans", true, 4],
      ["davance", true, 5],
    ]);
  });

  it.each([
    ["facturation", "facturations", true],
    ["maison", "maisons", true],
    ["abcd", "abce", false],
    ["bonjour", "bonsoir", false],
    ["automatiser", "automatisation", false],
    ["entreprise", "entreprisse", true],
    ["developpement", "developement", true],
  ])("%s ≈ %s: %s", (a, b, egal) => {
    expect(motsEgaux(a, b)).toBe(egal);
  });

  it("aligns the longest common subsequence and cuts it into runs", () => {
    const p = aligner(["a", "x", "b", "c", "y", "y", "y", "d"], ["a", "b", "c", "d"]);
    expect(p).toEqual([
      [0, 0],
      [2, 1],
      [3, 2],
      [7, 3],
    ]);
    expect(runs(p)).toEqual([
      [
        [0, 0],
        [2, 1],
        [3, 2],
      ],
      [[7, 3]],
    ]);
  });
});

const PROSPECT = "Nous cherchons une solution pour automatiser notre facturation mensuelle";

describe("evaluating a salesperson text", () => {
  it.each(["D'accord, très bien", "oui tout à fait", "Ok merci"])("always keeps the backchannel %s", (t) => {
    const f = new FiltreEcho();
    f.noterProspect(t, 1000, 2000, true);
    expect(f.evaluer(t, 1100, 2100)).toEqual({ decision: "garder" });
  });

  it("drops the prospect's sentence repeated by the microphone a moment later", () => {
    const f = new FiltreEcho();
    f.noterProspect(PROSPECT, 1000, 4000, true);
    expect(f.evaluer(PROSPECT.toLowerCase(), 1300, 4300)).toEqual({ decision: "retirer" });
    // The same words 10 s later are the salesperson's own.
    expect(f.evaluer(PROSPECT, 14000, 17000)).toEqual({ decision: "garder" });
  });

  it("also compares against the prospect's interim line", () => {
    const f = new FiltreEcho();
    f.noterProspect(PROSPECT, 1000, 4000, false);
    expect(f.evaluer(PROSPECT, 1200, 4200).decision).toBe("retirer");
  });

  it("trims an echoed ending and moves the end to the last kept word", () => {
    const f = new FiltreEcho();
    f.noterProspect("Il faudrait automatiser notre facturation mensuelle cette année", 3000, 6000, true);
    const v = f.evaluer("Je vous propose une démonstration faudrait automatiser notre facturation mensuelle", 1000, 6000);
    expect(v).toEqual({ decision: "rogner", reste: "Je vous propose une démonstration", debutMs: 1000, finMs: 3500 });
  });

  it("trims an echoed beginning, cleaning the punctuation it leaves", () => {
    const f = new FiltreEcho();
    f.noterProspect("Il faudrait automatiser notre facturation mensuelle", 1000, 3000, true);
    const v = f.evaluer(
      "faudrait automatiser notre facturation mensuelle, et nous avons justement un module complet",
      1200,
      6200,
    );
    expect(v).toMatchObject({ decision: "rogner", reste: "Et nous avons justement un module complet" });
  });

  it("drops what is left when fewer than 2 content words remain", () => {
    const f = new FiltreEcho();
    f.noterProspect("Il faudrait automatiser notre facturation mensuelle", 1000, 3000, true);
    expect(f.evaluer("euh faudrait automatiser notre facturation mensuelle oui", 1100, 3300).decision).toBe("retirer");
  });

  it("drops a short echo only when it matches word for word at the same moment", () => {
    const f = new FiltreEcho();
    f.noterProspect("On se voit la semaine prochaine", 1000, 2200, true);
    expect(f.evaluer("la semaine prochaine", 1650, 2250).decision).toBe("retirer");
    expect(f.evaluer("la semaine prochaine", 2400, 3000).decision).toBe("garder");
    expect(f.evaluer("la semaine suivante", 1650, 2250).decision).toBe("garder");
  });

  it("forgets prospect words ending more than 15 s before the latest", () => {
    const f = new FiltreEcho();
    f.noterProspect(PROSPECT, 1000, 4000, true);
    f.noterProspect("Autre chose encore", 19500, 20000, true);
    expect(f.evaluer(PROSPECT, 1300, 4300).decision).toBe("garder");
  });

  it("keeps a text with no nearby prospect words", () => {
    const f = new FiltreEcho();
    f.noterProspect(PROSPECT, 1000, 4000, true);
    expect(f.evaluer(PROSPECT, 9000, 12000).decision).toBe("garder");
    expect(f.evaluer("   ", 1000, 2000).decision).toBe("garder");
  });
});
