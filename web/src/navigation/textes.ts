// The sidebar's titles and help texts, in French and English.
import type { Textes } from "../i18n";

export const TEXTES = {
  aujourdhui: { fr: "Aujourd'hui", en: "Today" },
  aujourdhuiAide: {
    fr: "Votre journée : rendez-vous, relances et retards",
    en: "Your day: meetings, follow-ups and overdue items",
  },
  planning: { fr: "Planning", en: "Schedule" },
  planningAide: { fr: "Votre semaine et vos rendez-vous", en: "Your week and your meetings" },
  crm: { fr: "Pipeline", en: "Pipeline" },
  crmAide: { fr: "Vos contacts par étape", en: "Your contacts by stage" },
  appels: { fr: "Appels", en: "Calls" },
  appelsAide: { fr: "Tous vos appels, avec leur score", en: "All your calls, with their score" },
  relances: { fr: "Relances", en: "Follow-ups" },
  relancesAide: {
    fr: "Vos relances : ce qui part aujourd'hui et ce qui suit",
    en: "Your follow-ups: what goes out today and what comes next",
  },
  progresser: { fr: "Progresser", en: "Improve" },
  progresserAide: {
    fr: "Vos objectifs, les moments à réécouter et l'exercice de la semaine",
    en: "Your goals, the moments worth hearing again and the exercise of the week",
  },
  tableauDeBord: { fr: "Statistiques", en: "Statistics" },
  tableauDeBordAide: {
    fr: "Vos chiffres sur la période : appels, scores, pipeline et relances",
    en: "Your figures for the period: calls, scores, pipeline and follow-ups",
  },
  ecosysteme: { fr: "Mon écosystème", en: "My ecosystem" },
  ecosystemeAide: {
    fr: "Votre promesse, vos clients, votre offre, votre argumentaire, votre cycle de vente, vos relances et vos ressources",
    en: "Your promise, your customers, your offer, your pitch, your sales cycle, your follow-ups and your resources",
  },
  equipe: { fr: "Équipe", en: "Team" },
  equipeAide: {
    fr: "Le pilotage de votre équipe : activité, qualité, pipeline, résultats",
    en: "Running your team: activity, quality, pipeline, results",
  },
  reglages: { fr: "Réglages", en: "Settings" },
  admin: { fr: "Admin", en: "Admin" },
} satisfies Textes;
