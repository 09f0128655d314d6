// The backend stand-in's public types: what the tests set, read and inject.
import type { MagasinSynchro } from "../synchro.ts";

export type GenreFaute =
  | "401" // the token is refused once (gateway answer)
  | "aal" // a second factor is required
  | "occupe" // 429 or 529 with an optional retry-after
  | "statut" // any status and body
  | "arret" // the connection is dropped before any answer
  | "attente" // the answer comes after delaiMs
  | "lent" // streams: the first text comes after delaiMs
  | "silence" // streams: stalls after the first text (delaiMs, or until the server stops)
  | "coupure" // streams: cut before the end
  | "erreur_flux" // streams: an error event in the middle
  | "prose" // claude: prose around the JSON object
  | "max_tokens"
  | "refus"
  | "perte_reponse"; // procedures: the work is done, the answer is lost (connection dropped)

export interface Faute {
  /** "claude", "murmur", "support/chat", "agenda/etat", "rpc/synchroniser", "auth/token", "rest/retours_aides", "*" */
  route: string;
  genre: GenreFaute;
  statut?: number;
  retryAfter?: string;
  corps?: unknown;
  delaiMs?: number;
  /** How many requests it applies to (1 by default). */
  fois?: number;
}

export interface RequeteVue {
  methode: string;
  chemin: string;
  query: Record<string, string>;
  entetes: Record<string, string | string[] | undefined>;
  corps: unknown;
}

export interface Facteur {
  id: string;
  secret: string;
  statut: "verified" | "unverified";
  nom: string;
}

export interface UtilisateurStandin {
  id: string;
  email: string;
  motDePasse: string;
  confirme: boolean;
  fournisseur: string;
  metadonnees: Record<string, unknown>;
  facteurs: Facteur[];
  organisationId: string | null;
  roleOrg: string | null;
  creeLe: string;
}

export interface SessionStandin {
  id: string;
  userId: string;
  aal: "aal1" | "aal2";
  actif: boolean;
}

/** A sign-up, recovery or provider sign-in waiting for its code exchange. */
export interface Flot {
  userId: string;
  defi: string;
  type: "signup" | "recovery" | "oauth";
  utilise: boolean;
}

export interface ConnexionAgenda {
  id: string;
  fournisseur: string;
  email: string;
  connecteLe: string | null;
  offreId: string | null;
}

export interface PieceRecue {
  nom: string;
  type: string;
  taille: number;
  ticket: string | null;
  compte: string;
}

export interface OptionsBackend {
  /** Seconds an access token lives (expires_in). */
  dureeJeton?: number;
  /** Sign-up opens a session at once instead of asking for an e-mail confirmation. */
  confirmationAuto?: boolean;
  /** Pause between two streamed pieces, ms. */
  pasFluxMs?: number;
  /** Address returned by "transcription-jeton". */
  urlTranscription?: string;
  /** Seconds a transcription key stays valid for opening a connection. */
  dureeCleTranscription?: number;
  agendaFournisseurs?: string[];
}

export type NouvelUtilisateur = {
  email: string;
  motDePasse: string;
  confirme?: boolean;
  totp?: boolean;
  organisationId?: string | null;
  roleOrg?: string | null;
};

export interface StandinBackend {
  url: string;
  cleAnonyme: string;
  requetes: RequeteVue[];
  /** E-mails "sent": address → links, newest last. */
  courriels: Map<string, string[]>;
  utilisateurs: Map<string, UtilisateurStandin>;
  synchro: MagasinSynchro;
  retoursAides: Map<string, Record<string, unknown>>;
  agenda: {
    connexions: Map<string, ConnexionAgenda[]>;
    evenements: Record<string, unknown>[];
    erreurs: Record<string, unknown>[];
  };
  transcription: Map<string, { secondes: number; fin: boolean; compte: string }>;
  /** Keys issued by "transcription-jeton": key → session and expiry (ms since the epoch). */
  clesTranscription: Map<string, { sessionId: string; expireLe: number }>;
  /** What the speech-to-text stand-in asks of a key it receives. */
  verifierCleTranscription(cle: string): EtatCle;
  /** Model answers by task (raw text, streamed as is). */
  reponsesClaude: Map<string, string>;
  /** Assistant turns: content blocks and stop reason. */
  reponseMurmur: { blocs: Record<string, unknown>[]; stop: string };
  reponseAide: string;
  /** Ticket attachments received. */
  pieces: PieceRecue[];
  options: Required<OptionsBackend>;
  fautes: Faute[];
  ajouterFaute(f: Faute): void;
  creerUtilisateur(u: NouvelUtilisateur): UtilisateurStandin & { secretTotp?: string };
  /** Makes every access token issued so far invalid (as if they had expired). */
  expirerJetons(): void;
  dernierLien(email: string): string | undefined;
  /** Requests whose path starts with the given text. */
  vues(prefixe: string): RequeteVue[];
  arreter(): Promise<void>;
}

export type EtatCle = "valide" | "expiree" | "inconnue";
