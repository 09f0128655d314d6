// The live call: its states, the call record written at the start and kept up to date, pause and
// resume, the end (final transcript, record saved, quick recap), a cancel while starting, the
// forgotten-call guard and the repair of calls left running. Every outside service is injected.
import { computed, signal } from "@preact/signals";
import type { Appel, Etat } from "../etat/types";
import type { Langue } from "../i18n";
import type { NomOperation, Operations } from "../moteur/operations";
import { MesureParole, TranscriptLive, type SegmentTranscript } from "../transcription";
import type { Segment } from "../transcription/jetons";
import { ErreurTranscription } from "../transcription/textes";
import { repeter, type Horloge } from "../transcription/horloge";
import { Chrono } from "./chrono";
import { Bulles, notices, type Notice } from "./coaching";
import { jouer, lireScenario, personnaliser } from "./demo";
import { decider } from "./objection";
import { GardeOubli, reglagesOubli, textesAlerte, duree, type TextesAlerte, type Verdict } from "./oubli";
import { demarquer, marquer, reparations, type MarqueurLocal } from "./reparation";
import { remplir, TEXTES } from "./textes";
import type { FileUsage } from "./usage";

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

const TACHES: Tache[] = ["objection", "questions", "recap", "libre"];
const TACHES_REUNION: Tache[] = ["recap", "libre"];
const CARTE_OBJECTION_MS = 45000;
const DOUBLON_DETECTION_MS = 10000;
const JOINDRE_MS = 2000;
const PREFIXE_CARTE_OUBLI = "kv.appelOublie.";

function texte(v: unknown): string {
  return typeof v === "string" ? v : "";
}

function objet(v: unknown): Record<string, unknown> {
  return v && typeof v === "object" && !Array.isArray(v) ? (v as Record<string, unknown>) : {};
}

/** The message of a failure in the interface language, else the fallback. */
function message(e: unknown, repli: string): string {
  if (e instanceof ErreurTranscription) return e.texte;
  if (e instanceof Error && e.message) return e.message;
  return repli;
}

function code(e: unknown): string | null {
  const c = (e as { code?: unknown } | null)?.code;
  return typeof c === "string" && c ? c : null;
}

interface Ressources {
  capture: Capture | null;
  transcription: TranscriptionAppel | null;
  differe: DiffereAppel | null;
  demo: boolean;
}

export class CycleAppel {
  readonly etat = signal<EtatAppel>("inactif");
  readonly connexion = signal<EtatConnexion>("inactif");
  readonly secondes = signal(0);
  readonly appelId = signal<string | null>(null);
  readonly erreur = signal<string | null>(null);
  /** The failure's code of the last start (audio codes drive the pre-call check). */
  readonly codeErreur = signal<string | null>(null);
  readonly aides = signal<Aide[]>([]);
  readonly detections = signal<Detection[]>([]);
  readonly carteObjection = signal<Detection | null>(null);
  readonly moments = signal<Moment[]>([]);
  readonly notes = signal<Note[]>([]);
  readonly alerteOubli = signal<TextesAlerte | null>(null);
  readonly coaching = signal<{ bulle: Notice | null; rangees: Notice[] }>({ bulle: null, rangees: [] });
  readonly recap = signal<Recap | null>(null);
  readonly propositions = signal<Proposition[]>([]);
  /** A short message shown for a few seconds (automatic stop). */
  readonly annonce = signal<string | null>(null);
  readonly demo = signal(false);
  readonly transcript: TranscriptLive;
  readonly mesure: MesureParole;
  readonly actif = computed(() => ["connexion", "enCours", "pause"].includes(this.etat.value));

  private generation = 0;
  private finEnCours = false;
  private chrono = new Chrono();
  private ressources: Ressources = { capture: null, transcription: null, differe: null, demo: false };
  private arrets: (() => void)[] = [];
  private garde: GardeOubli;
  private bulles = new Bulles();
  private enCoursParTache = new Map<Tache, { id: string; ctrl: AbortController }>();
  private auto: { enAttente: Detection | null; traitees: Set<number>; lancees: number[] } = {
    enAttente: null,
    traitees: new Set(),
    lancees: [],
  };
  private infos = { sources: 2, reunion: false, differe: false, vente: false, langue: "fr", type: "decouverte", source: "" };
  private contexte: Record<string, unknown> | null = null;
  private suivi = { enCours: false, dernierMs: 0, mots: 0, tours: 0, rappel: "" };
  private conseil: { texte: string; tMs: number } | null = null;
  private prochaineEtapeTexte: string | null = null;
  private rdv: { debut: number; fin?: number } | null = null;
  private partAffichee = false;
  private dernierInterims = "";
  private propositionsEcartees = new Set<string>();
  private numeroProposition = 0;
  private rattrapages = 0;

  constructor(private readonly d: DependancesCycle) {
    this.garde = new GardeOubli(reglagesOubli(null));
    const actif = () => this.actif.value;
    this.transcript = new TranscriptLive({
      actif,
      horloge: d.horloge,
      declencheurs: {
        final: (s) => this.surFinal(s),
        objection: (s) => void this.detecterObjection(s),
        compterQuestions: (t) => (t.match(/\?/g) ?? []).length,
      },
    });
    this.mesure = new MesureParole({ sources: 2, enCours: () => this.etat.value === "enCours", horloge: d.horloge });
    this.transcript.interims.subscribe((i) => {
      const t = `${i.vous?.texte ?? ""}|${i.prospect?.texte ?? ""}`;
      if (t !== this.dernierInterims && t !== "|") this.garde.voix(this.tSec());
      this.dernierInterims = t;
    });
  }

  // ---- Clock and small helpers ----------------------------------------------------------------

  private maintenant(): number {
    return this.d.horloge.maintenant();
  }

  /** Call time in ms. */
  tMs(): number {
    return this.chrono.ms(this.maintenant());
  }

  private tSec(): number {
    return this.chrono.secondes(this.maintenant());
  }

  private vitesse(): number {
    const v = this.d.vitesseDemo?.() ?? 1;
    return v > 0 && v <= 1 ? v : 1;
  }

  private l(): Langue {
    return this.d.langue();
  }

  private id(prefixe: string): string {
    return `${prefixe}_${this.d.suffixe(12)}`;
  }

