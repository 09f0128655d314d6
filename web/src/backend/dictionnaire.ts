// French-to-English dictionary of the messages shown from the backend client: the client's own
// messages and the backend's message catalogue. Exact texts first, then patterns with a captured
// part; a text found in neither is shown as it is.
import { langue, type Langue } from "../i18n";
import { M } from "./messages";

const EN_CLIENT: Record<keyof typeof M, string> = {
  reseau: "No connection. Check your internet access.",
  delai: "The server is taking too long to respond. Try again in a moment.",
  sessionAbsente: "Sign in to continue.",
  sessionExpiree: "Your session has expired. Sign in again.",
  deconnecteAppel: "You are signed out: sign in again to get Murmur's help during this call.",
  basculeEspace: "The space changed.",
  generique: "Something went wrong. Try again in a moment.",
  horsLigne: "Demonstration mode: no server is configured, accounts are unavailable.",
  compteIntrouvable: "Account not found. Contact Kestrava.",
  requeteRefusee: "The request was declined. Try again.",
  requeteTropLongue: "This request is too long. Shorten the text or the call excerpt.",
  modeleSansTarif: "This model isn't available. Let Kestrava know.",
  cleServeurAbsente: "Murmur isn't available yet. Try again later.",
  cleServeurRefusee: "Murmur is unavailable right now. We've been notified.",
  modeleIndisponible: "This model isn't available right now. Try again in a moment.",
  apiIndisponible: "Murmur isn't responding. Try again in a moment.",
  tresDemande: "Murmur is in high demand. Retrying in a few seconds.",
  requeteInvalide: "The request was declined. Try again, and let Kestrava know if it keeps happening.",
  baseLente: "The server took too long to respond. Trying again.",
  murmurLent: "Murmur is taking too long to respond. Try again.",
  murmurHorsLigne: "No connection. Murmur needs the internet.",
  fluxCoupe: "The answer was cut off. Try again.",
  reponseIncomplete: "Incomplete answer. Try again.",
  refus: "Murmur can't answer this request. Rephrase it and try again.",
  reponseIllisible: "Unreadable answer. Send the request again.",
  murmurRefus: "Murmur can't answer this request.",
  murmurIncomplet: "Incomplete answer. Try a shorter question.",
  murmurSansSession: "Sign in to use Murmur.",
  aideLente: "Help is taking too long to respond. Try again, or open a ticket.",
  aideMuette: "Help isn't responding right now. Try again, or open a ticket.",
  identifiants: "Wrong email or password.",
  emailNonConfirme: "Confirm your email first: open the link we sent you.",
  compteExiste: "An account already exists with this email. Sign in.",
  motDePasseFaible: "Password too weak: at least 8 characters.",
  emailInvalide: "Invalid email address.",
  tropDEmails: "Too many emails sent. Try again in a few minutes.",
  inscriptionsFermees: "Sign-ups are closed for now.",
  lienExpire: "This link has expired or was already used. Request a new one.",
  emailConfirme: "Email confirmed. Sign in.",
  memeMotDePasse: "Choose a password different from your old one.",
  aucunCompte: "No account with this email.",
  codeIncorrect: "Wrong code. Check the time on your PC and phone, then enter the code shown now.",
  codeExpire: "This code expired. Enter the code shown now.",
  connexionChangee: "Your connection changed during verification. Enter the code again.",
  facteurAbsent: "Two-factor authentication is no longer on for this account. Sign in again.",
  facteurFerme: "Two-factor authentication isn't available on the server yet. Try again later.",
  tropDeFacteurs: "Too many verification methods on this account. Contact Kestrava.",
  codeDAbord: "Enter your two-factor code first.",
  connexionEchouee: "Sign-in failed. Try again in a moment.",
  sixChiffres: "Enter the 6 digits shown by your authenticator app.",
  lienInvalide: "This link isn't valid. Request a new one.",
  lienInattendu: "This sign-in link wasn't requested from Kestrava. Sign in from the application.",
  coffre:
    "You are signed in, but the credential store didn't keep your session: you'll need to sign in again at the next launch.",
};

/** The backend's own messages (functions and procedures answer in French). */
const CATALOGUE: Record<string, string> = {
  "Session introuvable.": "Session not found.",
  "Session de transcription introuvable.": "Transcription session not found.",
  "Compte introuvable.": "Account not found.",
  "Organisation introuvable.": "Organization not found.",
  "Accès refusé.": "Access denied.",
  "Réservé aux gestionnaires de l'équipe.": "Reserved for the team's managers.",
  "La suppression est réservée aux gestionnaires de l'équipe.": "Deleting is reserved for the team's managers.",
  "Demande invalide.": "Invalid request.",
  "Tâche inconnue.": "Unknown task.",
  "Paramètres invalides.": "Invalid parameters.",
  "Langue invalide.": "Invalid language.",
  "Texte trop long.": "Text too long.",
  "Fichier trop volumineux.": "File too large.",
  "Type de fichier non pris en charge.": "File type not supported.",
  "Ticket introuvable.": "Ticket not found.",
  "Objectif introuvable.": "Goal not found.",
  "Proposition introuvable.": "Proposal not found.",
  "Cette proposition a déjà été traitée.": "This proposal was already handled.",
  "Quota de transcription atteint pour ce mois.": "Transcription quota reached for this month.",
  "Votre abonnement a expiré. Renouvelez-le pour continuer.": "Your subscription has expired. Renew it to continue.",
  "Votre essai est terminé. Choisissez une formule pour continuer.": "Your trial is over. Choose a plan to continue.",
  "Agenda indisponible pour le moment.": "Calendar unavailable right now.",
  "Méthode non autorisée.": "Method not allowed.",
  "Fonction introuvable.": "Function not found.",
  "Service momentanément surchargé.": "Service temporarily overloaded.",
  "Requête trop longue.": "Request too long.",
};

/** Patterns of the catalogue: `$1`, `$2` in the English text take the captured parts. */
const MOTIFS: [RegExp, string][] = [
  [/^Trop de demandes : réessayez dans (\d+) s\.$/, "Too many requests: try again in $1 s."],
  [/^Trop de demandes : réessayez dans (\d+) min\.$/, "Too many requests: try again in $1 min."],
  [
    /^Quota atteint : (\d+) minutes de transcription ce mois-ci\.$/,
    "Quota reached: $1 minutes of transcription this month.",
  ],
  [/^Limite de (\d+) appels par jour atteinte\.$/, "Limit of $1 calls a day reached."],
  [/^Champ manquant : (.+)\.$/, "Missing field: $1."],
  [/^Champ invalide : (.+)\.$/, "Invalid field: $1."],
  [/^Collection inconnue : (.+)\.$/, "Unknown collection: $1."],
  [/^Agenda (.+) indisponible\.$/, "Calendar $1 unavailable."],
  [/^(.+) : accès réservé aux administrateurs\.$/, "$1: access reserved for administrators."],
];

const EXACTS: Record<string, string> = { ...CATALOGUE };
for (const [cle, fr] of Object.entries(M)) EXACTS[fr] = EN_CLIENT[cle as keyof typeof M];

/** The message in the interface language (French messages are returned unchanged in French). */
export function traduire(texte: string, l: Langue = langue.value): string {
  if (l !== "en" || !texte) return texte;
  const exact = EXACTS[texte];
  if (exact !== undefined) return exact;
  for (const [motif, en] of MOTIFS) {
    const m = motif.exec(texte);
    if (m) return en.replace(/\$(\d)/g, (_, i: string) => m[Number(i)] ?? "");
  }
  return texte;
}
