import { describe, expect, it, vi } from "vitest";
import type { Ecouteurs } from "../audio";
import type { EssaiMicro } from "../audio/verification";
import { ErreurHote } from "../hote";
import { etatEssai, lancerEssai, parametresEssai, type AudioEssai } from "./essai";

parametresEssai.dureeMs = 30;
parametresEssai.pasMs = 10;

const TOUT: EssaiMicro = { micro: "Micro-test", sortie: "Haut-parleurs", microBloque: false };
const echec = (code: string, message = code) => new ErreurHote(code, message, `${code}|${message}`);

/** A fake audio module: each start either fails with the next error or hears the given levels. */
function audio(essai: EssaiMicro | Error, niveaux: { micro: number; ordinateur: number }, echecs: Error[] = []) {
  const arrets = vi.fn(async () => {});
  const demarrages: number[] = [];
  const a: AudioEssai = {
    essaiMicro: async () => {
      if (essai instanceof Error) throw essai;
      return essai;
    },
    demarrer: async (canaux: number, e: Ecouteurs) => {
      demarrages.push(canaux);
      const f = echecs.shift();
      if (f) throw f;
      const pcm = new ArrayBuffer(0);
      e.paquet({ canal: 0, niveau: niveaux.micro, pcm });
      if (canaux === 2) e.paquet({ canal: 1, niveau: niveaux.ordinateur, pcm });
      return { arreter: arrets };
    },
  };
  return { a, arrets, demarrages };
}

describe("pre-call check", () => {
  const fort = { micro: 0.4, ordinateur: 0.3 };
  it.each([
    ["both sources heard", 2, TOUT, fort, [], [2], "ok", "ok", undefined],
    ["computer audio silent", 2, TOUT, { micro: 0.4, ordinateur: 0 }, [], [2], "ok", "silencieux", undefined],
    ["microphone alone, silent", 1, TOUT, { micro: 0.01, ordinateur: 0 }, [], [1], "silencieux", null, undefined],
    [
      "microphone blocked: nothing started",
      2,
      { ...TOUT, microBloque: true },
      fort,
      [],
      [],
      "bloque",
      "non-verifie",
      undefined,
    ],
    ["no microphone", 1, { ...TOUT, micro: null }, fort, [], [], "absent", null, undefined],
    ["no output: the microphone alone is checked", 2, { ...TOUT, sortie: null }, fort, [], [1], "ok", "absent", undefined],
    ["host check failed: the capture decides", 1, new Error("x"), fort, [], [1], "ok", null, undefined],
    ["start refused", 2, TOUT, fort, [echec("micro_refuse")], [2], "bloque", "non-verifie", undefined],
    ["output gone at start", 2, TOUT, fort, [echec("sortie_absente")], [2, 1], "ok", "absent", undefined],
    [
      "microphone busy",
      1,
      TOUT,
      fort,
      [echec("micro_occupe", "Le micro est pris.")],
      [1],
      "occupe",
      null,
      "Le micro est pris.",
    ],
  ] as const)("%s", async (_, sources, essai, niveaux, echecs, canaux, micro, ordinateur, message) => {
    const f = audio(essai as EssaiMicro | Error, niveaux, [...echecs]);
    const r = await lancerEssai(sources, f.a);
    expect(f.demarrages).toEqual(canaux);
    expect(r.micro.verdict).toBe(micro);
    expect(r.micro.message).toBe(message);
    expect(r.ordinateur?.verdict ?? null).toBe(ordinateur);
    // Every capture started is stopped, and the screen sees the end of the run.
    expect(f.arrets).toHaveBeenCalledTimes(canaux.length - echecs.length);
    expect(etatEssai.value).toMatchObject({ enCours: false, resultat: r });
  });

  it("runs once at a time and shows its progress", async () => {
    const f = audio(TOUT, fort);
    const vus: number[] = [];
    const arret = etatEssai.subscribe((e) => e.enCours && vus.push(e.ecouleMs));
    const [a, b] = [lancerEssai(2, f.a), lancerEssai(2, f.a)];
    expect(await a).toBe(await b);
    arret();
    expect(f.demarrages).toEqual([2]);
    expect(vus[0]).toBe(0);
    expect(vus.at(-1)).toBe(parametresEssai.dureeMs);
  });
});
