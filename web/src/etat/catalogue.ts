// The Engine's catalogue (call types, pipeline stages, ...) in the interface language, fetched
// once per language by the state's life (vie.ts). Screens read it here, never from the Engine.
import { computed, signal } from "@preact/signals";

export const catalogue = signal<Record<string, unknown> | null>(null);

export interface Libelle {
  id: string;
  label: string;
  [cle: string]: unknown;
}

function liste(nom: string): Libelle[] {
  const v = catalogue.value?.[nom];
  return Array.isArray(v) ? (v.filter((x) => x && typeof x === "object" && typeof x.id === "string") as Libelle[]) : [];
}

/** Pipeline stages in order: id, label, couleur, fond. */
export const etapesPipeline = computed(() => liste("ETAPES") as (Libelle & { couleur?: string; fond?: string })[]);
export const typesAppel = computed(() => liste("TYPES_APPEL"));
export const typesInteraction = computed(() => liste("TYPES_INTERACTION"));

/** The label of an id in one of the catalogue's lists, or the id itself. */
export function libelle(nom: string, id: string | undefined | null): string {
  if (!id) return "";
  return liste(nom).find((x) => x.id === id)?.label ?? id;
}
