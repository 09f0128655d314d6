// Texts of the live call, in French and English.
import type { Textes } from "../i18n";

export const TEXTES = {
  dejaEnCours: {
    fr: "Un appel est déjà en cours. Terminez-le avant d'en lancer un autre.",
    en: "A call is already in progress. End it before starting another one.",
  },
  echecDemarrage: { fr: "L'appel n'a pas pu démarrer. Réessayez.", en: "The call couldn't start. Try again." },
  annuleAvantDebut: { fr: "Appel annulé avant le début.", en: "Call canceled before it started." },
  interrompuAvantPhrase: {
    fr: "L'appel a été interrompu avant la première phrase (app fermée).",
    en: "The call was interrupted before the first sentence (app closed).",
  },
  transcriptionArretee: {
    fr: "La transcription s'est arrêtée. Vérifiez votre connexion internet.",
    en: "Transcription stopped. Check your internet connection.",
  },
  notesDe: { fr: "Notes de l'appel du ", en: "Call notes from " },
  recapEchec: {
    fr: "Le récap n'a pas pu être préparé. L'analyse complète arrive.",
    en: "The recap couldn't be prepared. The full analysis is on its way.",
  },
  aideEchec: { fr: "Murmur n'a pas pu répondre. Réessayez.", en: "Murmur couldn't answer. Try again." },
  texteVide: { fr: "Écrivez votre question d'abord.", en: "Type your question first." },
  tacheReunion: {
    fr: "Pendant une réunion, seuls le récap et la question libre sont disponibles.",
    en: "During a meeting, only the recap and the free question are available.",
  },
  // Forgotten call
  oubliSilenceTitre: { fr: "L'appel est toujours en cours ?", en: "Is the call still going?" },
  oubliSilenceDetail: { fr: "Aucune voix entendue depuis {0}.", en: "No voice heard for {0}." },
  oubliSilenceCarte: { fr: "Aucune voix entendue depuis {0}. {1}", en: "No voice heard for {0}. {1}" },
  oubliPlafondTitre: { fr: "L'appel dure depuis près de {0}", en: "The call has been going for almost {0}" },
  oubliPlafondDetail: {
    fr: "Toujours en cours ? « Oui, continuer » ajoute {0}.",
    en: "Still going? “Yes, continue” adds {0}.",
  },
  oubliPlafondCarte: { fr: "Toujours en cours ? {0}", en: "Still going? {0}" },
  oubliCompte: {
    fr: "Sans réponse, l'appel s'arrête tout seul dans {0}.",
    en: "With no answer, the call stops on its own in {0}.",
  },
  oubliContinuer: { fr: "Oui, continuer", en: "Yes, continue" },
  oubliTerminer: { fr: "Terminer l'appel", en: "End call" },
  oubliRevenir: { fr: "Revenir à l'appel", en: "Back to the call" },
  arretSilence: {
    fr: "Appel arrêté automatiquement après {0} sans voix",
    en: "Call stopped automatically after {0} with no voice",
  },
  arretDuree: { fr: "Appel arrêté automatiquement après {0}", en: "Call stopped automatically after {0}" },
  arretTitre: { fr: "Appel arrêté automatiquement", en: "Call stopped automatically" },
  arretCarteSilence: {
    fr: "Après {0} sans voix. L'analyse est lancée.",
    en: "After {0} with no voice. The analysis has started.",
  },
  arretCarteDuree: { fr: "Après {0}. L'analyse est lancée.", en: "After {0}. The analysis has started." },
  voirAnalyse: { fr: "Voir l'analyse", en: "View analysis" },
  // Coaching
  monologue: { fr: "Vous parlez depuis {0}", en: "You've been talking for {0}" },
  partParole: { fr: "Vous parlez {0} % du temps depuis 3 min", en: "You've talked {0}% of the time for 3 min" },
  sansQuestion: { fr: "Aucune question depuis {0} min", en: "No questions for {0} min" },
  passezParole: { fr: "Passez-lui la parole : « {0} »", en: "Let them talk: “{0}”" },
  posez: { fr: "Posez : « {0} »", en: "Ask: “{0}”" },
  questionOuverte: {
    fr: "Et de votre côté, comment ça se passe aujourd'hui ?",
    en: "And on your side, how are things going today?",
  },
  prochaineEtape: { fr: "Pas encore de prochaine étape datée", en: "No dated next step yet" },
  proposez: { fr: "Proposez : « {0} »", en: "Suggest: “{0}”" },
  creneau: { fr: "On se cale un point {0} à {1} ?", en: "Shall we book a call {0} at {1}?" },
  demain: { fr: "demain", en: "tomorrow" },
  pendantAppel: { fr: "Pendant un appel", en: "During a call" },
  appelAvec: { fr: "Appel avec {0}", en: "Call with {0}" },
} satisfies Textes;

export type CleTexte = keyof typeof TEXTES;

/** Fills "{0}", "{1}", … with the given values. */
export function remplir(modele: string, ...valeurs: (string | number)[]): string {
  return modele.replace(/\{(\d+)\}/g, (m, i) => (Number(i) < valeurs.length ? String(valeurs[Number(i)]) : m));
}
