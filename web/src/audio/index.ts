// Live audio in the page: starts and stops the host's capture, decodes the packets of the audio
// channel, and builds the pre-call check from the microphone check.
import { signal } from "@preact/signals";
import { Canal, ErreurHote, hoteDisponible, invoke } from "../hote";
import { t, type Textes } from "../i18n";

const TEXTES = {
  apercu: {
    fr: "La capture du son marche dans l'app Windows, pas dans l'aperçu.",
    en: "Audio capture works in the Windows app, not in the preview.",
  },
  interrompu: { fr: "Le son s'est interrompu : ", en: "Audio stopped: " },
} satisfies Textes;

/** Source index of the microphone ("vous") and of the computer audio ("prospect"). */
export const CANAL_MICRO = 0;
export const CANAL_ORDINATEUR = 1;
const CANAL_ERREUR = 255;

export interface PaquetAudio {
  canal: number;
  /** Loudness, 0 to 1. */
  niveau: number;
  /** PCM, signed 16-bit little-endian, 16 kHz mono. */
  pcm: ArrayBuffer;
}

/** Loudness of each side (0 to 1) from the last packets, for the level meters. */
export const niveaux = signal<{ vous: number; prospect: number }>({ vous: 0, prospect: 0 });

function noterNiveau(p: PaquetAudio): void {
  const n = { ...niveaux.value };
  if (p.canal === CANAL_MICRO) n.vous = p.niveau;
  else if (p.canal === CANAL_ORDINATEUR) n.prospect = p.niveau;
  else return;
  niveaux.value = n;
}

export type MessageAudio = { paquet: PaquetAudio } | { erreur: string } | null;

const decodeur = new TextDecoder("utf-8");

/** Decodes one channel message: a packet, a capture error, or nothing (too short to mean anything). */
export function lireMessage(message: ArrayBuffer): MessageAudio {
  if (message.byteLength < 2) return null;
  const octets = new Uint8Array(message);
  if (octets[0] === CANAL_ERREUR) return { erreur: decodeur.decode(octets.subarray(2)) };
  return { paquet: { canal: octets[0], niveau: octets[1] / 255, pcm: message.slice(2) } };
}

/** 1 source for a telephone call or a microphone-only source, 2 otherwise. */
export function nombreDeSources(telephone: boolean, microSeul: boolean): 1 | 2 {
  return telephone || microSeul ? 1 : 2;
}

export interface Capture {
  /** Stops the capture; errors are ignored. */
  arreter(): Promise<void>;
}

export interface Ecouteurs {
  paquet(p: PaquetAudio): void;
  /** A capture error while running, as the text to show; the capture goes on. */
  erreur(message: string): void;
}

/**
 * Starts the host's capture with `canaux` sources. Rejects with an ErreurHote whose code is the
 * host's ("micro_refuse", "micro_absent", "micro_occupe", "sortie_absente", "audio").
 */
export async function demarrerAudio(canaux: number, ecouteurs: Ecouteurs): Promise<Capture> {
  if (!hoteDisponible()) {
    const m = t(TEXTES, "apercu");
    throw new ErreurHote("audio", m, m);
  }
  const canal = new Canal((message) => {
    const m = lireMessage(message);
    if (!m) return;
    if ("erreur" in m) {
      ecouteurs.erreur(t(TEXTES, "interrompu") + m.erreur);
      return;
    }
    noterNiveau(m.paquet);
    ecouteurs.paquet(m.paquet);
  });
  try {
    await invoke("audio_demarrer", { canaux, sortie: canal }, "audio");
  } catch (e) {
    canal.fermer();
    throw e;
  }
  return {
    async arreter() {
      try {
        await invoke("audio_arreter");
      } catch {
        // Ending a call never fails on the audio.
      }
      canal.fermer();
      niveaux.value = { vous: 0, prospect: 0 };
    },
  };
}