  private record(): Appel | null {
    const id = this.appelId.value;
    return id ? (this.d.etat().appels.find((a) => a.id === id) ?? null) : null;
  }

  private majAppel(patch: Record<string, unknown>): void {
    const id = this.appelId.value;
    if (id) this.d.maj("appels", id, patch);
  }

  private reglagesSouffleur(): Record<string, unknown> {
    return objet(this.d.etat().reglages.souffleur);
  }

  /** The prompter's help mode: "guide" unless set to "discret". */
  modeAide(): "guide" | "discret" {
    return this.reglagesSouffleur().modeAide === "discret" ? "discret" : "guide";
  }

  private detectionActive(): boolean {
    const live = this.d.reglagesLive?.() ?? null;
    const v = live && live.detection !== undefined ? live.detection : this.reglagesSouffleur().detection;
    return v !== "off";
  }

  private enLigne(): boolean {
    return this.d.enLigne ? this.d.enLigne() : true;
  }

  /** Connecting, live or paused. */
  appelEnCours(): boolean {
    return this.actif.value;
  }

  // ---- Start-up repair ------------------------------------------------------------------------

  /** Closes the calls this computer left running; nothing while a call runs here. */
  reparer(): void {
    const { changements, oublier } = reparations(
      {
        appels: this.d.etat().appels,
        appelCourant: this.actif.value ? this.appelId.value : null,
        compteId: this.d.compteId?.() ?? null,
        maintenant: this.maintenant(),
        marques: this.d.marqueur.lire(),
      },
      TEXTES.interrompuAvantPhrase[this.l()],
    );
    for (const c of changements) this.d.maj("appels", c.id, c.patch);
    for (const id of oublier) demarquer(this.d.marqueur, id);
  }

  // ---- Start ----------------------------------------------------------------------------------

  private typeAppel(id: string | undefined): Record<string, unknown> {
    const types = (objet(this.d.catalogue()).TYPES_APPEL as unknown[] | undefined) ?? [];
    const trouve = types.map(objet).find((t) => t.id === id);
    return trouve ?? { id: "decouverte", famille: "vente", objectif: "" };
  }

  private reinitialiserListes(): void {
    this.aides.value = [];
    this.detections.value = [];
    this.carteObjection.value = null;
    this.moments.value = [];
    this.notes.value = [];
    this.recap.value = null;
    this.propositions.value = [];
    this.propositionsEcartees.clear();
    this.numeroProposition = 0;
    this.erreur.value = null;
    this.codeErreur.value = null;
    this.annonce.value = null;
    this.alerteOubli.value = null;
    this.coaching.value = { bulle: null, rangees: [] };
    this.auto = { enAttente: null, traitees: new Set(), lancees: [] };
    this.suivi = { enCours: false, dernierMs: 0, mots: 0, tours: 0, rappel: "" };
    this.conseil = null;
    this.prochaineEtapeTexte = null;
    this.partAffichee = false;
    this.contexte = null;
    this.bulles.reinitialiser();
    this.transcript.reinitialiser();
    this.mesure.reinitialiser();
    this.chrono.reinitialiser();
    this.secondes.value = 0;
  }

  /** Starts a call; false with the reason in `erreur` (and `codeErreur`) when it could not start. */
  async demarrer(brouillon: Brouillon, demo = false): Promise<boolean> {
    if (this.actif.value || this.finEnCours) {
      this.erreur.value = TEXTES.dejaEnCours[this.l()];
      return false;
    }
    this.reparer();
    this.reinitialiserListes();
    const gen = ++this.generation;
    this.etat.value = "connexion";

    const reglages = this.d.etat().reglages;
    const typeInfo = this.typeAppel(brouillon.type);
    const type = texte(typeInfo.id) || "decouverte";
    const libre = type === (texte(objet(this.d.catalogue()).TYPE_APPEL_LIBRE) || "libre");
    const reunion = typeInfo.famille === "reunion";
    const aideLive =
      brouillon.aideLive ?? (reunion ? reglages.aidesTempsReelReunion === true : reglages.aidesTempsReelVente !== false);
    const differe = !aideLive && !demo && !!this.d.differe;
    const telephone = type === "telephone";
    const microSeul = brouillon.source === "micro";
    const source = demo ? "demo" : telephone ? "telephone" : microSeul ? "micro" : "micro+mac";
    const langue = texte(brouillon.langue) || texte(reglages.langue) || "fr";
    const sources = telephone || microSeul ? 1 : 2;
    this.infos = { sources, reunion, differe, vente: !reunion, langue, type, source };
    this.demo.value = demo;

    const id = this.id("ap");
    this.appelId.value = id;
    const rec: Record<string, unknown> = {
      id,
      contactId: brouillon.contactId ?? null,
      type,
      objectif: texte(brouillon.objectif).trim() || texte(typeInfo.objectif),
      methode: libre ? "aucune" : brouillon.methode || texte(reglages.methode) || "aucune",
      langue,
      source,
      debut: new Date(this.maintenant()).toISOString(),
      duree: 0,
      statut: "en_cours",
      brief: brouillon.brief ?? null,
      transcript: [],
      aides: [],
      detections: [],
      moteurTranscription: demo ? "demo" : "soniox",
    };
    for (const k of ["titre", "objectifsAjoutes", "questionsAjoutees", "participants", "prospection"] as const)
      if (brouillon[k] !== undefined) rec[k] = brouillon[k];
    if (differe) rec.differe = true;
    const compte = this.d.compteId?.() ?? null;
    if (compte) rec.compteId = compte;
    if (this.d.etat().questionsFavorites.length) rec.questionsCochees = [];
    this.rdv = this.d.rendezVous?.(brouillon.contactId ?? null, this.maintenant()) ?? null;
    if (this.rdv) rec.ponctualite = { rdvDebut: new Date(this.rdv.debut).toISOString(), prospectAbsent: false };
    this.d.ajouter("appels", rec);
    marquer(this.d.marqueur, id);

    this.ressources = { capture: null, transcription: null, differe: null, demo };
    const annule = () => gen !== this.generation;
    try {
      if (demo) this.connexion.value = "demo";
      else {
        this.connexion.value = "connexion";
        if (differe) {
          const store = this.d.differe!();
          const ouvert = await store.ouvrir(id, sources, langue, annule);
          if (annule() || ouvert === null) return false;
          this.ressources.differe = store;
          this.connexion.value = "differe";
          await this.capturer(gen, sources, (p) => this.mesure.paquet(p.canal, p.niveau));
        } else {
          const tr = await this.d.transcription({
            appelId: id,
            sources,
            langue,
            transcript: this.transcript,
            mesure: this.mesure,
            enPause: () => this.etat.value === "pause",
            surEtat: (e, m) => {
              if (annule() || e === "ferme") return;
              this.connexion.value = e;
              if (e === "coupee") this.erreur.value = m?.texte ?? TEXTES.transcriptionArretee[this.l()];
            },
          });
          if (annule()) {
            await tr.finir().catch(() => {});
            return false;
          }
          this.ressources.transcription = tr;
          this.connexion.value = "ouvert";
          await this.capturer(gen, sources, (p) => tr.paquet(p));
        }
        if (annule()) return false;
        await this.d.enregistrement?.demarrer(id);
      }
    } catch (e) {
      if (annule()) return false;
      await this.toutArreter();
      const m = message(e, TEXTES.echecDemarrage[this.l()]);
      this.majAppel({ statut: "erreur", erreur: m });
      demarquer(this.d.marqueur, id);
      this.etat.value = "inactif";
      this.connexion.value = "inactif";
      this.erreur.value = m;
      this.codeErreur.value = code(e);
      return false;
    }
    if (annule()) return false;

    try {
      this.contexte = objet(
        await this.d.moteur("contexteAppel", {
          contactId: brouillon.contactId ?? null,
          type,
          objectif: rec.objectif,
          methode: rec.methode,
          langue,
          exclureAppelId: id,
          brief: rec.brief,
          prospection: brouillon.prospection ?? null,
        }),
      );
    } catch {
      this.contexte = null;
    }
    if (annule()) return false;
    this.chrono.demarrer(this.maintenant());
    this.etat.value = "enCours";
    this.demarrerMinuteries(gen);
    if (!demo) {
      this.garde = new GardeOubli(reglagesOubli(this.d.reglagesLive?.() ?? null));
      this.garde.demarrer(0);
    }
    if (demo) void this.jouerDemo(gen, brouillon);
    return true;
  }

