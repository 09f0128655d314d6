// The call list's filters, kept while the page lives so that coming back from a call finds them.
import { signal } from "@preact/signals";
import { FILTRES_VIDES, type FiltresAppels } from "../../etat/selecteurs";

export const filtresAppels = signal<FiltresAppels>(FILTRES_VIDES);

export function changerFiltre(patch: Partial<FiltresAppels>): void {
  filtresAppels.value = { ...filtresAppels.value, ...patch };
}

export const filtresActifs = (f: FiltresAppels) =>
  f.texte.trim() !== "" || f.type !== "" || f.periode !== "tout" || f.score !== "tous";
