// Live transcription of a call: the session with the backend, the engine and its connections, the
// live transcript with its echo filter, the level meters and the talk time.
import { MoteurTranscription, type EtatMoteur, type OptionsMoteur } from "./moteur";
import type { MesureParole } from "./parole";
import { SessionTranscription, type AppelFonction } from "./session";
import type { ErreurTranscription } from "./textes";
import type { TranscriptLive } from "./transcript";

export { ConnexionTranscription, OCTETS_PAR_MS, messageConfiguration, type FabriqueSocket } from "./connexion";
export { FiltreEcho, type Verdict } from "./echo";
export { horlogeReelle, type Horloge } from "./horloge";
export { AnalyseurJetons, NumerotationVoix, type Segment } from "./jetons";
export { MoteurTranscription, langueValide, type EtatMoteur, type Langue } from "./moteur";
export { MesureParole, type Niveaux, type TempsParole } from "./parole";
export { SessionTranscription } from "./session";
export { ErreurTranscription } from "./textes";
export { TranscriptLive, type Declencheurs, type SegmentTranscript } from "./transcript";
export { horodatage, libelleLocuteur, TranscriptVue, type EtatTranscription } from "./TranscriptVue";

/** An audio packet of the capture, as decoded from the audio channel. */
export interface PaquetAudio {
  canal: number;
  niveau: number;
  pcm: ArrayBuffer;
}

export interface OptionsTranscriptionAppel extends OptionsMoteur {
  client: AppelFonction;
  appelId: string;
  sources: number;
  langue: unknown;
  transcript: TranscriptLive;
  mesure: MesureParole;
  /** True while the call is paused: its audio is not sent. */
  enPause: () => boolean;
  surEtat: (etat: EtatMoteur, message?: ErreurTranscription) => void;
}

/**
 * The transcription side of a live call: session and engine created, engine opened (rejecting with
 * the message to show), usage reports started. The capture then hands its packets to `paquet`; at
 * the end, after the capture stopped, `finir` finishes the engine, then the session.
 */
export async function ouvrirTranscriptionAppel(o: OptionsTranscriptionAppel) {
  const session = new SessionTranscription({
    client: o.client,
    appelId: o.appelId,
    canaux: o.sources,
    langue: o.langue,
    horloge: o.horloge,
  });
  const moteur = new MoteurTranscription(session, o);
  try {
    await moteur.ouvrir(session.langue, o.sources, (s) => o.transcript.recevoir(s), o.surEtat);
  } catch (e) {
    await session.finir();
    throw e;
  }
  session.demarrerRapports();
  return {
    session,
    moteur,
    paquet(p: PaquetAudio): void {
      o.mesure.paquet(p.canal, p.niveau);
      if (!o.enPause()) moteur.envoyer(p.canal, p.pcm);
    },
    async finir(): Promise<void> {
      await moteur.finir();
      await session.finir();
    },
  };
}