  /** Starts the capture; a capture obtained after a cancel is stopped at once. */
  private async capturer(gen: number, sources: number, paquet: (p: PaquetAudio) => void): Promise<void> {
    const capture = await this.d.audio(sources, {
      paquet: (p) => {
        if (gen === this.generation) paquet(p);
      },
      erreur: (m) => {
        if (gen === this.generation) this.erreur.value = m;
      },
    });
    if (gen !== this.generation) {
      await capture.arreter();
      return;
    }
    this.ressources.capture = capture;
  }

  private async jouerDemo(gen: number, brouillon: Brouillon): Promise<void> {
    let scenario;
    try {
      scenario = lireScenario(await this.d.moteur("scenarioDemo"));
    } catch {
      return;
    }
    if (gen !== this.generation) return;
    const e = this.d.etat();
    const contact = e.contacts.find((c) => c.id === brouillon.contactId);
    const tours = personnaliser(scenario, contact?.prenom ?? "", texte(e.reglages.commercial?.prenom));
    const fini = await jouer(tours, {
      horloge: this.d.horloge,
      vitesse: this.vitesse(),
      tMs: () => this.tMs(),
      enPause: () => this.etat.value === "pause",
      arrete: () => gen !== this.generation || !["enCours", "pause"].includes(this.etat.value),
      emettre: (s: Segment) => this.transcript.recevoir(s),
    });
    if (fini && gen === this.generation) this.connexion.value = "demo_fini";
  }

  // ---- Timers ---------------------------------------------------------------------------------

  private demarrerMinuteries(gen: number): void {
    const h = this.d.horloge;
    this.mesure.demarrer();
    this.arrets.push(
      repeter(h, 250, () => {
        if (gen !== this.generation) return;
        this.secondes.value = Math.floor(this.tSec());
        this.examinerAuto();
      }),
      repeter(h, 10000, () => {
        if (gen === this.generation) this.ecrireListes();
      }),
      repeter(h, 1000, () => {
        if (gen !== this.generation) return;
        this.surSeconde();
      }),
    );
  }

  private arreterMinuteries(): void {
    for (const a of this.arrets.splice(0)) a();
  }

  private ecrireListes(): void {
    this.majAppel({
      transcript: [...this.transcript.segments],
      aides: this.aides.value.filter((a) => a.statut !== "enCours"),
      detections: this.detections.value,
      momentsMarques: this.moments.value,
      notes: this.notes.value,
      duree: Math.round(this.tSec()),
    });
  }

  private surSeconde(): void {
    const verdict = this.garde.tick(this.tSec());
    this.montrerAlerte();
    if (verdict) {
      void this.arretAutomatique(verdict);
      return;
    }
    if (this.etat.value === "enCours" && this.infos.vente && !this.infos.differe) {
      this.majCoaching();
      void this.suiviSiDu();
    }
  }

  // ---- Forgotten-call guard -------------------------------------------------------------------

  private montrerAlerte(): void {
    const a = this.garde.alerte;
    const id = PREFIXE_CARTE_OUBLI + (this.appelId.value ?? "");
    if (!a) {
      if (this.alerteOubli.value) this.d.cartes?.retirer(id);
      this.alerteOubli.value = null;
      return;
    }
    const l = this.l();
    const t = textesAlerte(a, this.tSec(), l);
    this.alerteOubli.value = t;
    this.d.cartes?.poser({
      id,
      type: "appelOublie",
      titre: t.titre,
      texte: t.carte,
      actions: [
        { type: "revenirAppel", libelle: TEXTES.oubliRevenir[l] },
        { type: "oubliContinuer", libelle: TEXTES.oubliContinuer[l] },
        { type: "oubliTerminer", libelle: TEXTES.oubliTerminer[l] },
      ],
    });
  }

  /** "Oui, continuer" on the forgotten-call alert. */
  continuerOubli(): void {
    this.garde.continuer(this.tSec());
    this.montrerAlerte();
  }

