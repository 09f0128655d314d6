// The client's own messages, written in French. English comes from the dictionary (dictionnaire.ts),
// which also holds the backend's message catalogue.

export const M = {
  reseau: "Pas de connexion. Vérifiez votre accès à internet.",
  delai: "Le serveur met trop de temps à répondre. Réessayez dans un instant.",
  sessionAbsente: "Connectez-vous pour continuer.",
  sessionExpiree: "Votre session a expiré. Reconnectez-vous.",
  deconnecteAppel: "Vous êtes déconnecté : reconnectez-vous pour obtenir l'aide de Murmur pendant cet appel.",
  basculeEspace: "L'espace a changé.",
  generique: "Une erreur est survenue. Réessayez dans un instant.",
  horsLigne: "Mode démonstration : aucun serveur n'est configuré, les comptes sont indisponibles.",

  // Functions
  compteIntrouvable: "Compte introuvable. Contactez Kestrava.",
  requeteRefusee: "La demande a été refusée. Réessayez.",
  requeteTropLongue: "Cette demande est trop longue. Raccourcissez le texte ou l'extrait de l'appel.",
  modeleSansTarif: "Ce modèle n'est pas disponible. Prévenez Kestrava.",
  cleServeurAbsente: "Murmur n'est pas encore disponible. Réessayez plus tard.",
  cleServeurRefusee: "Murmur est indisponible pour le moment. Nous sommes prévenus.",
  modeleIndisponible: "Ce modèle n'est pas disponible pour le moment. Réessayez dans un instant.",
  apiIndisponible: "Murmur ne répond pas. Réessayez dans un instant.",
  tresDemande: "Murmur est très demandé. Nouvel essai dans quelques secondes.",
  requeteInvalide: "La demande a été refusée. Réessayez, et prévenez Kestrava si cela continue.",

  // Database
  baseLente: "Le serveur a mis trop de temps à répondre. Nouvel essai en cours.",

  // Model streams
  murmurLent: "Murmur met trop de temps à répondre. Réessayez.",
  murmurHorsLigne: "Pas de connexion. Murmur a besoin d'internet.",
  fluxCoupe: "La réponse a été coupée. Réessayez.",
  reponseIncomplete: "Réponse incomplète. Réessayez.",
  refus: "Murmur ne peut pas répondre à cette demande. Reformulez-la et réessayez.",
  reponseIllisible: "Réponse illisible. Relancez la demande.",
  murmurRefus: "Murmur ne peut pas répondre à cette demande.",
  murmurIncomplet: "Réponse incomplète. Reformulez plus court.",
  murmurSansSession: "Connectez-vous pour utiliser Murmur.",
  aideLente: "L'aide met trop de temps à répondre. Réessayez, ou ouvrez un ticket.",
  aideMuette: "L'aide ne répond pas pour le moment. Réessayez, ou ouvrez un ticket.",

  // Authentication
  identifiants: "Email ou mot de passe incorrect.",
  emailNonConfirme: "Confirmez d'abord votre email : ouvrez le lien reçu.",
  compteExiste: "Un compte existe déjà avec cet email. Connectez-vous.",
  motDePasseFaible: "Mot de passe trop faible : 8 caractères au moins.",
  emailInvalide: "Adresse email invalide.",
  tropDEmails: "Trop d'emails envoyés. Réessayez dans quelques minutes.",
  inscriptionsFermees: "Les inscriptions sont fermées pour le moment.",
  lienExpire: "Ce lien a expiré ou a déjà servi. Demandez-en un nouveau.",
  emailConfirme: "Email confirmé. Connectez-vous.",
  memeMotDePasse: "Choisissez un mot de passe différent de l'ancien.",
  aucunCompte: "Aucun compte avec cet email.",
  codeIncorrect: "Code incorrect. Vérifiez l'heure du PC et du téléphone, puis tapez le code affiché maintenant.",
  codeExpire: "Ce code a expiré. Tapez le code affiché maintenant.",
  connexionChangee: "Votre connexion a changé pendant la vérification. Tapez le code à nouveau.",
  facteurAbsent: "La double authentification n'est plus activée sur ce compte. Reconnectez-vous.",
  facteurFerme: "La double authentification n'est pas encore ouverte sur le serveur. Réessayez plus tard.",
  tropDeFacteurs: "Trop de méthodes de vérification sur ce compte. Contactez Kestrava.",
  codeDAbord: "Tapez d'abord votre code de double authentification.",
  connexionEchouee: "La connexion a échoué. Réessayez dans un instant.",
  sixChiffres: "Tapez les 6 chiffres affichés par votre app d'authentification.",
  lienInvalide: "Ce lien n'est pas valable. Demandez-en un nouveau.",
  lienInattendu: "Ce lien de connexion n'a pas été demandé depuis Kestrava. Connectez-vous depuis l'application.",
  coffre:
    "Vous êtes connecté, mais le coffre n'a pas gardé votre session : il faudra vous reconnecter au prochain lancement.",
} as const;

export type CleMessage = keyof typeof M;
