// What a live call is made of, and what it needs from outside: its states, the draft of a call,
// the services injected into it, and the items it keeps (help, detections, moments, notes).
import type { Etat } from "../etat/types";
import type { Langue } from "../i18n";
import type { NomOperation, Operations } from "../moteur/operations";
import type { MesureParole, SegmentTranscript, TranscriptLive } from "../transcription";
import { ErreurTranscription } from "../transcription/textes";
import type { Horloge } from "../transcription/horloge";
import type { FileUsage } from "./usage";
import type { MarqueurLocal } from "./reparation";

export type EtatAppel = "inactif" | "connexion" | "enCours" | "pause" | "termine";
export type EtatConnexion = "inactif" | "connexion" | "ouvert" | "reconnexion" | "coupee" | "differe" | "demo" | "demo_fini";
export type Tache = "objection" | "questions" | "recap" | "libre";

/** What the new-call screen gives. */
export interface Brouillon {
  contactId?: string | null;
  type?: string;
  objectif?: string;
  methode?: string;
  langue?: string;
  /** "micro" for a microphone-only source. */
  source?: string;
  brief?: unknown;
  titre?: string;
  objectifsAjoutes?: unknown;
  questionsAjoutees?: unknown;
  participants?: unknown;
  prospection?: unknown;
  /** Live help for this call; the settings decide when absent. */
  aideLive?: boolean;
}

export interface PaquetAudio {
  canal: number;
  niveau: number;
  pcm: ArrayBuffer;
}

export interface Capture {
  arreter(): Promise<void>;
}

export interface EcouteursAudio {
  paquet(p: PaquetAudio): void;
  erreur(message: string): void;
}

/** The transcription side of one call, opened and ready for the capture's packets. */
export interface TranscriptionAppel {
  paquet(p: PaquetAudio): void;
  finir(): Promise<void>;
}

export interface OuvertureTranscription {
  appelId: string;
  sources: number;
  langue: string;
  transcript: TranscriptLive;
  mesure: MesureParole;
  enPause: () => boolean;
  surEtat: (etat: "reconnexion" | "ouvert" | "coupee" | "ferme", message?: ErreurTranscription) => void;
}

/** The deferred store of a call made without live help. */
export interface DiffereAppel {
  ouvrir(appelId: string, canaux: number, langue: string, annule: () => boolean): Promise<unknown | null>;
  pause(pause: boolean): Promise<void>;
  /** Closes the store; the bytes written. */
  fermer(): Promise<number>;
  /** Transcribes what was recorded so far and returns the whole deferred transcript. */
  rattraper(): Promise<SegmentTranscript[]>;
  /** What the catch-ups transcribed so far (the rest is transcribed before the analysis). */
  transcrit(): SegmentTranscript[];
  octetsTranscrits(): number;
}

/** What the recording engine does at each step of the call; nothing by default. */
export interface CrochetsEnregistrement {
  demarrer(appelId: string): void | Promise<void>;
  pause(): void | Promise<void>;
  reprendre(): void | Promise<void>;
  arreter(): void | Promise<void>;
}

export const enregistrementInactif: CrochetsEnregistrement = {
  demarrer() {},
  pause() {},
  reprendre() {},
  arreter() {},
};

export interface ResultatAide {
  resultat: Record<string, unknown>;
  modele: string;
  demo: boolean;
}

export interface CarteAppel {
  id: string;
  type: string;
  titre: string;
  texte?: string;
  actions?: { type: string; libelle: string }[];
}

type Op = <N extends NomOperation>(op: N, ...args: Operations[N]["arguments"]) => Promise<Operations[N]["resultat"]>;