  private async arretAutomatique(v: NonNullable<Verdict>): Promise<void> {
    const l = this.l();
    const d = duree(v.apres);
    const note = remplir((v.arret === "silence" ? TEXTES.arretSilence : TEXTES.arretDuree)[l], d);
    this.notes.value = [...this.notes.value, { id: this.id("na"), tMs: this.tMs(), texte: note }];
    const id = await this.terminer();
    this.annonce.value = note;
    const h = this.d.horloge.delai(8000, () => {
      if (this.annonce.value === note) this.annonce.value = null;
    });
    void h;
    this.d.cartes?.poser({
      id: `kv.appelArrete.${id ?? ""}`,
      type: "appelOublie",
      titre: TEXTES.arretTitre[l],
      texte: remplir((v.arret === "silence" ? TEXTES.arretCarteSilence : TEXTES.arretCarteDuree)[l], d),
      actions: [{ type: "voirAnalyse", libelle: TEXTES.voirAnalyse[l] }],
    });
  }

  // ---- Pause and resume -----------------------------------------------------------------------

  pause(): void {
    if (this.etat.value !== "enCours") return;
    void this.ressources.differe?.pause(true).catch(() => {});
    this.chrono.pause(this.maintenant());
    this.mesure.niveaux.value = { vous: 0, prospect: 0 };
    this.etat.value = "pause";
    void this.d.enregistrement?.pause();
    this.ecrireListes();
  }

  reprendre(): void {
    if (this.etat.value !== "pause") return;
    this.chrono.reprendre(this.maintenant());
    void this.ressources.differe?.pause(false).catch(() => {});
    this.etat.value = "enCours";
    void this.d.enregistrement?.reprendre();
  }

  // ---- Moments and notes ----------------------------------------------------------------------

  marquerMoment(note?: string): Moment | null {
    if (!this.actif.value || this.etat.value === "connexion") return null;
    const m: Moment = { id: this.id("mm"), tMs: this.tMs() };
    if (note?.trim()) m.note = note.trim();
    this.moments.value = [...this.moments.value, m];
    return m;
  }

  ajouterNote(t: string): Note | null {
    const propre = t.trim();
    if (!propre || !this.actif.value || this.etat.value === "connexion") return null;
    const n: Note = { id: this.id("na"), tMs: this.tMs(), texte: propre };
    this.notes.value = [...this.notes.value, n];
    return n;
  }

  retirerNote(id: string): void {
    this.notes.value = this.notes.value.filter((n) => n.id !== id);
  }

  // ---- End ------------------------------------------------------------------------------------

  /** Stops the demonstration, the capture and the transcription; never fails. */
  private async toutArreter(): Promise<void> {
    const r = this.ressources;
    this.ressources = { capture: null, transcription: null, differe: r.differe, demo: false };
    await r.capture?.arreter().catch(() => {});
    await r.transcription?.finir().catch(() => {});
  }

  /** Ends the call and returns its id; a call still connecting is cancelled (null). */
  async terminer(): Promise<string | null> {
    if (this.etat.value === "connexion") {
      this.generation++;
      await this.toutArreter();
      await this.ressources.differe?.fermer().catch(() => 0);
      this.ressources.differe = null;
      this.majAppel({ statut: "erreur", erreur: TEXTES.annuleAvantDebut[this.l()] });
      const id = this.appelId.value;
      if (id) demarquer(this.d.marqueur, id);
      this.reinitialiserListes();
      this.appelId.value = null;
      this.etat.value = "inactif";
      this.connexion.value = "inactif";
      return null;
    }
    const id = this.appelId.value;
    if (!["enCours", "pause"].includes(this.etat.value) || this.finEnCours) return id;
    this.finEnCours = true;
    try {
      const t = this.maintenant();
      this.chrono.figer(t);
      this.secondes.value = Math.floor(this.chrono.secondes(t));
      this.arreterMinuteries();
      for (const { ctrl } of this.enCoursParTache.values()) ctrl.abort();
      this.enCoursParTache.clear();
      this.aides.value = this.aides.value.filter((a) => a.statut !== "enCours");
      this.auto.enAttente = null;
      this.coaching.value = { bulle: null, rangees: [] };
      this.garde.arreter();
      this.montrerAlerte();
      this.etat.value = "termine";
      await this.toutArreter();

      const patch: Record<string, unknown> = {};
      let segments: SegmentTranscript[];
      const differe = this.ressources.differe;
      this.ressources.differe = null;
      if (differe) {
        await differe.fermer().catch(() => 0);
        let rattrape: SegmentTranscript[] = [];
        try {
          rattrape = await differe.rattraper();
        } catch {
          // The rest is transcribed before the analysis.
        }
        this.transcript.terminer();
        segments = rattrape;
        patch.differe = true;
        patch.audioDiffere = { octetsTranscrits: differe.octetsTranscrits() };
      } else segments = this.transcript.terminer();
      const parole = this.mesure.terminer();
      this.connexion.value = "inactif";

      if (parole) patch.tempsParole = parole;
      const ponctualite = this.ponctualite(segments);
      if (ponctualite !== undefined) patch.ponctualite = ponctualite;
      const rec = this.record();
      if (differe && rec?.audioDiffere && typeof rec.audioDiffere === "object")
        patch.audioDiffere = { ...(rec.audioDiffere as object), ...(patch.audioDiffere as object) };
      Object.assign(patch, {
        statut: "analyse_en_cours",
        duree: Math.max(1, Math.round(this.chrono.secondes(t))),
        transcript: segments,
        aides: this.aides.value,
        detections: this.detections.value,
        momentsMarques: this.moments.value,
        notes: this.notes.value,
        erreur: null,
      });
      this.majAppel(patch);
      if (id) demarquer(this.d.marqueur, id);
      void this.d.enregistrement?.arreter();
      this.noterInteraction(rec);
      void this.preparerRecap(segments);
      return id;
    } finally {
      this.finEnCours = false;
    }
  }

  private ponctualite(segments: SegmentTranscript[]): Record<string, unknown> | null | undefined {
    const p: Record<string, unknown> = { prospectAbsent: false };
    if (this.rdv) {
      p.rdvDebut = new Date(this.rdv.debut).toISOString();
      p.retardCommercialSec = Math.round(((this.chrono.instantDebut ?? this.rdv.debut) - this.rdv.debut) / 1000);
    }
    const prospect = segments.filter((s) => s.locuteur === "prospect" && s.texte.trim());
    if (prospect.length) p.premiereParoleProspectMs = Math.min(...prospect.map((s) => s.debutMs));
    else if (this.infos.source === "micro") p.prospectInconnu = true;
    else p.prospectAbsent = true;
    if (!this.rdv && !prospect.length && !p.prospectAbsent && this.infos.source === "micro") return null;
    return p;
  }

