// A call made without live help: its store opened at the start, the catch-ups that transcribe what
// is already recorded when the salesperson asks for help, the transcription of the rest before the
// analysis, and the removal of files no call refers to any more.
import { attendre, horlogeReelle, type Horloge } from "../transcription/horloge";
import type { SegmentTranscript } from "../transcription/transcript";
import { fenetreFichier, type AudioDiffere, type StockDiffere } from "./stock";
import { erreurDiffere } from "./textes";
import { transcrireDiffere, type OptionsTranscriptionDiffere } from "./transcrire";
import { ErreurTranscription } from "../transcription/textes";

/** A catch-up already running is awaited this long before giving up. */
export const ATTENTE_RATTRAPAGE_MS = 90000;

type OptionsRun = Pick<OptionsTranscriptionDiffere, "client" | "horloge" | "fabriqueSocket" | "vitesse">;

/**
 * Live help of a call, by default: on for sales calls unless "aidesTempsReelVente" is false, off for
 * meetings unless "aidesTempsReelReunion" is true.
 */
export function aideLiveParDefaut(
  reunion: boolean,
  reglages: { aidesTempsReelVente?: unknown; aidesTempsReelReunion?: unknown },
): boolean {
  return reunion ? reglages.aidesTempsReelReunion === true : reglages.aidesTempsReelVente !== false;
}

/**
 * Opens the store for a call in deferred mode. A call cancelled meanwhile closes it again: null.
 */
export async function ouvrirStockAppel(
  stock: Pick<StockDiffere, "ouvrir" | "fermer">,
  appelId: string,
  canaux: number,
  langue: string,
  annule: () => boolean,
): Promise<AudioDiffere | null> {
  const n: 1 | 2 = canaux >= 2 ? 2 : 1;
  const fichier = await stock.ouvrir(appelId, n);
  if (annule()) {
    await stock.fermer().catch(() => 0);
    return null;
  }
  return { fichier, canaux: n, langue, octetsTranscrits: 0 };
}

/** Union by id, ordered by start, equal starts keeping their order (existing first). */
export function fusionner(existants: SegmentTranscript[], nouveaux: SegmentTranscript[]): SegmentTranscript[] {
  const vus = new Set<string>();
  const tous: SegmentTranscript[] = [];
  for (const s of [...existants, ...nouveaux]) {
    if (s.id && vus.has(s.id)) continue;
    if (s.id) vus.add(s.id);
    tous.push(s);
  }
  return tous
    .map((s, i) => ({ s, i }))
    .sort((a, b) => a.s.debutMs - b.s.debutMs || a.i - b.i)
    .map((x) => x.s);
}

export interface OptionsAppelDiffere extends OptionsRun {
  appelId: string;
  audio: AudioDiffere;
  stock: Pick<StockDiffere, "vider" | "lire">;
  /** The bytes transcribed so far, to record in the call's `audioDiffere`. */
  surOctetsTranscrits?: (n: number) => void;
  annule?: () => boolean;
}

/** The deferred transcript of the call in progress, caught up on demand. */
export class TranscriptDiffere {
  segments: SegmentTranscript[] = [];
  private enCours: Promise<void> | null = null;
  private readonly horloge: Horloge;

  constructor(private readonly o: OptionsAppelDiffere) {
    this.horloge = o.horloge ?? horlogeReelle;
  }

  get octetsTranscrits(): number {
    return this.o.audio.octetsTranscrits;
  }

