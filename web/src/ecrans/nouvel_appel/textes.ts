// Texts of the new call screen.
import type { Textes } from "../../i18n";

export const TEXTES = {
  titre: { fr: "Nouvel appel", en: "New call" },
  contact: { fr: "Contact", en: "Contact" },
  sansContact: { fr: "Sans contact", en: "No contact" },
  type: { fr: "Type d'appel", en: "Call type" },
  objectif: { fr: "Objectif", en: "Objective" },
  objectifAide: {
    fr: "Laissez vide pour garder l'objectif du type d'appel.",
    en: "Leave empty to keep the call type's objective.",
  },
  methode: { fr: "Méthode", en: "Method" },
  langue: { fr: "Langue de l'appel", en: "Call language" },
  source: { fr: "Son", en: "Audio" },
  sourceDeux: { fr: "Micro et son de l'ordinateur", en: "Microphone and computer audio" },
  sourceMicro: { fr: "Micro seul", en: "Microphone only" },
  demarrer: { fr: "Démarrer l'appel", en: "Start the call" },
  preparer: { fr: "Préparer l'appel", en: "Prepare the call" },
  demo: { fr: "Démarrer un appel de démonstration", en: "Start a demonstration call" },
  demoAide: {
    fr: "Une conversation jouée, sans micro, pour découvrir l'aide en direct.",
    en: "A scripted conversation, no microphone, to discover the live help.",
  },
  connexion: { fr: "Démarrage de l'appel…", en: "Starting the call…" },
  enCours: { fr: "Un appel est en cours.", en: "A call is in progress." },
  revenir: { fr: "Revenir à l'appel", en: "Back to the call" },
} satisfies Textes;
