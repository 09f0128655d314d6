// The application's backend client: deployment configuration, the host's vault and browser opener,
// and the sign-in links delivered by the host as "lien-profond" events (payload: the URL).
import { signal } from "@preact/signals";
import { ecouter, hoteDisponible, invoke, service } from "../hote";
import { estLienConnexion, traiterLienConnexion, type ResultatLien } from "./auth";
import { ClientBackend } from "./client";
import { deploiement } from "./config";
import { ErreurBackend } from "./erreurs";
import { M } from "./messages";
import { CoffreMemoire, CoffrePage, type Coffre } from "./session";

export * from "./auth";
export { ClientBackend, DELAIS, type OptionsClient, type RaisonSession } from "./client";
export { backendConfigure, deploiement, sourcesConnexion } from "./config";
export { traduire } from "./dictionnaire";
export { ErreurBackend, estErreurBackend } from "./erreurs";
export { generer, TACHES_LIVE, type ResultatGenerer } from "./generer";
export { aideChat, murmur, type DemandeMurmur, type ReponseMurmur } from "./murmur";
export type { Session, Utilisateur } from "./session";
export { codeRequis } from "./session";

/** The credential vault of the host (secret_lire, secret_ecrire, secret_effacer). */
class CoffreHote implements Coffre {
  lire(cle: string) {
    return invoke("secret_lire", { cle });
  }
  async ecrire(cle: string, valeur: string) {
    await invoke("secret_ecrire", { cle, valeur });
  }
  async effacer(cle: string) {
    await invoke("secret_effacer", { cle });
  }
}

function coffreParDefaut(): Coffre {
  if (hoteDisponible()) return new CoffreHote();
  try {
    sessionStorage.getItem("kv");
    return new CoffrePage();
  } catch {
    return new CoffreMemoire();
  }
}

let instance: ClientBackend | null = null;

export function backend(): ClientBackend {
  if (!instance) {
    instance = new ClientBackend({
      config: () => deploiement().backend,
      coffre: coffreParDefaut(),
      ouvrirUrl: (url) => (hoteDisponible() ? service("ouvrir_url", { url }) : Promise.resolve(window.open(url, "_blank"))),
    });
  }
  return instance;
}

/** The outcome of the last sign-in link, for the sign-in screen. */
export const resultatLien = signal<{ genre: ResultatLien["genre"]; codeRequis: boolean } | { erreur: string } | null>(null);

/** Handles one deep link if it is a sign-in link; other links are left to their features. */
export async function recevoirLien(url: unknown, c: ClientBackend = backend()): Promise<void> {
  if (typeof url !== "string" || !estLienConnexion(url)) return;
  try {
    const r = await traiterLienConnexion(c, url);
    resultatLien.value = { genre: r.genre, codeRequis: r.codeRequis };
  } catch (e) {
    resultatLien.value = { erreur: e instanceof ErreurBackend ? e.texteFr : M.generique };
  }
}

let demarre = false;

// The account of the last session (an id, not a secret), so that its per-account vault entry is
// found at the next start until the spaces registry says which account is active.
const CLE_DERNIER_COMPTE = "kv.backend.compte";

function memoriserCompte(id: string | null): void {
  try {
    if (id) localStorage.setItem(CLE_DERNIER_COMPTE, id);
    else localStorage.removeItem(CLE_DERNIER_COMPTE);
  } catch {
    // Without storage the single-account entry still restores the session.
  }
}

export function dernierCompte(): string | null {
  try {
    return localStorage.getItem(CLE_DERNIER_COMPTE);
  } catch {
    return null;
  }
}

/** At start: restores the session from the vault and listens for sign-in links. */
export async function demarrerBackend(idCompte: string | null = null): Promise<void> {
  if (demarre) return;
  demarre = true;
  const c = backend();
  // Deep links come from the host only: a window of the application cannot forge one.
  ecouter<string>("lien-profond", (e) => {
    if (e.source === "") void recevoirLien(e.charge, c);
  });
  c.surSession((s, raison) => {
    if (s) memoriserCompte(s.utilisateur.id);
    else if (raison === "deconnexion" || raison === "expiration") memoriserCompte(null);
  });
  if (c.configure()) await c.restaurer(idCompte ?? dernierCompte());
}
