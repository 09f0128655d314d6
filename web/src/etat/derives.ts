// Derived signals shared by the screens. Recomputed only when the collections they read change,
// not on every change of the state (settings, company, ...).
import { computed } from "@preact/signals";
import { lignesAppels, type LigneAppel } from "./selecteurs";
import { etat } from "./store";
import type { Appel, Contact } from "./types";

let cle: { appels: Appel[]; contacts: Contact[] } | null = null;
let valeur: LigneAppel[] = [];

/** Every call with its contact, newest first. */
export const appelsTries = computed<LigneAppel[]>(() => {
  const { appels, contacts } = etat.value;
  if (!cle || cle.appels !== appels || cle.contacts !== contacts) {
    cle = { appels, contacts };
    valeur = lignesAppels({ appels, contacts });
  }
  return valeur;
});
