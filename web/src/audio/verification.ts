// The pre-call check: what the call-start panel shows from the last microphone check and the last
// failed start, and whether a call may start.
import { invoke } from "../hote";
import { t, type Textes } from "../i18n";

const TEXTES = {
  micro: { fr: "Micro", en: "Microphone" },
  microRefuse: {
    fr: "Refusé. Autorisez Kestrava dans Paramètres, Confidentialité et sécurité, Microphone : « Autoriser les applications de bureau à accéder à votre microphone ».",
    en: "Denied. Allow Kestrava in Settings, Privacy & security, Microphone: “Let desktop apps access your microphone”.",
  },
  boutonMicro: { fr: "Ouvrir les paramètres du micro", en: "Open mic settings" },
  aucunMicro: {
    fr: "Aucun micro n'est branché. Branchez un micro ou un casque, puis choisissez-le dans les Paramètres du son de Windows.",
    en: "No mic is plugged in. Plug in a mic or a headset, then pick it in Windows Sound settings.",
  },
  boutonSon: { fr: "Ouvrir les paramètres du son", en: "Open sound settings" },
  ordinateur: { fr: "Son de l'ordinateur", en: "Computer audio" },
  aucuneSortie: {
    fr: "Aucune sortie audio n'est active : le prospect ne serait pas entendu. Branchez un casque ou des haut-parleurs.",
    en: "No audio output is active: the prospect wouldn't be heard. Plug in a headset or speakers.",
  },
  boutonUnique: { fr: "Ouvrir les Paramètres Windows", en: "Open Windows Settings" },
  verifier: { fr: "Vérifier à nouveau", en: "Check again" },
  titreAutorisations: { fr: "Autorisations à donner avant l'appel", en: "Permissions needed before your call" },
  titreRegler: { fr: "À régler avant l'appel", en: "Fix before the call" },
  puceRefuse: { fr: "Micro refusé", en: "Microphone denied" },
  puceAutorise: { fr: "Micro autorisé", en: "Microphone allowed" },
  puceAucunMicro: { fr: "Aucun micro", en: "No mic" },
  puceSortie: { fr: "Son de l'ordinateur prêt", en: "Computer audio ready" },
  puceAucuneSortie: { fr: "Aucune sortie audio", en: "No audio output" },
  raisonMicroRefuse: { fr: "Autorisez d'abord le micro.", en: "Allow the microphone first." },
  raisonSortie: {
    fr: "Branchez d'abord un casque ou des haut-parleurs : le son de l'autre doit sortir de l'ordinateur.",
    en: "First plug in a headset or speakers: the other person's sound has to come out of the computer.",
  },
  raisonAucunMicro: { fr: "Branchez d'abord un micro.", en: "First plug in a microphone." },
} satisfies Textes;

/** Result of `audio_essai_micro`. */
export interface EssaiMicro {
  micro: string | null;
  sortie: string | null;
  microBloque: boolean;
}

export type Page = "micro" | "son";

export interface Ligne {
  titre: string;
  texte: string;
}

export interface Bouton {
  libelle: string;
  page: Page;
}

export interface Panneau {
  titre: string;
  /** The last failed start's message, when it explains what blocks. */
  blocage: string | null;
  lignes: Ligne[];
  boutons: Bouton[];
  verifier: string;
}

export interface Verification {
  pretDeuxSources: boolean;
  pretMicroSeul: boolean;
  /** Nothing to show when null. */
  panneau: Panneau | null;
  puces: { micro: string; sortie: string } | null;
  /** Why the start button is off, or null when the call may start. */
  raison(sources: 1 | 2): string | null;
}

const CODES_BLOQUANTS = new Set(["micro_refuse", "micro_absent", "micro_occupe", "sortie_absente"]);

export function verifier(essai: EssaiMicro | null, dernierEchec: { code: string; message: string } | null): Verification {
  const microOk = !essai || (!!essai.micro && !essai.microBloque);
  const pretMicroSeul = microOk;
  const pretDeuxSources = microOk && (!essai || !!essai.sortie);

  const lignes: Ligne[] = [];
  const boutons: Bouton[] = [];
  if (essai) {
    if (essai.micro && essai.microBloque) {
      lignes.push({ titre: t(TEXTES, "micro"), texte: t(TEXTES, "microRefuse") });
      boutons.push({ libelle: t(TEXTES, "boutonMicro"), page: "micro" });
    } else if (!essai.micro) {
      lignes.push({ titre: t(TEXTES, "micro"), texte: t(TEXTES, "aucunMicro") });
      boutons.push({ libelle: t(TEXTES, "boutonSon"), page: "son" });
    }
    if (!essai.sortie) {
      lignes.push({ titre: t(TEXTES, "ordinateur"), texte: t(TEXTES, "aucuneSortie") });
      if (!boutons.some((b) => b.page === "son")) boutons.push({ libelle: t(TEXTES, "boutonSon"), page: "son" });
    }
  }
  if (boutons.length === 1) boutons[0] = { ...boutons[0], libelle: t(TEXTES, "boutonUnique") };

  const blocage = dernierEchec && CODES_BLOQUANTS.has(dernierEchec.code) ? dernierEchec.message : null;
  let panneau: Panneau | null = null;
  if (lignes.length > 0 || blocage) {
    const seulementMicroBloque = lignes.length === 1 && !!essai?.micro && essai.microBloque;
    const titre = blocage ?? t(TEXTES, seulementMicroBloque ? "titreAutorisations" : "titreRegler");
    panneau = { titre, blocage, lignes, boutons, verifier: t(TEXTES, "verifier") };
  }

  const puces = essai
    ? {
        micro: t(TEXTES, essai.micro ? (essai.microBloque ? "puceRefuse" : "puceAutorise") : "puceAucunMicro"),
        sortie: t(TEXTES, essai.sortie ? "puceSortie" : "puceAucuneSortie"),
      }
    : null;

  return {
    pretDeuxSources,
    pretMicroSeul,
    panneau,
    puces,
    raison(sources) {
      if (!essai) return null;
      if (essai.micro && essai.microBloque) return t(TEXTES, "raisonMicroRefuse");
      if (!essai.micro) return t(TEXTES, "raisonAucunMicro");
      if (sources === 2 && !essai.sortie) return t(TEXTES, "raisonSortie");
      return null;
    },
  };
}

/** Runs the host's microphone check (never fails on the host side). */
export function essaiMicro(): Promise<EssaiMicro> {
  return invoke("audio_essai_micro");
}

/** Opens the desktop's sound settings on the page of a button. */
export function ouvrirParametres(page: Page): Promise<void> {
  return invoke("parametres_windows_ouvrir", { page }).then(() => {});
}
