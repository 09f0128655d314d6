import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ErreurHote } from "../hote";
import { langue } from "../i18n";
import type { Magasin } from "./magasin";
import { SauvegardeEtat } from "./sauvegarde";

// A file store that keeps what it receives and can be made to fail or to hold a write.
function magasin() {
  const ecrits: string[] = [];
  let echec: string | null = null;
  let retenue: Promise<void> | null = null;
  const m: Magasin = {
    lire: async () => null,
    ecrire: async (nom, contenu) => {
      if (retenue) await retenue;
      if (echec) throw new ErreurHote("", echec, echec);
      ecrits.push(`${nom}:${contenu}`);
    },
    mettreDeCote: async () => {},
  };
  return {
    m,
    ecrits,
    echouer: (t: string | null) => void (echec = t),
    retenir: () => {
      let liberer!: () => void;
      retenue = new Promise((ok) => (liberer = ok));
      return () => {
        retenue = null;
        liberer();
      };
    },
  };
}

describe("saving the state document", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    vi.useRealTimers();
    langue.value = "fr";
  });

  it("writes the whole state once, 500 ms after the last change, as compact JSON", async () => {
    const f = magasin();
    let etat = { n: 0, texte: "é" };
    const s = new SauvegardeEtat(f.m, () => etat);
    for (let i = 1; i <= 5; i++) {
      etat = { n: i, texte: "é" };
      s.marquer();
      await vi.advanceTimersByTimeAsync(300);
    }
    expect(f.ecrits).toEqual([]);
    await vi.advanceTimersByTimeAsync(200);
    expect(f.ecrits).toEqual(['etat.json:{"n":5,"texte":"é"}']);
    await vi.advanceTimersByTimeAsync(5000);
    expect(f.ecrits).toHaveLength(1);
  });

  it("saves at once when asked (unload, quit, close), and only when dirty", async () => {
    const f = magasin();
    const s = new SauvegardeEtat(f.m, () => ({ a: 1 }));
    await s.vider();
    expect(f.ecrits).toEqual([]);
    s.marquer();
    await s.vider();
    expect(f.ecrits).toEqual(['etat.json:{"a":1}']);
    await vi.advanceTimersByTimeAsync(1000);
    expect(f.ecrits).toHaveLength(1);

    const cible = new EventTarget();
    const arreter = s.surDepart(cible as unknown as Window);
    s.marquer();
    cible.dispatchEvent(new Event("pagehide"));
    await vi.advanceTimersByTimeAsync(0);
    expect(f.ecrits).toHaveLength(2);
    arreter();
  });

  it("never writes in demonstration mode", async () => {
    const f = magasin();
    const s = new SauvegardeEtat(f.m, () => ({}), { demo: true });
    s.marquer();
    await s.vider();
    await vi.advanceTimersByTimeAsync(1000);
    expect(f.ecrits).toEqual([]);
  });

  it("shows a failure without retrying, and clears it at the next successful save", async () => {
    const f = magasin();
    const s = new SauvegardeEtat(f.m, () => ({}));
    f.echouer("Sauvegarde impossible : No space left on device");
    s.marquer();
    await vi.advanceTimersByTimeAsync(500);
    expect(s.erreur.value).toBe("Sauvegarde impossible : No space left on device");
    await vi.advanceTimersByTimeAsync(10_000);
    expect(f.ecrits).toEqual([]);

    langue.value = "en";
    f.echouer("Disque plein");
    s.marquer();
    await vi.advanceTimersByTimeAsync(500);
    expect(s.erreur.value).toBe("Couldn't save: Disque plein");

    f.echouer(null);
    s.marquer();
    await vi.advanceTimersByTimeAsync(500);
    expect(s.erreur.value).toBeNull();
    expect(f.ecrits).toHaveLength(1);
  });

  it("clears the dirty mark when a write starts, so a change during it is saved after it", async () => {
    const f = magasin();
    let etat = 1;
    const s = new SauvegardeEtat(f.m, () => etat);
    const liberer = f.retenir();
    s.marquer();
    await vi.advanceTimersByTimeAsync(500);
    expect(s.enAttente).toBe(false);
    etat = 2;
    s.marquer();
    expect(s.enAttente).toBe(true);
    const fin = s.vider();
    liberer();
    await fin;
    expect(f.ecrits).toEqual(["etat.json:1", "etat.json:2"]);
  });
});
