// The live call of the main window: one lifecycle wired to the host, the backend, the Engine and
// the state store. Screens read its signals and call the actions below; they never reach the
// services themselves.
import { demarrerAudio } from "../audio";
import { signal } from "@preact/signals";
import { backend, generer, type ClientBackend } from "../backend";
import { envoyer } from "../backend/requete";
import { ouvrirStockAppel, StockDiffere, TranscriptDiffere, type AudioDiffere } from "../differe";
import { ajouter, espace, etat, maj, statutEtat } from "../etat";
import { catalogue } from "../etat/catalogue";
import { langue } from "../i18n";
import { json } from "../moteur";
import { ouvrirSouffleur } from "../souffleur/controle";
import { ouvrirTranscriptionAppel } from "../transcription";
import { horlogeReelle } from "../transcription/horloge";
import {
  CycleAppel,
  enregistrementInactif,
  type Brouillon,
  type CarteAppel,
  type CrochetsEnregistrement,
  type DependancesCycle,
  type DiffereAppel,
  type Tache,
} from "./cycle";
import { marqueurStockage } from "./reparation";
import { FileUsage, type EvenementUsage } from "./usage";

export { CycleAppel, enregistrementInactif } from "./cycle";
export type {
  Aide,
  Brouillon,
  CrochetsEnregistrement,
  DependancesCycle,
  Detection,
  EtatAppel,
  EtatConnexion,
  Moment,
  Note,
  Proposition,
  Recap,
  Tache,
} from "./cycle";
export { actionsSouffleur, entreeSouffleur, type Ecrans, type EnvironnementSouffleur } from "./souffleur";
export { FileUsage } from "./usage";

const ALPHABET = "abcdefghijklmnopqrstuvwxyz0123456789";

function suffixe(n: number): string {
  const octets = new Uint8Array(n);
  crypto.getRandomValues(octets);
  let s = "";
  for (const o of octets) s += ALPHABET[o % 36];
  return s;
}

/**
 * A usage event as a row of "retours_aides". Sent with the current token as it is, outside the
 * client's retry-and-expire path: a refused token stops the reports, it never ends the session.
 */
export async function envoyerUsage(c: ClientBackend, e: EvenementUsage): Promise<number> {
  const jeton = c.session.value?.accessToken;
  if (!jeton) return 401;
  const r = await envoyer(c.transport, {
    methode: "POST",
    chemin: "rest/v1/retours_aides?on_conflict=compte_id,aide_id",
    corps: e,
    jeton,
    entetes: { Prefer: "resolution=merge-duplicates,return=minimal" },
  });
  return r.statut;
}

/** The call's notification cards (forgotten call, automatic stop), for the notification panel. */
export const cartesAppel = signal<CarteAppel[]>([]);

/** The call prepared on the new call screen, shown by the call-ready screen until it starts. */
export const brouillonPret = signal<Brouillon | null>(null);

const cartes = {
  poser(c: CarteAppel) {
    cartesAppel.value = [...cartesAppel.value.filter((x) => x.id !== c.id), c];
  },
  retirer(id: string) {
    if (cartesAppel.value.some((x) => x.id === id)) cartesAppel.value = cartesAppel.value.filter((x) => x.id !== id);
  },
};

let crochets: CrochetsEnregistrement = enregistrementInactif;

/** The recording engine fills these; until then the call records nothing. */
export function definirEnregistrement(c: CrochetsEnregistrement): void {
  crochets = c;
}

function differe(): DiffereAppel {
  const stock = new StockDiffere();
  let suivi: TranscriptDiffere | null = null;
  let audio: AudioDiffere | null = null;
  return {
    async ouvrir(appelId, canaux, l, annule) {
      audio = await ouvrirStockAppel(stock, appelId, canaux, l, annule);
      if (audio) {
        const a = audio;
        suivi = new TranscriptDiffere({
          appelId,
          audio,
          stock,
          client: backend(),
          // Each catch-up's progress is kept on the call, so the analysis transcribes only the rest.
          surOctetsTranscrits: (n) => maj("appels", appelId, { audioDiffere: { ...a, octetsTranscrits: n } }),
        });
        maj("appels", appelId, { audioDiffere: { ...audio } });
      }
      return audio;
    },
    pause: (p) => stock.pause(p),
    fermer: () => stock.fermer(),
    rattraper: () => (suivi ? suivi.rattraper() : Promise.resolve([])),
    transcrit: () => suivi?.segments ?? [],
    octetsTranscrits: () => audio?.octetsTranscrits ?? 0,
  };
}

let usage: FileUsage | null = null;

