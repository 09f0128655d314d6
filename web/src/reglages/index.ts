// What the settings screen needs from the host: the interface language, the launch options, the
// data folder, the discreet windows and background mode. Screens call these, never the host.
import { signal } from "@preact/signals";
import { majReglages, etat } from "../etat";
import { ErreurHote, hoteDisponible, invoke } from "../hote";
import { memoriserLangue, type Langue } from "../i18n";
import { changerDiscretSouffleur } from "../souffleur/controle";

export * from "./essai";

/** Switches the interface at once and tells the host, whose messages follow the same language. */
export function changerLangueInterface(l: Langue): void {
  memoriserLangue(l);
  if (hoteDisponible()) invoke("langue_definir", { langue: l }).catch(() => {});
}

export interface OptionsLancement {
  demo: boolean;
  oubliSecondes: [number, number, number] | null;
}

export const optionsLancement = signal<OptionsLancement | null>(null);
export const erreurOptions = signal<string | null>(null);

/** The launch options do not change while the process runs: read once. */
export async function chargerOptionsLancement(): Promise<void> {
  if (optionsLancement.value) return;
  try {
    optionsLancement.value = await invoke("lancement_options");
    erreurOptions.value = null;
  } catch (e) {
    erreurOptions.value = message(e);
  }
}

export const cheminDonnees = signal<string | null>(null);
export const erreurDonnees = signal<string | null>(null);

export async function lireCheminDonnees(): Promise<void> {
  try {
    cheminDonnees.value = await invoke("dossier_donnees_chemin");
    erreurDonnees.value = null;
  } catch (e) {
    erreurDonnees.value = message(e);
  }
}

/** Opens the data folder in the desktop's file manager; the failure's text, or null. */
export async function ouvrirDossierDonnees(): Promise<string | null> {
  try {
    await invoke("dossier_donnees_ouvrir");
    return null;
  } catch (e) {
    return message(e);
  }
}

/** The settings' `discret` (absent means on). */
export function discretActif(): boolean {
  return etat.value.reglages.discret !== false;
}

/** Stores the choice, then applies it to the prompter if it is open. */
export async function reglerDiscret(actif: boolean): Promise<void> {
  majReglages({ discret: actif });
  if (hoteDisponible()) await changerDiscretSouffleur(actif).catch(() => {});
}

/** The settings' `arrierePlan` (absent means on). */
export function arrierePlanActif(): boolean {
  return etat.value.reglages.arrierePlan !== false;
}

export function reglerArrierePlan(actif: boolean): void {
  majReglages({ arrierePlan: actif });
}

/** "micro": the microphone alone; "micro+onglet": the microphone and the computer audio. */
export type SourceAudio = "micro" | "micro+onglet";

/** The audio source of calls (`reglages.audio.source`); microphone and computer audio by default. */
export function sourceAudio(): SourceAudio {
  const a = etat.value.reglages.audio;
  const s = a && typeof a === "object" ? (a as { source?: unknown }).source : undefined;
  return s === "micro" ? "micro" : "micro+onglet";
}

export function reglerSourceAudio(source: SourceAudio): void {
  majReglages({ audio: { source } });
}

function message(e: unknown): string {
  return e instanceof ErreurHote || e instanceof Error ? e.message : String(e);
}
