// What the main window and the call's lifecycle agree on with the prompter:
// - `EntreeSouffleur`: the plain inputs the prompter state is built from (filled by the lifecycle);
// - `EtatSouffleur`: the state sent to the prompter window as "souffleur:etat";
// - `ActionsSouffleur`: what the main window does for each "souffleur:action" of the prompter.
import type { Appel, Contact, Interaction } from "../etat/types";

export type EtatAppel = "inactif" | "connexion" | "enCours" | "pause" | "termine";
export type EtatConnexion = "inactif" | "connexion" | "ouvert" | "reconnexion" | "coupee" | "differe" | "demo" | "demo_fini";
export type TacheAide = "objection" | "questions" | "recap" | "libre";
export type ModeAide = "guide" | "discret";

export interface SegmentEntree {
  locuteur: string;
  texte: string;
  debutMs: number;
  finMs: number;
  interlocuteur?: number;
}

/** A help item as the lifecycle keeps it (newest first). */
export interface AideEntree {
  id: string;
  tache: string;
  tMs: number;
  demande?: string;
  statut: "enCours" | "ok" | "erreur";
  resultat?: unknown;
  partiel?: unknown;
  erreur?: string;
  auto?: boolean;
  modele?: string;
  latenceMs?: number;
  utile?: boolean;
}

export interface DetectionEntree {
  tMs: number;
  categorie: string;
  extrait?: string;
}

export interface EtapeEntree {
  id: string;
  nom: string;
  /** The step's objective, questions and transition sentence (from the process or the brief). */
  objectif?: string;
  questions?: string[];
  transition?: string;
}

/** The call flow of a sales process, as the live coaching keeps it. */
export interface DerouleEntree {
  etapes: EtapeEntree[];
  cochees: string[];
  /** The current step's id (chosen, in progress, first unticked, else last). */
  courante: string | null;
  /** The label of the current step's phase. */
  phase: string;
  /** The follow-up's reminder of what is missing. */
  rappel: string;
  /** Asked and dismissed step questions, keys "etapeId#index". */
  questionsCochees: string[];
  questionsIgnorees?: string[];
  /** The proposed next question, for its step. */
  questionProposee: { etapeId: string; texte: string } | null;
  /** Call time (ms) of the last change of current step, or null. */
  changementMs: number | null;
  /** A dated next step is known (heard, noted, or from a recap). */
  prochaineEtapeDatee: boolean;
  /** The slot proposal "On se cale un point … ?" of the coaching, in the interface language. */
  creneau: string;
}

export interface NoticeEntree {
  genre: string;
  cle: string;
  texte: string;
}

export interface PropositionEntree {
  id: string;
  champ: string;
  valeur: string;
  extrait: string;
  item?: string;
  nomItem?: string;
}

export interface GroupeMurmurEntree {
  id: string;
  tMs: number;
  question: string;
  elements: { id: string; genre: string; texte: string; statut: string; enCours?: boolean }[];
}

export interface OubliEntree {
  motif: "silence" | "plafond";
  titre: string;
  detail: string;
  compteARebours: string;
}

/** The prompter's display settings (raw from the settings; missing members take defaults). */
export interface StyleSouffleur {
  theme: "auto" | "clair" | "sombre";
  tailleTexte: "petit" | "moyen" | "grand";
  /** Scale of the whole window, 0.8 to 1.5. */
  echelle: number;
  /** Opacity in %, 60 to 100. */
  opacite: number;
  uneLigne: boolean;
  masquerPartage: boolean;
  discret: boolean;
}

export interface FinEntree {
  appelId: string;
  /** Call length in seconds. */
  secondes: number;
  /** The Engine's metrics of the call, or null. */
  metriques: { dureeSec: number; partVous: number; questionsVous: number } | null;
  recap: unknown;
  enCours: boolean;
  erreur: string | null;
  /** The next step noted (with its date), else the recap's. */
  prochaineEtape: string | null;
  score: number | null;
  objections: DetectionEntree[];
}

