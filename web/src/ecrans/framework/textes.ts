export const TEXTES = {
  titre: { fr: "Votre cycle de vente", en: "Your sales cycle" },
  ongletProcess: { fr: "Process", en: "Process" },
  ongletQualification: { fr: "Grille de qualification", en: "Qualification scorecard" },
  ongletArgumentaire: { fr: "Argumentaire", en: "Pitch" },
  ongletsCycle: { fr: "Cycle de vente", en: "Sales cycle" },
  origineProcess: { fr: "Process de votre équipe", en: "Your team's process" },
  origineMethode: { fr: "Méthode du catalogue", en: "Catalogue method" },
  etapes: { fr: "Étapes du cycle", en: "Cycle steps" },
  deroules: { fr: "Déroulé par type d'appel", en: "Call flow by call type" },
  criteres: { fr: "Critères", en: "Criteria" },
  questions: { fr: "Questions", en: "Questions" },
  poids: { fr: "Poids", en: "Weight" },
  typesAppel: { fr: "Pour les appels :", en: "For calls:" },
  aucun: {
    fr: "Aucune méthode de vente choisie : Murmur suit la conversation. Choisissez une méthode dans les réglages pour voir ses étapes ici.",
    en: "No sales method chosen: Murmur follows the conversation. Choose a method in the settings to see its steps here.",
  },
  reglages: { fr: "Ouvrir les réglages", en: "Open settings" },
  grilleVide: {
    fr: "Aucune grille de qualification pour ce process.",
    en: "No qualification scorecard for this process.",
  },
  pourquoi: { fr: "Pourquoi", en: "Why" },
  argumentaireAVenir: {
    fr: "L'argumentaire n'est pas encore disponible dans cette version.",
    en: "The pitch is not available in this version yet.",
  },
  lectureSeule: {
    fr: "Affiché en lecture seule dans cette version.",
    en: "Shown read-only in this version.",
  },
  chargement: { fr: "Chargement…", en: "Loading…" },
};
