// Time as the live call sees it: the current instant and one-shot timers. Injected everywhere so
// that tests move time by hand instead of waiting.

export interface Horloge {
  maintenant(): number;
  /** Runs `f` once after `ms`; returns the function that cancels it. */
  delai(ms: number, f: () => void): () => void;
}

export const horlogeReelle: Horloge = {
  maintenant: () => Date.now(),
  delai(ms, f) {
    const t = setTimeout(f, ms);
    return () => clearTimeout(t);
  },
};

/** Runs `f` every `ms` until the returned function is called. */
export function repeter(h: Horloge, ms: number, f: () => void): () => void {
  let annuler: (() => void) | null = null;
  let actif = true;
  const tour = () => {
    annuler = h.delai(ms, () => {
      if (!actif) return;
      tour();
      f();
    });
  };
  tour();
  return () => {
    actif = false;
    annuler?.();
  };
}

/** Resolves after `ms`, or at once when `signal` aborts. */
export function attendre(h: Horloge, ms: number, signal?: AbortSignal): Promise<void> {
  return new Promise((ok) => {
    if (signal?.aborted) return ok();
    const fin = () => {
      annuler();
      signal?.removeEventListener("abort", fin);
      ok();
    };
    const annuler = h.delai(ms, fin);
    signal?.addEventListener("abort", fin, { once: true });
  });
}