/** Everything the prompter state is built from. Plain data: the builder is a pure function of it. */
export interface EntreeSouffleur {
  langue: "fr" | "en";
  etat: EtatAppel;
  transcription: EtatConnexion;
  /** Elapsed call seconds. */
  chrono: number;
  /** Call time now, in ms. */
  tMs: number;
  niveaux: { vous: number; prospect: number };
  /** The live call (its objective and brief), or null before a call. */
  appel: {
    id: string;
    objectif?: string;
    brief?: { objectifMesurable?: string; pointsCles?: string[] } | null;
  } | null;
  /** Marked moments and notes of the call, in time order. */
  momentsMarques: { id: string; tMs: number }[];
  notes: { id: string; tMs: number; texte: string }[];
  contact: Contact | null;
  /** The store's calls and interactions, for the contact card. */
  appels: Appel[];
  interactions: Interaction[];
  /** Pipeline stages (id, label) and objection categories (id, label) of the catalogue. */
  etapesPipeline: { id: string; label: string }[];
  categories: { id: string; label: string }[];
  /** Items of the qualification grid in force (id, name), or null without grid. */
  grille: { id: string; nom: string }[] | null;
  /** Final segments of the live transcript, in time order. */
  transcript: SegmentEntree[];
  aides: AideEntree[];
  /** The current objection card (Part of the help requests), or null. */
  carte: DetectionEntree | null;
  deroule: DerouleEntree | null;
  modeAide: ModeAide;
  notices: NoticeEntree[];
  bulle: NoticeEntree | null;
  propositions: PropositionEntree[];
  erreur: string | null;
  simule: boolean;
  enregistre: boolean;
  enregistrementAbsent: string | null;
  fin: FinEntree | null;
  style: Partial<StyleSouffleur>;
  /** The help shortcuts use Ctrl+Alt+digit. */
  toucheAlt: boolean;
  /** Signed in (feedback on help can be sent). */
  connecte: boolean;
  flottant: boolean;
  groupes: GroupeMurmurEntree[];
  murmurEnCours: boolean;
  oubli: OubliEntree | null;
  reunion: boolean;
  differe: boolean;
  rattrapage: boolean;
  partVous: number | null;
  /** The prompter would appear in the screen being shared. */
  visibleDansPartage: boolean;
}

export interface PersonneCitee {
  qui: string;
  texte: string;
}

export interface AideSouffleur extends AideEntree {
  citation?: PersonneCitee;
  pour?: string[];
}

export interface GuideSouffleur {
  etapeId: string;
  etapeNom: string;
  numero: number;
  total: number;
  genre: "transition" | "fin" | "question" | "objectif" | "etape";
  texte: string;
}

export interface NotificationSouffleur {
  id: string;
  texte: string;
  ia: boolean;
}

/** The prompter state: payload of "souffleur:etat". */
export interface EtatSouffleur {
  etat: EtatAppel;
  chrono: number;
  niveaux: { vous: number; prospect: number };
  prenom: string;
  objectif: string;
  objectifMesurable: string;
  pointsBrief: string[];
  etape: { nom: string; phase: string; couvertes: string; rappel: string } | null;
  coaching: string;
  detection: { tMs: number; categorie: string; libelle: string } | null;
  attente: PersonneCitee | null;
  aides: AideSouffleur[];
  propositions: { id: string; libelle: string; valeur: string; extrait: string }[];
  fiche: {
    contactId: string;
    nom: string;
    poste: string;
    societe: string;
    etape: string;
    dernierAppelId: string | null;
    dernierAppelDate: string | null;
    dernierScore: number | null;
    ditLaDerniereFois: string;
    budget: string;
    decideur: string;
    echeance: string;
  } | null;
  notes: number;
  moment: { id: string; tMs: number } | null;
  transcription: EtatConnexion;
  erreur: string | null;
  simule: boolean;
  enregistrement: boolean;
  enregistre: boolean;
  enregistrementAbsent: string | null;
  fin: {
    appelId: string;
    sousTitre: string;
    metriques: string | null;
    recap: unknown;
    enCours: boolean;
    erreur: string | null;
    prochaineEtape: string | null;
    score: number | null;
    secondes: number;
    duree: string;
    objections: { libelle: string; extrait: string }[];
  } | null;
  style: StyleSouffleur;
  touches: [string, string, string];
  avis: boolean;
  flottant: boolean;
  murmur: true;
  groupes: (GroupeMurmurEntree & { enCours: boolean })[];
  murmurEnCours: boolean;
  oubli: OubliEntree | null;
  notifications: { bulle: NotificationSouffleur | null; rangees: NotificationSouffleur[] };
  modeAppel: { reunion: boolean; differe: boolean; rattrapage: boolean; partVous: number | null };
  visibleDansPartage: { conseil: string } | null;
  guide: GuideSouffleur | null;
  visite: null;
  prospection: null;
}

/**
 * What the main window does for the prompter's actions, once each is checked. The lifecycle
 * implements it; the actions owned by screens (`voirAnalyse`, `fermerFin`, `ouvrirApp`,
 * `ouvrirPage`, `masquer`, `preparer`) are forwarded by it to them.
 */
export interface ActionsSouffleur {
  demander(tache: TacheAide, texte: string): unknown;
  pause(): unknown;
  reprendre(): unknown;
  terminer(): unknown;
  marquerMoment(): unknown;
  ajouterNote(texte: string): unknown;
  ignorerDetection(): unknown;
  effacerErreur(): unknown;
  voter(aideId: string, utile: boolean): unknown;
  accepterQualification(id: string): unknown;
  ignorerQualification(id: string): unknown;
  murmur(texte: string): unknown;
  murmurDecider(elementId: string, valider: boolean): unknown;
  survolFin(actif: boolean): unknown;
  voirAnalyse(): unknown;
  fermerFin(): unknown;
  ouvrirApp(): unknown;
  ouvrirPage(): unknown;
  masquer(): unknown;
  preparer(): unknown;
  oubliContinuer(): unknown;
  oubliTerminer(): unknown;
  basculerGuidage(): unknown;
}
