// A clock moved by hand: timers run in time order when the test advances it, and the real event
// loop gets a turn after each, so socket events and promises settle in between.
import type { Horloge } from "../../src/transcription/horloge";

interface Minuteur {
  quand: number;
  rang: number;
  f: () => void;
}

export const tour = () => new Promise<void>((ok) => setImmediate(ok));

export class HorlogeManuelle implements Horloge {
  t = 1_000_000;
  private minuteurs: Minuteur[] = [];
  private rang = 0;

  maintenant(): number {
    return this.t;
  }

  delai(ms: number, f: () => void): () => void {
    const m = { quand: this.t + Math.max(0, ms), rang: this.rang++, f };
    this.minuteurs.push(m);
    return () => {
      this.minuteurs = this.minuteurs.filter((x) => x !== m);
    };
  }

  /** Timers still waiting. */
  get enAttente(): number {
    return this.minuteurs.length;
  }

  async avancer(ms: number): Promise<void> {
    const fin = this.t + ms;
    for (;;) {
      await tour();
      const prochain = this.minuteurs.filter((m) => m.quand <= fin).sort((a, b) => a.quand - b.quand || a.rang - b.rang)[0];
      if (!prochain) break;
      this.minuteurs = this.minuteurs.filter((m) => m !== prochain);
      this.t = prochain.quand;
      prochain.f();
    }
    this.t = fin;
    await tour();
  }
}

/** Waits (on the real event loop, briefly) until `f` gives something truthy. */
export async function attendreQue<T>(f: () => T, quoi = "condition", maxMs = 3000): Promise<T> {
  const fin = Date.now() + maxMs;
  for (;;) {
    const v = f();
    if (v) return v;
    if (Date.now() > fin) throw new Error(`attendreQue: ${quoi}`);
    await new Promise((ok) => setTimeout(ok, 2));
  }
}