/** The usage queue lives for the application's lifetime. */
function fileUsage(): FileUsage {
  usage ??= new FileUsage({
    horloge: horlogeReelle,
    connecte: () => !!backend().session.value,
    envoyer: (e) => envoyerUsage(backend(), e),
  });
  return usage;
}

/** Engine operations that read the state's mirror: it must hold the state in force first. */
const LISENT_LE_MIROIR = new Set(["contexteAppel", "payloadLive"]);
let assurerMiroir: () => Promise<void> = () => Promise.resolve();

/** The state's life gives the call its way to bring the Engine's mirror up to date. */
export function definirAssurerMiroir(f: () => Promise<void>): void {
  assurerMiroir = f;
}

const moteur: DependancesCycle["moteur"] = async (op, ...args) => {
  if (LISENT_LE_MIROIR.has(op)) await assurerMiroir().catch(() => {});
  return json(op, ...args);
};

function dependances(): DependancesCycle {
  const client = backend();
  return {
    horloge: horlogeReelle,
    suffixe,
    langue: () => langue.value,
    etat: () => etat.value,
    ajouter: (col, rec) => ajouter(col, rec),
    maj: (col, id, patch) => maj(col, id, patch),
    catalogue: () => catalogue.value,
    moteur,
    audio: (canaux, e) => demarrerAudio(canaux, e),
    transcription: (o) => ouvrirTranscriptionAppel({ ...o, client }),
    differe,
    generer: (tache, payload, o) => generer(client, tache, payload, o),
    marqueur: marqueurStockage(),
    enregistrement: {
      demarrer: (id) => crochets.demarrer(id),
      pause: () => crochets.pause(),
      reprendre: () => crochets.reprendre(),
      arreter: () => crochets.arreter(),
    },
    usage: fileUsage(),
    cartes,
    enLigne: () => (typeof navigator === "undefined" ? true : navigator.onLine !== false),
    compteId: () => espace.value.compteId,
    vitesseDemo,
    montrerSouffleur: () => {
      const s = etat.value.reglages.souffleur as { discret?: unknown } | undefined;
      const discret = s?.discret === true;
      void ouvrirSouffleur(discret).catch(() => {});
    },
  };
}

/**
 * Tests may play the demonstration faster: a test driver sets `window.__KV_VITESSE_DEMO` (0.05 is
 * twenty times faster); the development server also reads "?demo-vitesse=".
 */
let vitesseImposee: number | null = null;

/** Builds made for tests set the speed through the page's bridge, which runs in the page itself. */
export function definirVitesseDemo(v: number | null): void {
  vitesseImposee = typeof v === "number" && v > 0 && v <= 1 ? v : null;
}

function vitesseDemo(): number {
  if (vitesseImposee !== null) return vitesseImposee;
  const w = typeof window === "undefined" ? null : (window as { __KV_VITESSE_DEMO?: unknown });
  let v = Number(w?.__KV_VITESSE_DEMO);
  if (!(v > 0) && import.meta.env?.DEV) {
    try {
      v = Number(new URLSearchParams(location.search).get("demo-vitesse"));
    } catch {
      v = 1;
    }
  }
  return v > 0 && v <= 1 ? v : 1;
}

let instance: CycleAppel | null = null;

/** The main window's live call. */
export function appel(): CycleAppel {
  instance ??= new CycleAppel(dependances());
  return instance;
}

export const demarrerAppel = (b: Brouillon, demo = false) => appel().demarrer(b, demo);
export const pause = () => appel().pause();
export const reprendre = () => appel().reprendre();
export const terminer = () => appel().terminer();
/** A call still connecting is cancelled by ending it. */
export const annuler = () => appel().terminer();
export const marquerMoment = (note?: string) => appel().marquerMoment(note);
export const ajouterNote = (texte: string) => appel().ajouterNote(texte);
export const retirerNote = (id: string) => appel().retirerNote(id);
export const demander = (tache: Tache, texte = "") => appel().demander(tache, texte);
export const reinitialiserAppel = () => appel().reinitialiser();
/** Connecting, live or paused: the shell's Ctrl+digit keys belong to the call. */
export const appelEnCours = () => appel().appelEnCours();
/** At start-up, once the data is loaded: closes the calls this computer left running. */
export const reparerAppels = () => {
  if (!appel().appelEnCours()) appel().reparer();
};

/**
 * Once at start-up: every load of a space's data repairs the calls this computer left running, and
 * a new session lets the usage reports stopped by a refused token go again.
 */
export function demarrerCycleAppel(): () => void {
  const arrets = [
    statutEtat.subscribe((s) => {
      if (s === "pret") reparerAppels();
    }),
    backend().surSession((s) => {
      if (s) fileUsage().reprendre();
    }),
  ];
  return () => arrets.forEach((a) => a());
}
