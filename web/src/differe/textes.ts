// Messages of the deferred transcription, in French and English.
import type { Textes } from "../i18n";
import { ErreurTranscription } from "../transcription/textes";

export const TEXTES = {
  annule: { fr: "Compte rendu annulé.", en: "Summary canceled." },
  coupee: {
    fr: "La transcription s'est coupée avant de rendre le texte. Réessayez.",
    en: "The transcription cut off before returning the text. Try again.",
  },
  rattrapageEchoue: {
    fr: "La transcription de ce qui est déjà enregistré a échoué. Réessayez.",
    en: "Transcribing what's already recorded failed. Try again.",
  },
  rienTranscrit: {
    fr: "Rien de transcrit pour l'instant : personne n'a encore parlé dans l'enregistrement. Réessayez dans un moment.",
    en: "Nothing transcribed yet: nobody has spoken in the recording so far. Try again in a moment.",
  },
  introuvable: {
    fr: "L'audio de cet appel est introuvable sur ce PC.",
    en: "This call's audio can't be found on this PC.",
  },
} satisfies Textes;

export function erreurDiffere(cle: keyof typeof TEXTES): ErreurTranscription {
  return new ErreurTranscription(TEXTES[cle]);
}