  private noterInteraction(rec: Appel | null): void {
    const contactId = rec?.contactId;
    if (!this.notes.value.length || !contactId || !this.d.etat().contacts.some((c) => c.id === contactId)) return;
    const debut = rec?.debut ? new Date(rec.debut) : new Date(this.maintenant());
    const l = this.l();
    const date = debut.toLocaleDateString(l === "fr" ? "fr-FR" : "en-GB");
    this.d.ajouter("interactions", {
      contactId,
      type: "note",
      date: new Date(this.maintenant()).toISOString(),
      titre: TEXTES.notesDe[l] + date,
      resume: this.notes.value.map((n) => n.texte).join("\n"),
      appelId: rec?.id,
    });
  }

  private async preparerRecap(segments: SegmentTranscript[]): Promise<void> {
    const gen = this.generation;
    const objections = [...this.detections.value].sort((a, b) => a.tMs - b.tMs);
    let metriques: Record<string, unknown> | null = null;
    const base: Recap = { points: [], enCours: false, erreur: null, metriques, objections };
    const t = this.tMs();
    const recent = this.aides.value.find((a) => a.tache === "recap" && a.statut === "ok" && t - a.tMs <= 60000);
    let changements = 0;
    for (let i = 1; i < segments.length; i++) if (segments[i].locuteur !== segments[i - 1].locuteur) changements++;
    if (recent) base.points = points(recent.resultat);
    else if (changements >= 4 && this.connexion.value !== "coupee") base.enCours = true;
    this.recap.value = { ...base };
    try {
      const m = await this.d.metriques?.(segments, Math.round(this.chrono.secondes(this.maintenant())));
      metriques = m ? objet(m) : null;
    } catch {
      metriques = null;
    }
    if (gen !== this.generation) return;
    this.recap.value = { ...this.recap.value!, metriques };
    if (!base.enCours) return;
    try {
      const r = await this.d.generer("recap", await this.payload("recap", "", null, segments), this.optionsGenerer());
      if (gen === this.generation) this.recap.value = { ...this.recap.value!, points: points(r.resultat), enCours: false };
    } catch {
      if (gen === this.generation)
        this.recap.value = { ...this.recap.value!, enCours: false, erreur: TEXTES.recapEchec[this.l()] };
    }
  }

  /** From "termine" back to "inactif" once the results were seen. */
  reinitialiser(): void {
    if (this.etat.value !== "termine") return;
    this.generation++;
    this.reinitialiserListes();
    this.appelId.value = null;
    this.demo.value = false;
    this.etat.value = "inactif";
  }

  // ---- Live help ------------------------------------------------------------------------------

  private optionsGenerer() {
    return this.demo.value ? {} : { appelId: this.appelId.value ?? undefined };
  }

  /** The Engine's live payload for a task (the transcript window, the previous helps, the context). */
  private async payload(
    tache: string,
    demande: string,
    detection: Detection | null,
    segments: SegmentTranscript[] = this.transcript.segments,
  ): Promise<Record<string, unknown>> {
    const live = this.d.reglagesLive?.() ?? {};
    const s = this.reglagesSouffleur();
    const fenetre = Math.max(30, Number(live.fenetreContexteSec ?? s.fenetreContexteSec ?? 180) || 180);
    const antiRepetition = (live.antiRepetition ?? s.antiRepetition) !== false;
    const fin = segments.length ? Math.max(...segments.map((x) => x.finMs)) : 0;
    let partie = segments.filter((x) => x.debutMs >= fin - fenetre * 1000);
    if (partie.length < 6) partie = segments.slice(-6);
    const { vous, prospect } = this.transcript.interims.value;
    const interims = [vous, prospect].filter((x): x is NonNullable<typeof x> => !!x).sort((a, b) => a.debutMs - b.debutMs);
    const lignes = [...partie, ...interims].map((x) => ({
      locuteur: x.locuteur,
      texte: x.texte,
      debutMs: x.debutMs,
      ...(x.locuteur === "prospect" && x.interlocuteur ? { interlocuteur: x.interlocuteur } : {}),
    }));
    const derniereProspect = prospect?.texte ?? [...segments].reverse().find((x) => x.locuteur === "prospect")?.texte ?? "";
    const etendue = lignes.length
      ? Math.floor((Math.max(...lignes.map((x) => x.debutMs)) - Math.min(...lignes.map((x) => x.debutMs))) / 1000)
      : 0;
    const entree: Record<string, unknown> = {
      tache,
      transcript: lignes,
      aidesPrecedentes: antiRepetition
        ? this.aides.value
            .filter((a) => a.statut === "ok")
            .sort((a, b) => a.tMs - b.tMs)
            .slice(-3)
            .map((a) => ({ tache: a.tache, resultat: a.resultat, tMs: a.tMs }))
        : [],
      contexte: this.contexte ?? {},
      derniereProspect,
      demande,
      fenetreSec: Math.max(fenetre, etendue + 1),
      detection: detection ? { categorie: detection.categorie, extrait: detection.extrait } : null,
    };
    let p: Record<string, unknown>;
    try {
      p = objet(await this.d.moteur("payloadLive", entree));
    } catch {
      p = entree;
    }
    if (partie.length < segments.length) p = { ...p, transcriptCoupe: true };
    return p;
  }

  private majAide(id: string, patch: Partial<Aide>): void {
    this.aides.value = this.aides.value.map((a) => (a.id === id ? { ...a, ...patch } : a));
  }

