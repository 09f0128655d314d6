// The synchronisation's texts as { fr, en } pairs.
import type { Textes } from "../i18n";

export const TEXTES = {
  inactive: { fr: "Synchronisation inactive", en: "Sync off" },
  attenteDecision: { fr: "Synchronisation en attente de votre choix", en: "Sync waiting for your choice" },
  premierChargement: { fr: "Récupération de vos appels…", en: "Fetching your calls…" },
  enCours: { fr: "Synchronisation…", en: "Syncing…" },
  aJour: { fr: "À jour", en: "Up to date" },
  horsLigne: { fr: "Hors ligne", en: "Offline" },
  erreur: { fr: "Erreur de synchronisation", en: "Sync error" },
  enAttente: { fr: "{0} en attente", en: "{0} waiting" },
  enAttenteUn: { fr: "1 en attente", en: "1 waiting" },
  derniere: { fr: "Dernière synchronisation : {0}", en: "Last sync: {0}" },
  jamais: { fr: "Jamais synchronisé", en: "Never synced" },
  maintenant: { fr: "Synchroniser maintenant", en: "Sync now" },
  titrePanneau: { fr: "Synchronisation", en: "Sync" },
  refusTitre: { fr: "Modifications refusées par le serveur", en: "Changes the server refused" },
  aucunRefus: { fr: "Aucune modification refusée.", en: "No change refused." },
  suppressionReservee: {
    fr: "Seuls les managers de l'équipe peuvent supprimer cet élément.",
    en: "Only the team's managers can delete this item.",
  },
  decisionTitre: { fr: "Des données existent déjà sur cet ordinateur", en: "This computer already holds data" },
  decisionTexte: {
    fr: "Contacts : {contacts}, appels : {appels}, interactions : {interactions}. Voulez-vous les garder et les fusionner avec votre compte, ou repartir de zéro ? Repartir de zéro les met de côté dans une sauvegarde.",
    en: "Contacts: {contacts}, calls: {appels}, interactions: {interactions}. Keep them and merge them into your account, or start from zero? Starting from zero sets them aside in a backup.",
  },
  garder: { fr: "Garder et fusionner", en: "Keep and merge" },
  zero: { fr: "Repartir de zéro", en: "Start from zero" },
  // Refusal reasons.
  appel_d_un_autre_membre: { fr: "Appel d'un autre membre de l'équipe", en: "Call of another team member" },
  conservation_depassee: {
    fr: "Appel plus ancien que la durée de conservation de l'organisation (supprimé)",
    en: "Call older than the organisation's retention period (deleted)",
  },
  suppression_reservee: { fr: "Suppression réservée aux managers", en: "Deleting is reserved to managers" },
  reserve_gestionnaire: { fr: "Réservé aux managers (rechargé)", en: "Reserved to managers (reloaded)" },
  autreRaison: { fr: "Refusé : {0}", en: "Refused: {0}" },
  // Collections.
  col_entreprises_profil: { fr: "Entreprise", en: "Company" },
  col_offres: { fr: "Offre", en: "Offer" },
  col_profils_clients: { fr: "Profil client", en: "Customer profile" },
  col_objections_lib: { fr: "Objection", en: "Objection" },
  col_contacts: { fr: "Contact", en: "Contact" },
  col_interactions: { fr: "Interaction", en: "Interaction" },
  col_appels: { fr: "Appel", en: "Call" },
  col_frameworks: { fr: "Processus de vente", en: "Sales process" },
} satisfies Textes;
