// A live call on a bench: the real lifecycle and state store, a clock moved by hand, and stand-ins
// for the host's audio, the transcription, the backend and the Engine that record what they are asked.
import { vi } from "vitest";
import { CycleAppel, type DependancesCycle, type ResultatAide } from "../../src/appel/cycle";
import type { MarqueurLocal } from "../../src/appel/reparation";
import { FileUsage, type EvenementUsage } from "../../src/appel/usage";
import { ajouter, definirHorloge, etat, etatVide, maj } from "../../src/etat/store";
import type { Etat } from "../../src/etat/types";
import type { Segment } from "../../src/transcription/jetons";
import { HorlogeManuelle } from "../transcription/horloge";

export const CATALOGUE = {
  TYPE_APPEL_LIBRE: "libre",
  TYPES_APPEL: [
    { id: "decouverte", famille: "vente", objectif: "Identifier la douleur principale." },
    { id: "demo", famille: "vente", objectif: "Faire valider le produit." },
    { id: "libre", famille: "vente", objectif: "" },
    { id: "reunion", famille: "reunion", objectif: "Avancer ensemble." },
    { id: "telephone", famille: "reunion", objectif: "" },
  ],
  CATEGORIES_OBJECTION: [{ id: "prix", label: "Prix" }],
};

/** A promise settled by hand. */
export function promesse<T>() {
  let ok!: (v: T) => void;
  let ko!: (e: unknown) => void;
  const p = new Promise<T>((a, b) => {
    ok = a;
    ko = b;
  });
  return { p, ok, ko };
}

export interface OptionsBanc {
  etat?: Partial<Etat>;
  moteur?: Record<string, (...args: unknown[]) => unknown>;
  /** Answers of the backend by task; the default answers at once. */
  generer?: DependancesCycle["generer"];
  audio?: DependancesCycle["audio"];
  transcription?: DependancesCycle["transcription"];
  marques?: string[];
  compteId?: string | null;
  vitesseDemo?: number;
  reglagesLive?: Record<string, unknown> | null;
  differe?: DependancesCycle["differe"];
  envoyerUsage?: (e: EvenementUsage) => Promise<number>;
}

export function banc(o: OptionsBanc = {}) {
  const horloge = new HorlogeManuelle();
  horloge.t = Date.UTC(2026, 2, 10, 9, 0, 0);
  definirHorloge(() => new Date(horloge.t));
  etat.value = { ...etatVide(), ...o.etat };
  let n = 0;
  const journal: string[] = [];
  let marques = [...(o.marques ?? [])];
  const marqueur: MarqueurLocal = {
    lire: () => [...marques],
    ecrire: (ids) => {
      marques = [...ids];
    },
  };
  const moteur = vi.fn(async (op: string, ...args: unknown[]) => {
    const f = o.moteur?.[op];
    if (f) return f(...args);
    if (op === "payloadLive") return { ...(args[0] as object) };
    if (op === "contexteAppel") return { type: (args[0] as { type: string }).type };
    if (op === "detecterObjection") return null;
    if (op === "detecterQualification") return [];
    if (op === "resoudreEcheance") return null;
    if (op === "reponseDemo") return { demo: args[0] };
    return null;
  });
  const capture = { arreter: vi.fn(async () => void journal.push("audio_arreter")) };
  const finirTranscription = vi.fn(async () => void journal.push("transcription_finir"));
  const usageEnvoyes: EvenementUsage[] = [];
  const generer = vi.fn<DependancesCycle["generer"]>(
    o.generer ?? (async (tache): Promise<ResultatAide> => ({ resultat: { tache }, modele: "m-live", demo: false })),
  );
  const enregistrement = {
    demarrer: vi.fn((id: string) => void journal.push(`enregistrement_demarrer:${id}`)),
    pause: vi.fn(() => void journal.push("enregistrement_pause")),
    reprendre: vi.fn(() => void journal.push("enregistrement_reprendre")),
    arreter: vi.fn(() => void journal.push("enregistrement_arreter")),
  };
  const cartes = { poser: vi.fn(), retirer: vi.fn() };
  const montrerSouffleur = vi.fn();
  const usage = new FileUsage({
    horloge,
    connecte: () => true,
    envoyer:
      o.envoyerUsage ??
      (async (e) => {
        usageEnvoyes.push(e);
        return 201;
      }),
  });
  const d: DependancesCycle = {
    horloge,
    suffixe: (k) => String(++n).padStart(k, "0"),
    langue: () => "fr",
    etat: () => etat.value,
    ajouter: (col, rec) => ajouter(col, rec),
    maj: (col, id, patch) => maj(col, id, patch),
    catalogue: () => CATALOGUE,
    moteur: moteur as unknown as DependancesCycle["moteur"],
    audio:
      o.audio ??
      (async (canaux) => {
        journal.push(`audio_demarrer:${canaux}`);
        return capture;
      }),
    transcription:
      o.transcription ??
      (async () => {
        journal.push("transcription_ouvrir");
        return { paquet: () => {}, finir: finirTranscription };
      }),
    generer,
    marqueur,
    enregistrement,
    usage,
    cartes,
    compteId: () => o.compteId ?? null,
    reglagesLive: () => o.reglagesLive ?? null,
    vitesseDemo: o.vitesseDemo ? () => o.vitesseDemo! : undefined,
    differe: o.differe,
    montrerSouffleur,
  };
  const cycle = new CycleAppel(d);
  const record = () => etat.value.appels.find((a) => a.id === cycle.appelId.value) ?? null;
  /** A transcribed segment at the given call times. */
  const dire = (locuteur: "vous" | "prospect", texte: string, debutMs: number, finMs: number, final = true) =>
    cycle.transcript.recevoir({ locuteur, texte, final, debutMs, finMs } satisfies Segment);
  return {
    horloge,
    cycle,
    d,
    moteur,
    generer,
    capture,
    enregistrement,
    cartes,
    montrerSouffleur,
    usage,
    usageEnvoyes,
    journal,
    record,
    dire,
    marques: () => marques,
  };
}