  /** A help request: one of the four tasks, the free question's text, automatic or not. */
  async demander(tache: Tache, libre = "", o: { auto?: boolean; detection?: Detection | null } = {}): Promise<Aide | null> {
    if (!TACHES.includes(tache) || !["enCours", "pause"].includes(this.etat.value) || !this.appelId.value) return null;
    if (o.auto && this.enCoursParTache.has(tache)) return null;
    const demande = libre.trim();
    if (tache === "libre" && !demande) return null;
    if ((this.infos.reunion || this.infos.differe) && !TACHES_REUNION.includes(tache)) return null;
    const gen = this.generation;
    const tMs = this.tMs();

    let segments = this.transcript.segments;
    if (this.ressources.differe) {
      this.rattrapages++;
      try {
        segments = await this.ressources.differe.rattraper();
      } catch (e) {
        this.rattrapages--;
        if (gen !== this.generation) return null;
        const item: Aide = {
          id: this.id("ai"),
          tache,
          tMs,
          statut: "erreur",
          erreur: message(e, TEXTES.aideEchec[this.l()]),
        };
        if (demande) item.demande = demande;
        this.aides.value = [item, ...this.aides.value];
        return item;
      }
      this.rattrapages--;
      if (gen !== this.generation) return null;
    }

    const avant = this.enCoursParTache.get(tache);
    if (avant) {
      avant.ctrl.abort();
      this.enCoursParTache.delete(tache);
      this.aides.value = this.aides.value.filter((a) => a.id !== avant.id);
    }
    let detection: Detection | null = null;
    if (tache === "objection") {
      const carte = this.carteObjection.value;
      detection = o.detection ?? (carte && tMs - carte.tMs <= CARTE_OBJECTION_MS ? carte : null);
      if (!o.auto) this.carteObjection.value = null;
    }
    const item: Aide = { id: this.id("ai"), tache, tMs, statut: "enCours" };
    if (demande) item.demande = demande;
    if (o.auto) item.auto = true;
    this.aides.value = [item, ...this.aides.value];
    const ctrl = new AbortController();
    this.enCoursParTache.set(tache, { id: item.id, ctrl });
    const courant = () => gen === this.generation && this.enCoursParTache.get(tache)?.id === item.id;
    const debut = this.maintenant();
    let latence: number | null = null;
    try {
      const payload = await this.payload(tache, demande, detection, segments);
      if (!courant()) throw new DOMException("", "AbortError");
      const r = this.demo.value
        ? await this.reponseDemo(tache, payload, ctrl.signal)
        : await this.d.generer(tache, payload, {
            ...this.optionsGenerer(),
            signal: ctrl.signal,
            partiel: (p) => {
              if (!courant()) return;
              latence ??= this.maintenant() - debut;
              this.majAide(item.id, { partiel: p, latenceMs: latence });
            },
          });
      if (gen !== this.generation) return null;
      latence ??= this.maintenant() - debut;
      this.majAide(item.id, {
        statut: "ok",
        resultat: r.resultat,
        modele: r.modele,
        latenceMs: latence,
        partiel: undefined,
      });
      if (!r.demo)
        this.d.usage?.ajouter({
          aide_id: item.id,
          tache,
          appel_id: this.appelId.value ?? undefined,
          latence_ms: Math.min(600000, Math.max(0, latence)),
          modele: r.modele,
        });
      return this.aides.value.find((a) => a.id === item.id) ?? null;
    } catch (e) {
      if (gen !== this.generation) return null;
      if (ctrl.signal.aborted || (e as { genre?: string })?.genre === "annule" || o.auto)
        this.aides.value = this.aides.value.filter((a) => a.id !== item.id);
      else this.majAide(item.id, { statut: "erreur", erreur: message(e, TEXTES.aideEchec[this.l()]), partiel: undefined });
      return null;
    } finally {
      if (this.enCoursParTache.get(tache)?.id === item.id) this.enCoursParTache.delete(tache);
    }
  }

  /** The demonstration's help: the Engine's canned answer after a short wait. */
  private async reponseDemo(tache: string, payload: unknown, signal: AbortSignal): Promise<ResultatAide> {
    await new Promise<void>((ok) => {
      const annuler = this.d.horloge.delai(400 * this.vitesse(), ok);
      signal.addEventListener("abort", () => {
        annuler();
        ok();
      });
    });
    if (signal.aborted) throw new DOMException("", "AbortError");
    return { resultat: objet(await this.d.moteur("reponseDemo", tache, payload)), modele: "", demo: true };
  }

  /** The salesperson's feedback on a help. */
  voter(aideId: string, utile: boolean): void {
    const a = this.aides.value.find((x) => x.id === aideId);
    if (!a || a.statut !== "ok") return;
    this.majAide(aideId, { utile });
    const rec = this.record();
    if (rec && Array.isArray(rec.aides) && rec.aides.some((x) => x.id === aideId))
      this.majAppel({ aides: rec.aides.map((x) => (x.id === aideId ? { ...x, utile } : x)) });
    if (!this.demo.value)
      this.d.usage?.ajouter({
        aide_id: aideId,
        tache: a.tache,
        utile,
        appel_id: this.appelId.value ?? undefined,
        modele: a.modele ?? "",
      });
  }

  // ---- Objection detection --------------------------------------------------------------------

  private precedentFinal(s: SegmentTranscript): SegmentTranscript | null {
    const segs = this.transcript.segments;
    const i = segs.indexOf(s);
    return i > 0 ? segs[i - 1] : null;
  }

  private async detecterObjection(s: SegmentTranscript): Promise<void> {
    const gen = this.generation;
    const lire = async (t: string) => {
      try {
        const r = await this.d.moteur("detecterObjection", t);
        const o = objet(r);
        return typeof o.categorie === "string" && o.categorie ? o : null;
      } catch {
        return null;
      }
    };
    let trouve = await lire(s.texte);
    const avant = this.precedentFinal(s);
    if (
      !trouve &&
      avant &&
      avant.locuteur === "prospect" &&
      (avant.interlocuteur ?? 1) === (s.interlocuteur ?? 1) &&
      s.debutMs - avant.finMs < JOINDRE_MS
    )
      trouve = await lire(`${avant.texte} ${s.texte}`);
    if (!trouve || gen !== this.generation) return;
    const derniere = this.detections.value[this.detections.value.length - 1];
    if (derniere && derniere.categorie === trouve.categorie && s.debutMs - derniere.tMs < DOUBLON_DETECTION_MS) return;
    const d: Detection = {
      ...trouve,
      categorie: trouve.categorie as string,
      extrait: texte(trouve.extrait) || s.texte,
      tMs: s.debutMs,
    };
    this.detections.value = [...this.detections.value, d];
    if (!this.detectionActive()) return;
    this.carteObjection.value = d;
    if (this.modeAide() !== "discret" && !this.auto.traitees.has(d.tMs)) {
      this.auto.enAttente = d;
      this.examinerAuto();
    }
  }