  /**
   * Transcribes what was recorded since the last catch-up and returns the whole transcript. Fails
   * with the message to show, or when nobody has spoken yet.
   */
  async rattraper(): Promise<SegmentTranscript[]> {
    // Only one catch-up at a time: wait for the one running, then cover what came since.
    const limite = this.horloge.maintenant() + ATTENTE_RATTRAPAGE_MS;
    while (this.enCours) {
      const reste = limite - this.horloge.maintenant();
      const arret = new AbortController();
      const fini =
        reste > 0 &&
        (await Promise.race([
          this.enCours.then(
            () => true,
            () => true,
          ),
          attendre(this.horloge, reste, arret.signal).then(() => false),
        ]));
      arret.abort();
      if (!fini) throw erreurDiffere("rattrapageEchoue");
    }
    const p: Promise<void> = this.faire().finally(() => {
      if (this.enCours === p) this.enCours = null;
    });
    this.enCours = p;
    try {
      await p;
    } catch (e) {
      if (e instanceof ErreurTranscription && e.message) throw e;
      throw erreurDiffere("rattrapageEchoue");
    }
    if (!this.segments.length) throw erreurDiffere("rienTranscrit");
    return this.segments;
  }

  private async faire(): Promise<void> {
    const ecrits = await this.o.stock.vider();
    const { debut, fin } = fenetreFichier(ecrits, this.o.audio.octetsTranscrits, this.o.audio.canaux);
    const nouveaux = await transcrireDiffere({
      ...this.o,
      fichier: this.o.audio.fichier,
      debut,
      fin,
      canaux: this.o.audio.canaux,
      langue: this.o.audio.langue,
    });
    this.segments = fusionner(this.segments, nouveaux);
    this.o.audio.octetsTranscrits = fin;
    this.o.surOctetsTranscrits?.(fin);
  }
}

export interface AppelAvecAudio {
  id: string;
  transcript?: SegmentTranscript[];
  audioDiffere?: AudioDiffere;
}

export interface OptionsAvantAnalyse extends OptionsRun {
  stock: Pick<StockDiffere, "taille" | "lire" | "supprimer">;
  /** Applies a change to the call record (a member set to undefined is removed) and saves. */
  maj: (patch: { statut?: string; transcript?: SegmentTranscript[]; audioDiffere?: undefined }) => void | Promise<void>;
  annule?: () => boolean;
}

/**
 * Before the analysis of a call that has stored audio: transcribes the rest of the file, merges it
 * into the call's transcript, then forgets and deletes the file. Returns the transcript.
 */
export async function transcrireAvantAnalyse(appel: AppelAvecAudio, o: OptionsAvantAnalyse): Promise<SegmentTranscript[]> {
  const audio = appel.audioDiffere;
  const existant = appel.transcript ?? [];
  if (!audio) return existant;
  await o.maj({ statut: "analyse_en_cours" });
  const taille = await o.stock.taille(audio.fichier).catch(() => 0);
  if (!taille && !audio.octetsTranscrits && !existant.length) throw erreurDiffere("introuvable");
  const { debut, fin } = fenetreFichier(taille, audio.octetsTranscrits, audio.canaux);
  const nouveaux = await transcrireDiffere({
    ...o,
    appelId: appel.id,
    fichier: audio.fichier,
    debut,
    fin,
    canaux: audio.canaux,
    langue: audio.langue,
  });
  const transcript = fusionner(existant, nouveaux);
  await o.maj({ transcript, audioDiffere: undefined });
  await o.stock.supprimer(audio.fichier).catch(() => {});
  return transcript;
}

/**
 * Deletes the stored audio of calls that no longer refer to it (call deleted, its audio forgotten,
 * or another file). The first look only learns the current references.
 */
export class NettoyageOrphelins {
  private references: Map<string, string> | null = null;

  constructor(private readonly supprimer: (fichier: string) => Promise<unknown>) {}

  observer(appels: Iterable<{ id: string; audioDiffere?: { fichier?: unknown } | null }>): string[] {
    const maintenant = new Map<string, string>();
    for (const a of appels) {
      const f = a.audioDiffere?.fichier;
      if (typeof f === "string" && f) maintenant.set(a.id, f);
    }
    const orphelins: string[] = [];
    const encore = new Set(maintenant.values());
    // A file another call now refers to is kept: deleting it would lose that call's audio.
    if (this.references)
      for (const [id, f] of this.references) if (maintenant.get(id) !== f && !encore.has(f)) orphelins.push(f);
    this.references = maintenant;
    for (const f of orphelins) this.supprimer(f).catch(() => {});
    return orphelins;
  }
}
