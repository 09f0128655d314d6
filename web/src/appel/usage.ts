// Usage events of the live help, sent one at a time in order while signed in. A refused token
// stops the sending (the queue is kept): a background report must never end the user's session.
import type { Horloge } from "../transcription/horloge";

export const FILE_MAX = 200;
export const REESSAI_MS = 30000;

export type EvenementUsage =
  | { aide_id: string; tache: string; appel_id?: string; latence_ms: number; modele: string }
  | { aide_id: string; tache: string; utile: boolean; appel_id?: string; modele: string };

export interface DependancesUsage {
  horloge: Horloge;
  connecte: () => boolean;
  /** Sends one event; resolves with the HTTP status, rejects on a transport failure. */
  envoyer: (e: EvenementUsage) => Promise<number>;
}

export class FileUsage {
  readonly file: EvenementUsage[] = [];
  private envoiEnCours = false;
  private bloquee = false;
  private attente: (() => void) | null = null;

  constructor(private readonly d: DependancesUsage) {}

  ajouter(e: EvenementUsage): void {
    this.file.push(e);
    if (this.file.length > FILE_MAX) this.file.splice(0, this.file.length - FILE_MAX);
    void this.vider();
  }

  /** A new session (signed in again): the kept events may go. */
  reprendre(): void {
    this.bloquee = false;
    void this.vider();
  }

  private async vider(): Promise<void> {
    if (this.envoiEnCours || this.bloquee || this.attente) return;
    this.envoiEnCours = true;
    try {
      while (this.file.length && this.d.connecte()) {
        const e = this.file[0];
        let statut: number;
        try {
          statut = await this.d.envoyer(e);
        } catch {
          this.attente = this.d.horloge.delai(REESSAI_MS, () => {
            this.attente = null;
            void this.vider();
          });
          return;
        }
        if (statut === 401) {
          this.bloquee = true;
          return;
        }
        // Sent, or refused for good: either way this event is done.
        if (this.file[0] === e) this.file.shift();
      }
    } finally {
      this.envoiEnCours = false;
    }
  }
}
