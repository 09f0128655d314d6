// Messages of the transcription session, in French and English. A failure is raised as an
// ErreurTranscription carrying both, so that it can be shown again after a language change.
import { langue, type Textes } from "../i18n";

export const TEXTES = {
  neDemarrePas: {
    fr: "La transcription ne démarre pas. Réessayez dans un instant.",
    en: "Transcription won't start. Try again in a moment.",
  },
  horsLigne: {
    fr: "Pas de connexion. Murmur et la transcription ont besoin d'internet.",
    en: "No connection. Murmur and transcription need internet.",
  },
  pasEncore: { fr: "La transcription n'est pas encore disponible.", en: "Transcription isn't available yet." },
  differeIndisponible: {
    fr: "La transcription en différé sera disponible après la mise à jour du serveur.",
    en: "Deferred transcription will be available after the server update.",
  },
  tropDeSessions: {
    fr: "Trop de transcriptions en même temps. Terminez un appel avant d'en lancer un autre.",
    en: "Too many transcriptions at once. End a call before starting another.",
  },
  neRepondPas: {
    fr: "La transcription ne répond pas. Vérifiez votre connexion internet.",
    en: "Transcription isn't responding. Check your internet connection.",
  },
  indisponible: {
    fr: "La transcription n'est pas disponible pour le moment. Réessayez plus tard.",
    en: "Transcription isn't available right now. Try again later.",
  },
  tropDeFlux: {
    fr: "Trop de transcriptions en même temps. Terminez un autre appel, puis réessayez.",
    en: "Too many transcriptions at once. End another call, then try again.",
  },
  reglagesRefuses: {
    fr: "La transcription refuse ses réglages. Réessayez dans un instant, puis prévenez-nous si cela continue.",
    en: "Transcription rejected its settings. Try again in a moment, and let us know if it keeps happening.",
  },
  muette: {
    fr: "La transcription ne répond pas pour le moment. Réessayez dans un instant.",
    en: "Transcription isn't responding right now. Try again in a moment.",
  },
  arretee: {
    fr: "La transcription s'est arrêtée. Vérifiez votre connexion internet.",
    en: "Transcription stopped. Check your internet connection.",
  },
} satisfies Textes;

export type Texte = { fr: string; en: string };

/** A failure of the transcription, with its message in both languages. */
export class ErreurTranscription extends Error {
  constructor(readonly textes: Texte) {
    super(textes[langue.value]);
    this.name = "ErreurTranscription";
  }

  /** The message in the current interface language. */
  get texte(): string {
    return this.textes[langue.value];
  }
}

export function erreur(cle: keyof typeof TEXTES): ErreurTranscription {
  return new ErreurTranscription(TEXTES[cle]);
}

/** The message of a service error code, given before the connection settled. */
export function messageErreurService(code: number): Texte {
  switch (code) {
    case 401:
    case 403:
      return TEXTES.neDemarrePas;
    case 402:
      return TEXTES.indisponible;
    case 429:
      return TEXTES.tropDeFlux;
    case 400:
      return TEXTES.reglagesRefuses;
    default:
      return TEXTES.muette;
  }
}
