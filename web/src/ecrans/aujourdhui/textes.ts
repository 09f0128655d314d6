// The day screen's texts as { fr, en } pairs.
export const TEXTES = {
  matin: { fr: "Bonjour", en: "Good morning" },
  apresMidi: { fr: "Bonjour", en: "Good afternoon" },
  soir: { fr: "Bonsoir", en: "Good evening" },
  avantPrenom: { fr: " ", en: ", " },
  nouvelAppel: { fr: "Nouvel appel", en: "New call" },
  chargement: { fr: "Chargement de vos données…", en: "Loading your data…" },

  rdvTitre: { fr: "Rendez-vous du jour", en: "Today's meetings" },
  rdvVide: { fr: "Aucun rendez-vous noté pour aujourd'hui.", en: "No meeting noted for today." },
  agendaAbsent: {
    fr: "Aucun agenda connecté : seuls les rendez-vous notés dans vos contacts apparaissent ici.",
    en: "No calendar connected: only the meetings noted in your contacts appear here.",
  },
  rdvSansTitre: { fr: "Rendez-vous", en: "Meeting" },

  relancesTitre: { fr: "À relancer", en: "To follow up" },
  enRetard: { fr: "En retard", en: "Late" },
  duJour: { fr: "Aujourd'hui", en: "Today" },
  relancesVide: {
    fr: "Rien à relancer aujourd'hui. Les prochaines actions de vos contacts apparaîtront ici le jour venu.",
    en: "Nothing to follow up today. Your contacts' next actions will show here when they are due.",
  },
  relance: { fr: "Relance", en: "Follow-up" },
  prevuLe: { fr: "prévu le", en: "due" },
  email: { fr: "par e-mail", en: "by email" },
  whatsapp: { fr: "par WhatsApp", en: "by WhatsApp" },
  copier: { fr: "à copier", en: "to copy" },
  toutVoir: { fr: "Voir les {n} autres", en: "Show the other {n}" },
  sansNom: { fr: "Contact sans nom", en: "Unnamed contact" },

  appelsTitre: { fr: "Derniers appels", en: "Latest calls" },
  tousAppels: { fr: "Tous les appels", en: "All calls" },
  appelsVide: {
    fr: "Aucun appel pour l'instant. Lancez le premier avec « Nouvel appel ».",
    en: "No calls yet. Start the first one with “New call”.",
  },
  sansTitre: { fr: "Appel sans contact", en: "Call without a contact" },

  semaineTitre: { fr: "Cette semaine", en: "This week" },
  appels: { fr: "Appels", en: "Calls" },
  semainePrecedente: { fr: "{n} la semaine dernière", en: "{n} last week" },
  scoreMoyen: { fr: "Score moyen", en: "Average score" },
  surUnNote: { fr: "sur 1 appel noté", en: "over 1 scored call" },
  surNotes: { fr: "sur {n} appels notés", en: "over {n} scored calls" },
  aucunNote: { fr: "Aucun appel noté cette semaine", en: "No scored call this week" },
};
