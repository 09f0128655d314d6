// The transcription engine of one call: one connection per role (the salesperson and the other
// party, or one mixed source), a key shared by both for 20 s, and one state for the whole.
import {
  ConnexionTranscription,
  type Cle,
  type EtatConnexion,
  type FabriqueSocket,
  type OptionsConnexion,
} from "./connexion";
import { horlogeReelle, type Horloge } from "./horloge";
import type { Role, Segment } from "./jetons";
import type { ErreurTranscription } from "./textes";

/** A key asked less than this long ago is reused (both connections share one backend session). */
export const CACHE_CLE_MS = 20000;

export type EtatMoteur = "reconnexion" | "ouvert" | "coupee" | "ferme";
export type Langue = "fr" | "en" | "multi";

export function langueValide(l: unknown): Langue {
  return l === "en" || l === "multi" || l === "fr" ? l : "fr";
}

/** What the engine needs of the session: keys, and the count of bytes sent. */
export interface SourceCles {
  cle(): Promise<Cle>;
  compterOctets(n: number): void;
}

export interface OptionsMoteur {
  horloge?: Horloge;
  fabriqueSocket?: FabriqueSocket;
  delais?: OptionsConnexion["delais"];
}

function socketNavigateur(url: string) {
  return new WebSocket(url) as unknown as ReturnType<FabriqueSocket>;
}

export class MoteurTranscription {
  private connexions: ConnexionTranscription[] = [];
  private etats = new Map<ConnexionTranscription, EtatConnexion>();
  private cache: { promesse: Promise<Cle>; le: number } | null = null;
  private coupe = false;
  private readonly horloge: Horloge;

  constructor(
    private readonly session: SourceCles,
    private readonly options: OptionsMoteur = {},
  ) {
    this.horloge = options.horloge ?? horlogeReelle;
  }

  /** The shared key: the pending request when it is recent, else a new one; a failure is forgotten. */
  private cle(): Promise<Cle> {
    const t = this.horloge.maintenant();
    if (this.cache && t - this.cache.le < CACHE_CLE_MS) return this.cache.promesse;
    const promesse = this.session.cle();
    const entree = { promesse, le: t };
    this.cache = entree;
    promesse.catch(() => {
      if (this.cache === entree) this.cache = null;
    });
    return promesse;
  }

  /**
   * Opens every connection in parallel and resolves when all are open. Two or more sources give the
   * roles "vous" and "prospect", else one mixed source.
   */
  async ouvrir(
    langue: Langue,
    sources: number,
    surSegment: (s: Segment) => void,
    surEtat: (etat: EtatMoteur, message?: ErreurTranscription) => void,
  ): Promise<void> {
    const roles: Role[] = sources >= 2 ? ["vous", "prospect"] : ["mixte"];
    this.coupe = false;
    this.connexions = roles.map((role) => {
      const c: ConnexionTranscription = new ConnexionTranscription({
        role,
        langue: langueValide(langue),
        diarisation: role !== "vous",
        cle: () => this.cle(),
        surSegment,
        surEtat: (etat, message) => this.changement(c, etat, message, surEtat),
        surOctets: (n) => this.session.compterOctets(n),
        horloge: this.horloge,
        fabriqueSocket: this.options.fabriqueSocket ?? socketNavigateur,
        delais: this.options.delais,
      });
      this.etats.set(c, "connexion");
      return c;
    });
    try {
      await Promise.all(
        this.connexions.map(async (c) => {
          await c.ouvrir();
          if (this.etats.get(c) === "connexion") this.etats.set(c, "ouvert");
        }),
      );
    } catch (e) {
      await Promise.all(this.connexions.map((c) => c.finir()));
      throw e;
    }
  }

  private changement(
    c: ConnexionTranscription,
    etat: EtatConnexion,
    message: ErreurTranscription | undefined,
    surEtat: (etat: EtatMoteur, message?: ErreurTranscription) => void,
  ): void {
    if (this.coupe) return;
    this.etats.set(c, etat);
    switch (etat) {
      case "reconnexion":
        surEtat("reconnexion");
        break;
      case "ouvert":
        if (this.connexions.every((x) => this.etats.get(x) === "ouvert")) surEtat("ouvert");
        break;
      case "coupee":
        this.coupe = true;
        for (const autre of this.connexions) if (autre !== c) void autre.finir();
        surEtat("coupee", message);
        break;
      case "ferme":
        if (this.connexions.every((x) => this.etats.get(x) === "ferme")) surEtat("ferme");
        break;
    }
  }

  /** Channel 0 goes to the salesperson's connection, 1 to the other party's; one source takes all. */
  envoyer(canal: number, pcm: ArrayBuffer | ArrayBufferView): void {
    if (this.connexions.length === 1) this.connexions[0].envoyer(pcm);
    else if (canal === 0 || canal === 1) this.connexions[canal]?.envoyer(pcm);
  }

  async finir(): Promise<void> {
    await Promise.all(this.connexions.map((c) => c.finir()));
  }
}