export interface DependancesCycle {
  horloge: Horloge;
  /** `n` characters from "abcdefghijklmnopqrstuvwxyz0123456789". */
  suffixe: (n: number) => string;
  langue: () => Langue;
  etat: () => Etat;
  ajouter: (col: "appels" | "interactions", rec: Record<string, unknown>) => unknown;
  maj: (col: "appels" | "contacts", id: string, patch: Record<string, unknown>) => unknown;
  catalogue: () => Record<string, unknown> | null;
  moteur: Op;
  audio: (canaux: number, e: EcouteursAudio) => Promise<Capture>;
  transcription: (o: OuvertureTranscription) => Promise<TranscriptionAppel>;
  differe?: () => DiffereAppel;
  generer: (
    tache: string,
    payload: unknown,
    o: { appelId?: string; partiel?: (p: Record<string, unknown>) => void; signal?: AbortSignal },
  ) => Promise<ResultatAide>;
  marqueur: MarqueurLocal;
  enregistrement?: CrochetsEnregistrement;
  usage?: FileUsage;
  cartes?: { poser(c: CarteAppel): void; retirer(id: string): void };
  enLigne?: () => boolean;
  compteId?: () => string | null;
  /** The account's live settings, when the account data carries them. */
  reglagesLive?: () => Record<string, unknown> | null;
  /** The nearest calendar meeting with the contact starting from 1 h before to 15 min after now. */
  rendezVous?: (contactId: string | null, maintenant: number) => { debut: number; fin?: number } | null;
  /** The Engine's metrics of a transcript and its duration in seconds. */
  metriques?: (segments: SegmentTranscript[], dureeSec: number) => Promise<unknown>;
  /** Shows the prompter when a call starts. */
  montrerSouffleur?: () => void;
  /** Multiplies the demonstration's waits (1: real time, 0.1 ten times faster). */
  vitesseDemo?: () => number;
}

export interface Aide {
  id: string;
  tache: Tache;
  tMs: number;
  demande?: string;
  statut: "enCours" | "ok" | "erreur";
  resultat?: Record<string, unknown>;
  partiel?: Record<string, unknown>;
  erreur?: string;
  auto?: boolean;
  modele?: string;
  latenceMs?: number;
  utile?: boolean;
}

export interface Detection {
  categorie: string;
  extrait: string;
  tMs: number;
  [cle: string]: unknown;
}

export interface Moment {
  id: string;
  tMs: number;
  note?: string;
}

export interface Note {
  id: string;
  tMs: number;
  texte: string;
}

/** A contact field heard in the other party's words, offered to the salesperson. */
export interface Proposition {
  id: string;
  champ: "budget" | "decideur" | "echeance";
  valeur: string;
  extrait: string;
  tMs: number;
}

export interface Recap {
  points: string[];
  enCours: boolean;
  erreur: string | null;
  metriques: Record<string, unknown> | null;
  objections: Detection[];
}

export const TACHES: Tache[] = ["objection", "questions", "recap", "libre"];
export const TACHES_REUNION: Tache[] = ["recap", "libre"];
export const CARTE_OBJECTION_MS = 45000;
export const DOUBLON_DETECTION_MS = 10000;
export const JOINDRE_MS = 2000;
export const PREFIXE_CARTE_OUBLI = "kv.appelOublie.";

export function texte(v: unknown): string {
  return typeof v === "string" ? v : "";
}

export function objet(v: unknown): Record<string, unknown> {
  return v && typeof v === "object" && !Array.isArray(v) ? (v as Record<string, unknown>) : {};
}

/** The message of a failure in the interface language, else the fallback. */
export function message(e: unknown, repli: string): string {
  if (e instanceof ErreurTranscription) return e.texte;
  if (e instanceof Error && e.message) return e.message;
  return repli;
}

export function code(e: unknown): string | null {
  const c = (e as { code?: unknown } | null)?.code;
  return typeof c === "string" && c ? c : null;
}

export function points(r: unknown): string[] {
  const o = objet(r);
  const liste = o.points ?? o.recap ?? o.resume;
  if (Array.isArray(liste)) return liste.map((x) => (typeof x === "string" ? x : texte(objet(x).texte))).filter(Boolean);
  return typeof liste === "string" && liste ? [liste] : [];
}
