// The sign-in screens' texts as { fr, en } pairs, and how a message kept in French is shown.
import { traduire } from "../../backend/dictionnaire";
import { langue } from "../../i18n";

export const TEXTES = {
  titre: { fr: "Connexion", en: "Sign in" },
  sousTitre: {
    fr: "Retrouvez vos appels, vos contacts et l'aide de Murmur sur tous vos ordinateurs.",
    en: "Find your calls, your contacts and Murmur's help on all your computers.",
  },
  email: { fr: "Email", en: "Email" },
  motDePasse: { fr: "Mot de passe", en: "Password" },
  seConnecter: { fr: "Se connecter", en: "Sign in" },
  oubli: { fr: "Mot de passe oublié ?", en: "Forgot your password?" },
  creerCompte: { fr: "Créer un compte", en: "Create an account" },
  google: { fr: "Continuer avec Google", en: "Continue with Google" },
  demo: { fr: "Continuer sans compte (démonstration)", en: "Continue without an account (demonstration)" },
  horsLigne: {
    fr: "Aucun serveur n'est configuré : Kestrava fonctionne en mode démonstration, sans compte.",
    en: "No server is configured: Kestrava runs in demonstration mode, without an account.",
  },
  ou: { fr: "ou", en: "or" },
  retour: { fr: "Retour", en: "Back" },
  enCours: { fr: "Un instant…", en: "One moment…" },

  inscriptionTitre: { fr: "Créer un compte", en: "Create an account" },
  nom: { fr: "Prénom et nom", en: "Full name" },
  entreprise: { fr: "Entreprise", en: "Company" },
  inscrire: { fr: "Créer mon compte", en: "Create my account" },
  confirmationTitre: { fr: "Confirmez votre email", en: "Confirm your email" },
  confirmation: {
    fr: "Un email de confirmation a été envoyé à {0}. Ouvrez le lien qu'il contient sur cet ordinateur.",
    en: "A confirmation email was sent to {0}. Open its link on this computer.",
  },
  renvoyer: { fr: "Renvoyer l'email", en: "Send the email again" },
  renvoye: { fr: "Email renvoyé.", en: "Email sent again." },

  oubliTitre: { fr: "Mot de passe oublié", en: "Forgot password" },
  oubliAide: {
    fr: "Indiquez votre email : vous recevrez un lien pour choisir un nouveau mot de passe.",
    en: "Enter your email: you'll get a link to choose a new password.",
  },
  envoyerLien: { fr: "Envoyer le lien", en: "Send the link" },
  lienEnvoye: {
    fr: "Si un compte existe pour {0}, un lien vient d'être envoyé. Ouvrez-le sur cet ordinateur.",
    en: "If an account exists for {0}, a link was just sent. Open it on this computer.",
  },
  nouveauTitre: { fr: "Nouveau mot de passe", en: "New password" },
  nouveau: { fr: "Nouveau mot de passe", en: "New password" },
  confirmer: { fr: "Confirmez le mot de passe", en: "Confirm the password" },
  enregistrer: { fr: "Enregistrer", en: "Save" },
  differents: { fr: "Les deux mots de passe ne correspondent pas.", en: "The two passwords don't match." },
  motDePasseChange: { fr: "Mot de passe changé.", en: "Password changed." },

  codeTitre: { fr: "Double authentification", en: "Two-factor authentication" },
  codeAide: {
    fr: "Tapez le code à 6 chiffres affiché par votre app d'authentification.",
    en: "Enter the 6-digit code shown by your authenticator app.",
  },
  code: { fr: "Code", en: "Code" },
  verifier: { fr: "Vérifier", en: "Verify" },
  annuler: { fr: "Annuler", en: "Cancel" },

  navigateurTitre: { fr: "Connexion dans le navigateur", en: "Signing in in the browser" },
  navigateur: {
    fr: "Terminez la connexion dans la fenêtre de votre navigateur : Kestrava s'ouvrira ensuite tout seul.",
    en: "Finish signing in in your browser window: Kestrava will then open by itself.",
  },

  connecteComme: { fr: "Connecté : {0}", en: "Signed in: {0}" },
  deconnexion: { fr: "Se déconnecter", en: "Sign out" },
  modeDemo: { fr: "Mode démonstration", en: "Demonstration mode" },
};

/** The text with {0}, {1}… replaced by the values. */
export const remplir = (texte: string, ...v: string[]) => texte.replace(/\{(\d)\}/g, (_, i: string) => v[Number(i)] ?? "");

/** A text's French, the form messages are kept in so a language change applies to them. */
export const fr = (cle: keyof typeof TEXTES) => TEXTES[cle].fr;

const PAR_FRANCAIS = new Map(Object.values(TEXTES).map((x) => [x.fr, x]));

/** A message kept in French, in the current language: these screens' texts, then the backend's. */
export function afficher(texteFr: string): string {
  const ecran = PAR_FRANCAIS.get(texteFr);
  if (ecran) return ecran[langue.value];
  return traduire(texteFr);
}