  /** The objection card unless the salesperson answered it with 3 words or more after it. */
  carteCourante(): Detection | null {
    const c = this.carteObjection.value;
    if (!c) return null;
    const porteur = this.transcript.segments.find((s) => s.locuteur === "prospect" && s.debutMs === c.tMs);
    const apres = porteur?.finMs ?? c.tMs;
    const repondu = this.transcript.segments.some(
      (s) => s.locuteur === "vous" && s.debutMs >= apres && s.texte.trim().split(/\s+/).length >= 3,
    );
    return repondu ? null : c;
  }

  /** Dismisses the card and marks its detection handled. */
  ignorerDetection(): void {
    const c = this.carteObjection.value;
    if (c) this.auto.traitees.add(c.tMs);
    if (this.auto.enAttente && c && this.auto.enAttente.tMs === c.tMs) this.auto.enAttente = null;
    this.carteObjection.value = null;
  }

  private examinerAuto(): void {
    const d = this.auto.enAttente;
    if (!d) return;
    const t = this.tMs();
    const finPhrase = this.transcript.segments
      .filter((s) => s.locuteur === "prospect" && s.debutMs >= d.tMs)
      .reduce((m, s) => Math.max(m, s.finMs), d.tMs);
    const decision = decider({
      modeAide: this.modeAide(),
      enCours: this.etat.value === "enCours",
      reunionOuDiffere: this.infos.reunion || this.infos.differe,
      demo: this.demo.value,
      detectionActive: this.detectionActive(),
      ecartee: this.auto.traitees.has(d.tMs) || this.carteObjection.value?.tMs !== d.tMs,
      dejaDemandee:
        this.enCoursParTache.has("objection") || this.aides.value.some((a) => a.tache === "objection" && a.tMs >= d.tMs),
      enLigne: this.enLigne(),
      autosDonnees: this.auto.lancees.length,
      derniereAutoMs: this.auto.lancees.length ? this.auto.lancees[this.auto.lancees.length - 1] : null,
      maintenantMs: t,
      finPhraseMs: finPhrase,
      prospectParle: !!this.transcript.interims.value.prospect?.texte,
    });
    if (decision === "attendre") return;
    this.auto.enAttente = null;
    this.auto.traitees.add(d.tMs);
    if (decision === "lancer") {
      this.auto.lancees.push(t);
      void this.demander("objection", "", { auto: true, detection: d });
    }
  }

  // ---- Coaching and follow-up -----------------------------------------------------------------

  private surFinal(s: SegmentTranscript): void {
    this.garde.voix(this.tSec());
    if (s.locuteur === "prospect") void this.detecterQualification(s);
    if (!this.prochaineEtapeTexte && this.infos.vente && !this.infos.differe) void this.detecterProchaineEtape(s);
  }

  private contact(): Etat["contacts"][number] | null {
    const id = this.record()?.contactId;
    return id ? (this.d.etat().contacts.find((c) => c.id === id) ?? null) : null;
  }

  /** Budget, decision maker and deadline heard from the other party become proposals for the contact. */
  private async detecterQualification(s: SegmentTranscript): Promise<void> {
    const contact = this.contact();
    if (!contact) return;
    const gen = this.generation;
    const options = { prenom: (s.interlocuteur ?? 1) === 1 ? (contact.prenom ?? "") : "" };
    const lire = async (t: string) => {
      try {
        const r = await this.d.moteur("detecterQualification", t, options);
        return Array.isArray(r) ? r.map(objet) : [];
      } catch {
        return [];
      }
    };
    let faits = await lire(s.texte);
    const avant = this.precedentFinal(s);
    if (
      !faits.length &&
      avant?.locuteur === "prospect" &&
      (avant.interlocuteur ?? 1) === (s.interlocuteur ?? 1) &&
      s.debutMs - avant.finMs < JOINDRE_MS
    )
      faits = await lire(`${avant.texte} ${s.texte}`);
    if (gen !== this.generation) return;
    for (const f of faits) {
      const champ = texte(f.champ) || texte(f.type);
      const valeur = texte(f.valeur).trim();
      if (!valeur || (champ !== "budget" && champ !== "decideur" && champ !== "echeance")) continue;
      const cle = `${champ}|${valeur.toLowerCase()}`;
      const actuel = this.contact()?.champs?.[champ];
      if (this.propositionsEcartees.has(cle) || actuel === valeur) continue;
      if (this.propositions.value.some((p) => p.champ === champ && p.valeur === valeur)) continue;
      const p: Proposition = {
        id: `q${++this.numeroProposition}`,
        champ,
        valeur,
        extrait: texte(f.extrait) || s.texte,
        tMs: s.debutMs,
      };
      this.propositions.value = [...this.propositions.value.filter((x) => x.champ !== champ), p].slice(-3);
    }
  }

  /** The proposal goes into the contact's field. */
  accepterProposition(id: string): void {
    const p = this.propositions.value.find((x) => x.id === id);
    const contact = this.contact();
    if (!p) return;
    this.ignorerProposition(id);
    if (contact) this.d.maj("contacts", contact.id, { champs: { ...(contact.champs ?? {}), [p.champ]: p.valeur } });
  }

  ignorerProposition(id: string): void {
    const p = this.propositions.value.find((x) => x.id === id);
    if (!p) return;
    this.propositionsEcartees.add(`${p.champ}|${p.valeur.toLowerCase()}`);
    this.propositions.value = this.propositions.value.filter((x) => x.id !== id);
  }

  private notificationsSouffleur(): { tempsParole: boolean; prochaineEtape: boolean; conseilsIA: boolean } {
    const n = objet(this.reglagesSouffleur().notifications);
    const vrai = (v: unknown) => v !== false && v !== "false" && v !== 0;
    return { tempsParole: vrai(n.tempsParole), prochaineEtape: vrai(n.prochaineEtape), conseilsIA: vrai(n.conseilsIA) };
  }

