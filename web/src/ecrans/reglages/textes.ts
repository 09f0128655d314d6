import type { Textes } from "../../i18n";

export const TEXTES = {
  titre: { fr: "Réglages", en: "Settings" },
  ongletGeneral: { fr: "Général", en: "General" },
  ongletAudio: { fr: "Audio", en: "Audio" },
  ongletFenetres: { fr: "Fenêtres", en: "Windows" },
  ongletCompte: { fr: "Compte", en: "Account" },
  ongletDonnees: { fr: "Données", en: "Data" },
  ongletAPropos: { fr: "À propos", en: "About" },

  langue: { fr: "Langue de l'interface", en: "Interface language" },
  francais: { fr: "Français", en: "French" },
  anglais: { fr: "Anglais", en: "English" },
  langueImposee: {
    fr: "La langue est imposée au lancement : elle reviendra au prochain démarrage.",
    en: "The language is set at launch: it will come back at the next start.",
  },
  session: { fr: "Session", en: "Session" },
  arrierePlan: {
    fr: "Garder Kestrava dans la zone de notification quand la fenêtre est fermée",
    en: "Keep Kestrava in the notification area when the window is closed",
  },
  arrierePlanAide: {
    fr: "Kestrava reste prêt à détecter vos appels. Quittez-le depuis son icône.",
    en: "Kestrava stays ready to detect your calls. Quit it from its icon.",
  },

  source: { fr: "Son capté pendant les appels", en: "Sound captured during calls" },
  sourceMicroOrdinateur: { fr: "Micro et son de l'ordinateur", en: "Microphone and computer audio" },
  sourceMicroOrdinateurAide: {
    fr: "Pour les visios et appels passés depuis l'ordinateur : vous, et le prospect tel que l'ordinateur le joue.",
    en: "For video calls and calls made from the computer: you, and the prospect as the computer plays them.",
  },
  sourceMicro: { fr: "Micro seulement", en: "Microphone only" },
  sourceMicroAide: {
    fr: "Quand le prospect est dans la pièce ou sur haut-parleur : le micro entend tout le monde.",
    en: "When the prospect is in the room or on speaker: the microphone hears everyone.",
  },
  essai: { fr: "Vérification avant l'appel", en: "Pre-call check" },
  essaiAide: {
    fr: "Kestrava écoute quelques secondes. Parlez dans votre micro et, pour le son de l'ordinateur, lancez une vidéo.",
    en: "Kestrava listens for a few seconds. Speak into your microphone and, for the computer audio, play a video.",
  },
  essaiLancer: { fr: "Vérifier le son", en: "Check sound" },
  essaiRelancer: { fr: "Vérifier à nouveau", en: "Check again" },
  essaiEnCours: { fr: "Écoute en cours… {0} s", en: "Listening… {0} s" },
  micro: { fr: "Micro", en: "Microphone" },
  ordinateur: { fr: "Son de l'ordinateur", en: "Computer audio" },
  v_ok: { fr: "Fonctionne", en: "Working" },
  v_silencieux: { fr: "Silencieux", en: "Silent" },
  v_bloque: { fr: "Bloqué", en: "Blocked" },
  v_absent: { fr: "Absent", en: "Missing" },
  v_occupe: { fr: "Occupé", en: "Busy" },
  v_erreur: { fr: "Erreur", en: "Error" },
  "v_non-verifie": { fr: "Non vérifié", en: "Not checked" },
  microOk: { fr: "Votre voix est bien captée.", en: "Your voice is picked up." },
  microSilencieux: {
    fr: "Aucun son reçu du micro. Vérifiez qu'il n'est pas coupé et qu'il est choisi comme entrée dans les paramètres du son, puis parlez pendant la vérification.",
    en: "No sound came from the microphone. Check that it is not muted and that it is chosen as the input in the sound settings, then speak during the check.",
  },
  microBloque: {
    fr: "Le système refuse l'accès au micro. Autorisez Kestrava à utiliser le micro dans les paramètres de confidentialité ou du son, puis vérifiez à nouveau.",
    en: "The system is refusing microphone access. Allow Kestrava to use the microphone in the privacy or sound settings, then check again.",
  },
  microAbsent: {
    fr: "Aucun micro n'est branché. Branchez un micro ou un casque, puis choisissez-le dans les paramètres du son.",
    en: "No mic is plugged in. Plug in a mic or a headset, then pick it in the sound settings.",
  },
  ordinateurOk: { fr: "Le son de l'ordinateur est bien capté.", en: "The computer audio is picked up." },
  ordinateurSilencieux: {
    fr: "Aucun son de l'ordinateur pendant l'écoute. C'est normal si rien ne jouait : lancez une vidéo ou un son, puis vérifiez à nouveau.",
    en: "No computer audio during the check. That is normal if nothing was playing: play a video or a sound, then check again.",
  },
  ordinateurAbsent: {
    fr: "Aucune sortie audio n'est active : le prospect ne serait pas entendu. Branchez un casque ou des haut-parleurs.",
    en: "No audio output is active: the prospect wouldn't be heard. Plug in a headset or speakers.",
  },
  ordinateurNonVerifie: { fr: "Réglez d'abord le micro.", en: "Fix the microphone first." },
  ouvrirMicro: { fr: "Ouvrir les paramètres du micro", en: "Open mic settings" },
  ouvrirSon: { fr: "Ouvrir les paramètres du son", en: "Open sound settings" },

  fenetres: { fr: "Fenêtres discrètes", en: "Discreet windows" },
  discret: {
    fr: "Mode discret du souffleur et du panneau de notifications",
    en: "Discreet mode for the prompter and the notification panel",
  },
  discretAide: {
    fr: "En mode discret, ces fenêtres n'apparaissent pas dans les enregistrements et captures d'écran faits par Kestrava.",
    en: "In discreet mode, these windows stay out of the recordings and screenshots Kestrava makes.",
  },
  discretLinux: {
    fr: "Sur ce système, Kestrava ne peut pas empêcher les autres programmes (partage d'écran d'une visio, outils de capture) de voir ces fenêtres. Avant de partager votre écran, cachez le souffleur ou partagez une seule fenêtre.",
    en: "On this system, Kestrava cannot stop other programs (a video call's screen sharing, capture tools) from seeing these windows. Before sharing your screen, hide the prompter or share a single window.",
  },

  compte: { fr: "Compte", en: "Account" },
  horsLigne: {
    fr: "Aucun serveur n'est configuré : Kestrava fonctionne hors ligne, avec les données de démonstration.",
    en: "No server is configured: Kestrava runs offline, with the demonstration data.",
  },
  nonConnecte: {
    fr: "Vous n'êtes pas connecté : vos données restent sur cet ordinateur.",
    en: "You are not signed in: your data stays on this computer.",
  },
  coffre: {
    fr: "Votre session est gardée dans le trousseau du système, jamais dans les fichiers de données. Se déconnecter l'efface de cet ordinateur.",
    en: "Your session is kept in the system keyring, never in the data files. Signing out removes it from this computer.",
  },

  donnees: { fr: "Dossier de données", en: "Data folder" },
  donneesAide: {
    fr: "Vos contacts, appels et réglages sont enregistrés ici. Les enregistrements et l'audio différé sont dans le dossier local de Kestrava.",
    en: "Your contacts, calls and settings are saved here. Recordings and deferred audio are in Kestrava's local folder.",
  },
  ouvrirDossier: { fr: "Ouvrir le dossier", en: "Open folder" },
  espace: { fr: "Espace actif", en: "Active space" },
  espaceDemo: { fr: "Démonstration", en: "Demonstration" },
  espaceLocal: { fr: "Cet ordinateur (sans compte)", en: "This computer (no account)" },
  espaceCompte: { fr: "Compte {0}", en: "Account {0}" },

  version: { fr: "Version", en: "Version" },
  maj: { fr: "Mises à jour", en: "Updates" },
  majVerifier: { fr: "Rechercher une mise à jour", en: "Check for updates" },
  majEnCours: { fr: "Recherche d'une mise à jour…", en: "Checking for updates…" },
  majInconnu: { fr: "Pas encore vérifié depuis le lancement.", en: "Not checked yet since launch." },
  "majA-jour": { fr: "Kestrava est à jour.", en: "Kestrava is up to date." },
  majDisponible: { fr: "Version {0} trouvée, téléchargement…", en: "Version {0} found, downloading…" },
  majPret: {
    fr: "La version {0} est téléchargée. Elle s'installera quand vous quitterez Kestrava.",
    en: "Version {0} is downloaded. It will be installed when you quit Kestrava.",
  },
  "majNon-installable": {
    fr: "La version {0} existe mais ne peut pas s'installer ici. {1}",
    en: "Version {0} exists but cannot be installed here. {1}",
  },
  majEchec: { fr: "La recherche a échoué : {0}", en: "The check failed: {0}" },
  majAppel: {
    fr: "Pas de recherche pendant un appel : elle reprendra après.",
    en: "No check during a call: it will resume afterwards.",
  },
  options: { fr: "Options de lancement", en: "Launch options" },
  demo: { fr: "Mode démonstration", en: "Demonstration mode" },
  oui: { fr: "oui", en: "yes" },
  non: { fr: "non", en: "no" },
  oubli: { fr: "Délais d'oubli (s)", en: "Forgotten-call timings (s)" },
  aucun: { fr: "aucun", en: "none" },
  chargement: { fr: "Chargement…", en: "Loading…" },
} satisfies Textes;

/** Puts the values in place of {0}, {1}, ... */
export function remplir(modele: string, ...valeurs: string[]): string {
  return modele.replace(/\{(\d)\}/g, (_, i: string) => valeurs[Number(i)] ?? "");
}
