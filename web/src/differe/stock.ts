// The host's deferred audio store: one raw PCM file per call, written by the capture while the call
// runs without live help, read back here to be transcribed.
import type { invoke } from "../hote";

export type Invoke = typeof invoke;

// Loaded on first use, so that this module also runs outside a page (tests under Node).
const invokeHote: Invoke = async (nom, ...reste) => (await import("../hote")).invoke(nom, ...reste);

/** What the web application records on a call made in this mode. */
export interface AudioDiffere {
  fichier: string;
  canaux: 1 | 2;
  langue: string;
  /** Bytes of the file already transcribed. */
  octetsTranscrits: number;
}

export class StockDiffere {
  constructor(private readonly invoke: Invoke = invokeHote) {}

  /** Opens (or continues) the call's file; returns its name. */
  ouvrir(appelId: string, canaux: number): Promise<string> {
    return this.invoke("differe_ouvrir", { appelId, canaux });
  }

  async pause(pause: boolean): Promise<void> {
    await this.invoke("differe_pause", { pause });
  }

  /** Writes what the host holds to the file; returns the bytes written so far. */
  vider(): Promise<number> {
    return this.invoke("differe_vider");
  }

  fermer(): Promise<number> {
    return this.invoke("differe_fermer");
  }

  taille(fichier: string): Promise<number> {
    return this.invoke("differe_taille", { fichier });
  }

  /** At most 2 MB from `debut`; fewer (or none) at the end of the file. */
  lire(fichier: string, debut: number, longueur: number): Promise<ArrayBuffer> {
    return this.invoke("differe_lire", { fichier, debut, longueur });
  }

  async supprimer(fichier: string): Promise<void> {
    await this.invoke("differe_supprimer", { fichier });
  }
}

/** The part of a file still to transcribe, in whole frames. */
export function fenetreFichier(taille: number, transcrits: number, canaux: number): { debut: number; fin: number } {
  const trame = 2 * (canaux >= 2 ? 2 : 1);
  const t = Math.max(0, Math.floor(Number(taille) || 0));
  const debut = Math.floor(Math.min(Math.max(0, Number(transcrits) || 0), t) / trame) * trame;
  const fin = Math.max(debut, Math.floor(t / trame) * trame);
  return { debut, fin };
}
