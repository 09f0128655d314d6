// Texts of the call-ready screen.
import type { Textes } from "../../i18n";

export const TEXTES = {
  titre: { fr: "Prêt pour l'appel", en: "Ready for the call" },
  aucun: { fr: "Aucun appel préparé.", en: "No call prepared." },
  preparer: { fr: "Préparer un appel", en: "Prepare a call" },
  avec: { fr: "Avec", en: "With" },
  sansContact: { fr: "Sans contact", en: "No contact" },
  type: { fr: "Type d'appel", en: "Call type" },
  objectif: { fr: "Objectif", en: "Objective" },
  brief: { fr: "Brief d'avant-appel", en: "Pre-call brief" },
  briefAbsent: {
    fr: "Le brief préparé par Murmur n'est pas encore dans cette version.",
    en: "The brief prepared by Murmur isn't in this version yet.",
  },
  plan: { fr: "Déroulé de l'appel", en: "Call flow" },
  planVide: {
    fr: "Pas de déroulé pour ce type d'appel : gardez l'objectif en tête.",
    en: "No call flow for this call type: keep the objective in mind.",
  },
  demarrer: { fr: "Démarrer l'appel", en: "Start the call" },
  modifier: { fr: "Modifier", en: "Change" },
} satisfies Textes;
