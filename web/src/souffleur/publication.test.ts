import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { creerPublieur } from "./publication";

describe("prompter state publisher", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(1_000_000);
  });
  afterEach(() => vi.useRealTimers());

  function banc() {
    let valeur = 0;
    const envois: { t: number; valeur: number }[] = [];
    const p = creerPublieur({ construire: () => valeur, envoyer: (v) => envois.push({ t: Date.now(), valeur: v }) });
    return { p, envois, changer: (v: number) => (valeur = v) };
  }

  it("sends a change every 10 ms at most 8 times a second, the last send carrying the latest state", () => {
    const { p, envois, changer } = banc();
    for (let i = 1; i <= 300; i++) {
      changer(i);
      p.demander();
      vi.advanceTimersByTime(10);
    }
    vi.advanceTimersByTime(1000);
    for (const e of envois) expect(envois.filter((x) => x.t >= e.t && x.t < e.t + 1000).length).toBeLessThanOrEqual(8);
    expect(envois.length).toBeGreaterThanOrEqual(23);
    expect(envois[envois.length - 1].valeur).toBe(300);
    // Each send is built when it goes: a send 125 ms after a change carries the changes since.
    const valeurs = envois.map((e) => e.valeur);
    expect(valeurs).toEqual([...valeurs].sort((a, b) => a - b));
    expect(new Set(valeurs).size).toBe(valeurs.length);
  });

  it.each<[string, number[], number[]]>([
    ["the first change goes at once", [0], [0]],
    ["a change 125 ms after the last send goes at once", [0, 125], [0, 125]],
    ["a change 40 ms after waits for the 125-ms mark", [0, 40], [0, 125]],
    ["changes within the interval make one send at its mark", [0, 10, 60, 120], [0, 125]],
    ["a quiet spell, then a change goes at once", [0, 40, 900], [0, 125, 900]],
  ])("%s", (_cas, demandes, instants) => {
    const { p, envois } = banc();
    let avant = 0;
    for (const t of demandes) {
      vi.advanceTimersByTime(t - avant);
      avant = t;
      p.demander();
    }
    vi.advanceTimersByTime(500);
    expect(envois.map((e) => e.t - 1_000_000)).toEqual(instants);
  });

  it("sends the full state at once when the prompter says it is ready, even right after a send", () => {
    const { p, envois, changer } = banc();
    p.demander();
    vi.advanceTimersByTime(20);
    changer(7);
    p.demander();
    p.pret();
    expect(envois.map((e) => [e.t - 1_000_000, e.valeur])).toEqual([
      [0, 0],
      [20, 7],
    ]);
    // The send that was waiting has been made by "pret": nothing more to send.
    vi.advanceTimersByTime(500);
    expect(envois).toHaveLength(2);
  });

  it("keeps sending after a failed build, and nothing after it is stopped", () => {
    let casse = true;
    const envois: number[] = [];
    const erreur = vi.spyOn(console, "error").mockImplementation(() => {});
    const p = creerPublieur({
      construire: () => {
        if (casse) throw new Error("entrée invalide");
        return 1;
      },
      envoyer: (v) => envois.push(v),
    });
    p.demander();
    casse = false;
    vi.advanceTimersByTime(200);
    p.demander();
    expect(envois).toEqual([1]);
    p.arreter();
    vi.advanceTimersByTime(200);
    p.demander();
    p.pret();
    expect(envois).toEqual([1]);
    erreur.mockRestore();
  });
});
