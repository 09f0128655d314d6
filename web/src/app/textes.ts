// The shell's texts, and the name of every screen (shown while a screen is not in this version).
import type { Ecran } from "../navigation";
import type { Textes } from "../i18n";

export const TEXTES = {
  navigation: { fr: "Navigation principale", en: "Main navigation" },
  retour: { fr: "Retour", en: "Back" },
  raccourci: { fr: "Raccourci : {0}", en: "Shortcut: {0}" },
  seConnecter: { fr: "Se connecter", en: "Sign in" },
  compte: { fr: "Votre compte : {0}", en: "Your account: {0}" },
  demoQuitter: { fr: "Démonstration — quitter", en: "Demonstration — leave" },
  demoQuitterAide: {
    fr: "Quitter la démonstration et retrouver vos propres données",
    en: "Leave the demonstration and get back to your own data",
  },
  bandeauDemo: {
    fr: "Vous explorez la démonstration : les contacts, appels et chiffres sont fictifs.",
    en: "You are exploring the demonstration: its contacts, calls and figures are made up.",
  },
  quitterDemo: { fr: "Quitter la démonstration", en: "Leave the demonstration" },
  quitterDemoEchec: {
    fr: "La démonstration n'a pas pu être quittée. Réessayez.",
    en: "Couldn't leave the demonstration. Try again.",
  },
  fermer: { fr: "Fermer ce message", en: "Dismiss this message" },
  pasEncore: { fr: "Pas encore dans cette version", en: "Not in this version yet" },
  pasEncoreTexte: {
    fr: "Cet écran arrive dans une prochaine version de Kestrava. Le reste de l'application fonctionne normalement.",
    en: "This screen is coming in a later version of Kestrava. The rest of the application works as usual.",
  },
  allerAujourdhui: { fr: "Aller à Aujourd'hui", en: "Go to Today" },
  version: { fr: "Version {0}", en: "Version {0}" },
  chargement: { fr: "Chargement de vos données…", en: "Loading your data…" },
} satisfies Textes;

/** Every screen's name, for the screens not built yet and for the back button's hint. */
export const NOMS_ECRANS = {
  aujourdhui: { fr: "Aujourd'hui", en: "Today" },
  tableauDeBord: { fr: "Statistiques", en: "Statistics" },
  planning: { fr: "Planning", en: "Schedule" },
  ecosysteme: { fr: "Mon écosystème", en: "My ecosystem" },
  ressources: { fr: "Ressources", en: "Resources" },
  tableau: { fr: "Aujourd'hui", en: "Today" },
  appels: { fr: "Appels", en: "Calls" },
  agenda: { fr: "Rendez-vous", en: "Meetings" },
  crm: { fr: "Pipeline", en: "Pipeline" },
  ficheContact: { fr: "Fiche contact", en: "Contact record" },
  progresser: { fr: "Progresser", en: "Improve" },
  equipe: { fr: "Équipe", en: "Team" },
  classement: { fr: "Classement", en: "Leaderboard" },
  murmur: { fr: "Murmur", en: "Murmur" },
  profils: { fr: "Entreprise et clients", en: "Company and customers" },
  framework: { fr: "Cycle de vente", en: "Sales cycle" },
  qualification: { fr: "Qualification", en: "Qualification" },
  objections: { fr: "Objections", en: "Objections" },
  relances: { fr: "Relances", en: "Follow-ups" },
  reglages: { fr: "Réglages", en: "Settings" },
  admin: { fr: "Admin", en: "Admin" },
  nouvelAppel: { fr: "Nouvel appel", en: "New call" },
  pretAppel: { fr: "Préparer l'appel", en: "Call preparation" },
  enAppel: { fr: "Appel en cours", en: "Call in progress" },
  ficheAppel: { fr: "Fiche appel", en: "Call record" },
  analyse: { fr: "Analyse de l'appel", en: "Call analysis" },
  exemplaire: { fr: "Appel exemplaire", en: "Model call" },
  galerie: { fr: "Enregistrements", en: "Recordings" },
  argumentaire: { fr: "Argumentaire", en: "Sales pitch" },
} satisfies Record<Ecran, { fr: string; en: string }>;

export { remplir } from "../ecrans/connexion/textes";
