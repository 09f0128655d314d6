// Server-sent event streams of the model functions: line parsing and reading under time limits.
import { estObjet, type Objet } from "./json";

/**
 * Splits a stream into lines at line feeds (a trailing carriage return removed). "event:" sets the
 * current event name; "data:" carries one JSON object whose type is its `type` member, else the
 * current event name; comments and other lines are ignored.
 */
export class LecteurSse {
  private reste = "";
  private evenement = "";

  constructor(private readonly surDonnee: (type: string, donnee: Objet) => void) {}

  pousser(texte: string): void {
    this.reste += texte;
    let i: number;
    while ((i = this.reste.indexOf("\n")) >= 0) {
      const ligne = this.reste.slice(0, i);
      this.reste = this.reste.slice(i + 1);
      this.ligne(ligne.endsWith("\r") ? ligne.slice(0, -1) : ligne);
    }
  }

  finir(): void {
    if (this.reste) this.ligne(this.reste);
    this.reste = "";
  }

  private ligne(l: string): void {
    if (l === "") {
      this.evenement = "";
      return;
    }
    if (l.startsWith("event:")) {
      this.evenement = l.slice(6).trim();
      return;
    }
    if (!l.startsWith("data:")) return;
    let d: unknown;
    try {
      d = JSON.parse(l.slice(5).trim());
    } catch {
      return;
    }
    if (!estObjet(d)) return;
    this.surDonnee(typeof d.type === "string" && d.type ? d.type : this.evenement, d);
  }
}

export type FinLecture = "fin" | "eof" | "premier" | "inactivite" | "total" | "annule" | "coupure";

export interface LimitesLecture {
  /** No text within this many ms of the start (null: none). */
  premier?: number | null;
  /** No data for this many ms once text has arrived. */
  inactivite?: number | null;
  /** Whole reading, from the start. */
  total?: number | null;
}

/**
 * Reads an event stream until the handler says it ended (returns true), the body ends, a limit
 * passes or the caller cancels. `debut` is when the attempt started (the first-text limit counts
 * from it). `aTexte` tells whether text has arrived (the idle limit applies from then on).
 */
export async function lireFlux(
  reponse: Response,
  surDonnee: (type: string, donnee: Objet) => boolean | void,
  options: LimitesLecture & { debut: number; maintenant: () => number; aTexte: () => boolean; signal?: AbortSignal },
): Promise<FinLecture> {
  if (!reponse.body) return "eof";
  const lecteur = reponse.body.getReader();
  const decodeur = new TextDecoder();
  let fin: FinLecture | null = null;
  let termine = false;
  const parseur = new LecteurSse((type, d) => {
    if (!termine && surDonnee(type, d) === true) termine = true;
  });

  let minuteur: ReturnType<typeof setTimeout> | null = null;
  const couper = (raison: FinLecture) => {
    if (fin) return;
    fin = raison;
    lecteur.cancel().catch(() => {});
  };
  // One timer, re-armed after each chunk for the nearest deadline.
  const armer = () => {
    if (minuteur) clearTimeout(minuteur);
    const now = options.maintenant();
    const echeances: [number, FinLecture][] = [];
    if (options.total) echeances.push([options.debut + options.total, "total"]);
    if (!options.aTexte()) {
      if (options.premier) echeances.push([options.debut + options.premier, "premier"]);
    } else if (options.inactivite) echeances.push([now + options.inactivite, "inactivite"]);
    if (!echeances.length) return;
    echeances.sort((a, b) => a[0] - b[0]);
    const [quand, raison] = echeances[0];
    minuteur = setTimeout(() => couper(raison), Math.max(0, quand - now));
  };
  const surAnnulation = () => couper("annule");
  if (options.signal?.aborted) couper("annule");
  options.signal?.addEventListener("abort", surAnnulation, { once: true });

  try {
    armer();
    while (!fin && !termine) {
      let lu: ReadableStreamReadResult<Uint8Array>;
      try {
        lu = await lecteur.read();
      } catch {
        if (!fin) fin = "coupure";
        break;
      }
      if (lu.done) {
        parseur.pousser(decodeur.decode());
        parseur.finir();
        break;
      }
      parseur.pousser(decodeur.decode(lu.value, { stream: true }));
      if (!termine) armer();
    }
  } finally {
    if (minuteur) clearTimeout(minuteur);
    options.signal?.removeEventListener("abort", surAnnulation);
    if (termine || fin) lecteur.cancel().catch(() => {});
  }
  if (termine) return "fin";
  return fin ?? "eof";
}
