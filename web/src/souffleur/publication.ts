// Sending the prompter state: at once when the last send is at least 125 ms old, otherwise at the
// 125-ms mark, with the state recomputed then (so the last send always carries the latest state).
export const INTERVALLE_MS = 125;

export interface Publieur {
  /** Something the state depends on changed. */
  demander(): void;
  /** The prompter says it is ready: the full state, at once. */
  pret(): void;
  arreter(): void;
}

export function creerPublieur<T>(o: {
  construire: () => T;
  envoyer: (etat: T) => void;
  maintenant?: () => number;
}): Publieur {
  const maintenant = o.maintenant ?? (() => Date.now());
  let dernier = -Infinity;
  let prevu: ReturnType<typeof setTimeout> | null = null;
  let arrete = false;

  const envoyer = () => {
    if (prevu !== null) clearTimeout(prevu);
    prevu = null;
    dernier = maintenant();
    let etat: T;
    try {
      etat = o.construire();
    } catch (err) {
      // A fault in one input must not stop the prompter's updates for the rest of the call.
      console.error(err);
      return;
    }
    o.envoyer(etat);
  };

  return {
    demander() {
      if (arrete || prevu !== null) return;
      const attente = dernier + INTERVALLE_MS - maintenant();
      if (attente <= 0) envoyer();
      else prevu = setTimeout(envoyer, attente);
    },
    pret() {
      if (!arrete) envoyer();
    },
    arreter() {
      arrete = true;
      if (prevu !== null) clearTimeout(prevu);
      prevu = null;
    },
  };
}