  private async detecterProchaineEtape(s: SegmentTranscript): Promise<void> {
    if (!this.notificationsSouffleur().prochaineEtape) return;
    const gen = this.generation;
    const debut = this.record()?.debut ?? new Date(this.maintenant()).toISOString();
    const jourAppel = debut.slice(0, 10);
    const avant = this.precedentFinal(s);
    const essais = [s.texte];
    if (avant && s.debutMs - avant.finMs < 15000) essais.push(`${avant.texte} ${s.texte}`);
    for (const t of essais) {
      if (!parleDeSeRevoir(t)) continue;
      let jour: string | null = null;
      try {
        jour = await this.d.moteur("resoudreEcheance", t, debut);
      } catch {
        jour = null;
      }
      if (gen !== this.generation) return;
      if (typeof jour === "string" && jour > jourAppel) {
        this.prochaineEtapeTexte = t;
        return;
      }
    }
  }

  private majCoaching(): void {
    const t = this.tMs();
    const liste = notices({
      langue: this.l(),
      maintenantMs: t,
      segments: this.transcript.segments,
      derniereQuestionMs: this.transcript.derniereQuestionMs,
      guide: this.modeAide() === "guide",
      reglages: this.notificationsSouffleur(),
      partAffichee: this.partAffichee,
      questionProposee: null,
      questionEtape: null,
      prochaineEtapeDatee: this.prochaineEtapeTexte !== null,
      seuilProchaineEtapeMs: this.rdv?.fin ? Math.max(this.rdv.fin - this.rdv.debut - 300000, 120000) : 1500000,
      conseil: this.conseil,
      date: new Date(this.maintenant()),
    });
    this.partAffichee = liste.some((n) => n.genre === "partParole");
    this.coaching.value = this.bulles.mettreAJour(liste, t);
  }

  private async suiviSiDu(): Promise<void> {
    if (this.suivi.enCours || !this.record()) return;
    const t = this.tMs();
    const conseilPermis = this.notificationsSouffleur().conseilsIA && (!this.conseil || t - this.conseil.tMs >= 300000);
    if (!conseilPermis) return;
    const vitesse = Math.min(1, Math.max(0.01, this.vitesse()));
    if (t - this.suivi.dernierMs < 300000 * vitesse) return;
    const mots = this.transcript.segments.reduce((n, s) => n + s.texte.split(/\s+/).filter(Boolean).length, 0);
    if (mots < this.suivi.mots + 40) return;
    const gen = this.generation;
    this.suivi.enCours = true;
    this.suivi.dernierMs = t;
    this.suivi.mots = mots;
    try {
      const base = await this.payload("suivi", "", null);
      const payload = { ...base, tempsFaits: [], dureeMs: t, conseilPermis: true };
      const r = this.demo.value
        ? { resultat: objet(await this.d.moteur("reponseDemo", "suivi", payload)), modele: "", demo: true }
        : await this.d.generer("suivi", payload, this.optionsGenerer());
      if (gen !== this.generation) return;
      const n = objet(await this.d.moteur("normaliserSuivi", r.resultat, { conseilPermis: true, questionPermise: false }));
      if (gen !== this.generation) return;
      const conseil = objet(n.conseil);
      const txt = texte(conseil.texte) || texte(n.conseil);
      if (txt) this.conseil = { texte: txt, tMs: this.tMs() };
      if (texte(n.rappel)) this.suivi.rappel = texte(n.rappel);
      this.suivi.tours++;
      this.majAppel({ suivi: { tempsAuto: [], rappel: this.suivi.rappel, levier: null, tours: this.suivi.tours } });
    } catch {
      // The call goes on with what was known.
    } finally {
      if (gen === this.generation) this.suivi.enCours = false;
    }
  }

  /** The contact's first name, or "". */
  prenomContact(): string {
    return this.contact()?.prenom?.trim() ?? "";
  }

  /** The dated next step heard during the call, else the recap's. */
  prochaineEtape(): string | null {
    if (this.prochaineEtapeTexte) return this.prochaineEtapeTexte;
    const r = objet(this.aides.value.find((a) => a.tache === "recap" && a.statut === "ok")?.resultat);
    return texte(r.prochaineEtape) || null;
  }

  /** A deferred catch-up is running. */
  get rattrapageEnCours(): boolean {
    return this.rattrapages > 0;
  }

  /** The follow-up's reminder of the call, for the prompter. */
  get rappel(): string {
    return this.suivi.rappel;
  }

  get infosAppel() {
    return { ...this.infos };
  }
}

function points(r: unknown): string[] {
  const o = objet(r);
  const liste = o.points ?? o.recap ?? o.resume;
  if (Array.isArray(liste)) return liste.map((x) => (typeof x === "string" ? x : texte(objet(x).texte))).filter(Boolean);
  return typeof liste === "string" && liste ? [liste] : [];
}

const MOTS_REVOIR = [
  "rendez-vous",
  "rendez vous",
  "rdv",
  "rappel",
  "rappelle",
  "rappeler",
  "rappelons",
  "rappellez",
  "rappellerai",
  "caler",
  "calons",
  "calez",
  "cale",
  "calerai",
  "bloquer",
  "bloquons",
  "bloquez",
  "bloque",
  "invitation",
  "demo",
  "demonstration",
  "un point",
  "faire le point",
  "reunion",
  "visio",
  "creneau",
  "prochain appel",
  "prochain echange",
  "prochain rendez-vous",
  "prochain point",
  "signature",
  "signer",
  "meeting",
  "meet",
  "call",
  "follow-up",
  "follow up",
  "catch up",
  "schedule",
  "book",
  "invite",
  "slot",
  "sync",
  "sign",
  "talk again",
  "speak again",
  "reconnect",
];
const VERBES_ON_SE = ["voit", "parle", "cale", "retrouve", "rappelle", "capte", "fait"];

/** The sentence speaks of meeting or talking again. */
export function parleDeSeRevoir(t: string): boolean {
  const n = ` ${t
    .normalize("NFD")
    .replace(/[\u0300-\u036f]/g, "")
    .toLowerCase()
    .replace(/[’‘]/g, "'")
    .replace(/[^a-z0-9'-]+/g, " ")
    .trim()} `;
  const mot = (m: string) => n.includes(` ${m} `);
  if (MOTS_REVOIR.some(mot)) return true;
  if (/ recontact[a-z]*/.test(n)) return true;
  return VERBES_ON_SE.some((v) => mot(`on se ${v}`) || mot(`on se re${v}`) || mot(`on se r${v}`));
}
