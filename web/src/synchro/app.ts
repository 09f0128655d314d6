// The application's one sync service, wired to the backend client, the host's file store and the
// state store; and its start and stop with the session.
import { effect } from "@preact/signals";
import { backend } from "../backend";
import { magasinHote } from "../donnees/magasin";
import { appliquerDistant, viderDistant } from "../etat/distant";
import { definirHorloge, espace, etat, statutEtat, surChangement } from "../etat/store";
import { viderSauvegarde } from "../etat/vie";
import { fsHote, horodatage, nomLibre } from "../espaces/fs";
import { ServiceSynchro, type CompteSynchro, type DependancesSynchro } from "./service";

let instance: ServiceSynchro | null = null;

/** Copies the active space's documents into "Espaces/Sauvegardes/<raison>-<time>" before they are emptied. */
async function mettreDeCoteHote(raison: string): Promise<void> {
  await viderSauvegarde();
  const dossier = await nomLibre(fsHote, "donnees", `Espaces/Sauvegardes/${raison}-${horodatage(new Date())}`);
  await fsHote.creer("donnees", dossier);
  for (const doc of ["etat.json", "synchro.json"]) {
    const t = await magasinHote.lire(doc);
    if (t !== null) await fsHote.ecrire("donnees", `${dossier}/${doc}`, t);
  }
}

function dependances(): DependancesSynchro {
  const c = backend();
  return {
    rpc: (nom, args, o) => c.rpc(nom, args, o),
    connecte: () => !!c.session.value,
    magasin: magasinHote,
    document: {
      lire: () => etat.value,
      appliquer: (m, e) => void appliquerDistant(m, e),
      vider: viderDistant,
      surChangement,
    },
    definirDecalage: (ms) => definirHorloge(() => new Date(Date.now() + ms)),
    maintenant: () => Date.now(),
    planifier: (ms, f) => {
      const t = setTimeout(f, ms);
      return () => clearTimeout(t);
    },
    aLeFocus: () => typeof document === "undefined" || document.hasFocus(),
    mettreDeCote: mettreDeCoteHote,
    relireCompte: () => relireCompte(),
    ceder: () => new Promise((ok) => setTimeout(ok, 0)),
  };
}

/** The application's sync service. */
export function synchro(): ServiceSynchro {
  instance ??= new ServiceSynchro(dependances());
  return instance;
}

/** Reads the account data and (re)starts synchronisation with it. */
export async function relireCompte(): Promise<void> {
  const c = backend();
  if (!c.session.value) return;
  const compte = await c.rpc<CompteSynchro & { organisation_id?: string | null }>("mon_compte");
  if (compte && typeof compte.id === "string") await synchro().demarrer(compte);
}

/** Call this with each refresh of the account data made elsewhere. */
export function surCompte(compte: CompteSynchro): Promise<void> {
  return synchro().demarrer(compte);
}

/** The sign-out flow awaits this before forgetting the session: one last run, then stop. */
export function avantDeconnexion(): Promise<void> {
  return synchro().deconnexion();
}

let branche = false;

/**
 * Starts synchronisation once the signed-in account's own space is open and loaded, and stops it
 * when the session goes; the state's life opens the spaces, this only follows.
 */
export function brancherSynchro(): () => void {
  if (branche) return () => {};
  branche = true;
  const c = backend();
  let demarrePour: string | null = null;
  const arret = effect(() => {
    const s = c.session.value;
    const e = espace.value;
    const pret = statutEtat.value === "pret";
    if (!s) {
      if (demarrePour) synchro().arreter();
      demarrePour = null;
      return;
    }
    if (!pret || e.mode !== "compte" || e.compteId !== s.utilisateur.id || demarrePour === s.utilisateur.id) return;
    demarrePour = s.utilisateur.id;
    void relireCompte().catch(() => {
      demarrePour = null;
    });
  });
  return () => {
    arret();
    branche = false;
  };
}
