// Computers for the sync tests: each has its own state store (a fresh copy of the store's module),
// its own file store in memory, its own backend client signed in to the stand-in, a clock the test
// moves, and timers the test fires. The stand-in is reached over real HTTP.
import { vi } from "vitest";
import { connexionMotDePasse } from "../../src/backend/auth";
import type { Magasin } from "../../src/donnees/magasin";
import type { Etat } from "../../src/etat/types";
import type { DelaisSynchro } from "../../src/synchro/modele";
import type { CompteSynchro, ServiceSynchro } from "../../src/synchro/service";
import { banc, MOT_DE_PASSE, type Banc } from "../backend/outils";

export { banc, MOT_DE_PASSE };

export class MagasinMemoire implements Magasin {
  readonly docs = new Map<string, string>();
  async lire(nom: string) {
    return this.docs.get(nom) ?? null;
  }
  async ecrire(nom: string, contenu: string) {
    this.docs.set(nom, contenu);
  }
  async mettreDeCote(nom: string) {
    this.docs.delete(nom);
  }
}

export interface Minuterie {
  ms: number;
  f: () => void;
  annulee: boolean;
}

export interface Poste {
  nom: string;
  store: typeof import("../../src/etat/store");
  /** This computer's copy of the limits and constants (tests may lower them). */
  modele: typeof import("../../src/synchro/modele");
  service: ServiceSynchro;
  magasin: MagasinMemoire;
  client: ReturnType<Banc["nouveauClient"]>;
  compte: CompteSynchro;
  horloge: { ms: number };
  minuteries: Minuterie[];
  deCote: string[];
  relus: number;
  enregistrementsSupprimes: string[];
  /** Whether the window has the focus. */
  focus: boolean;
  /** Every answer of the procedure this computer received, in order. */
  reponses: unknown[];
  /** Fires the pending timers of that delay (all when none is given). */
  declencher(ms?: number): void;
  etat(): Etat;
}

export const T0 = Date.parse("2026-03-02T10:00:00.000Z");

/**
 * A computer signed in as `email`. Its clock starts at `horloge` (shared between computers when
 * given the same object); `decalage`: whether the server's time is used as the account data says.
 */
export async function poste(
  b: Banc,
  email: string,
  o: {
    horloge?: { ms: number };
    etat?: Partial<Etat>;
    synchro?: Record<string, unknown>;
    serveurMaintenant?: boolean;
    delais?: Partial<DelaisSynchro>;
  } = {},
): Promise<Poste> {
  vi.resetModules();
  const store = await import("../../src/etat/store");
  const distant = await import("../../src/etat/distant");
  const { ServiceSynchro } = await import("../../src/synchro/service");
  const modele = await import("../../src/synchro/modele");
  const client = b.nouveauClient();
  await connexionMotDePasse(client, email, MOT_DE_PASSE);
  const horloge = o.horloge ?? { ms: T0 };
  store.definirHorloge(() => new Date(horloge.ms));
  if (o.etat) store.remplacerEtat({ ...store.etatVide(), ...o.etat } as Etat);
  const magasin = new MagasinMemoire();
  if (o.synchro) magasin.docs.set("synchro.json", JSON.stringify(o.synchro));
  const minuteries: Minuterie[] = [];
  const p: Poste = {
    nom: email,
    store,
    modele,
    magasin,
    client,
    compte: { id: "" },
    horloge,
    minuteries,
    deCote: [],
    relus: 0,
    enregistrementsSupprimes: [],
    reponses: [],
    focus: false,
    declencher(ms) {
      const dues = minuteries.filter((m) => !m.annulee && (ms === undefined || m.ms === ms));
      for (const m of dues) {
        m.annulee = true;
        m.f();
      }
    },
    etat: () => store.etat.value,
    service: null as unknown as ServiceSynchro,
  };
  p.service = new ServiceSynchro({
    rpc: async (nom, args, opt) => {
      const r = await client.rpc(nom, args, opt);
      p.reponses.push(r);
      return r;
    },
    connecte: () => !!client.session.value,
    magasin,
    document: {
      lire: () => store.etat.value,
      appliquer: (m, e) => void distant.appliquerDistant(m, e),
      vider: distant.viderDistant,
      surChangement: store.surChangement,
    },
    definirDecalage: (ms) => store.definirHorloge(() => new Date(horloge.ms + ms)),
    maintenant: () => horloge.ms,
    planifier: (ms, f) => {
      const m = { ms, f, annulee: false };
      minuteries.push(m);
      return () => {
        m.annulee = true;
      };
    },
    aLeFocus: () => p.focus,
    mettreDeCote: async (r) => {
      p.deCote.push(r);
    },
    relireCompte: async () => {
      p.relus++;
    },
    supprimerEnregistrement: async (a) => {
      p.enregistrementsSupprimes.push(a.id);
    },
    delais: o.delais,
  });
  const compte = await client.rpc<CompteSynchro>("mon_compte");
  p.compte = o.serveurMaintenant ? compte : { ...compte, serveur_maintenant: undefined };
  return p;
}

/** Starts the service and lets its first run end. */
export async function demarrer(p: Poste): Promise<void> {
  await p.service.demarrer(p.compte);
  await p.service.executerMaintenant();
}

/** Runs until nothing waits on either computer (a few passes settle what each learns from the other). */
export async function converger(postes: Poste[], passes = 4): Promise<void> {
  for (let i = 0; i < passes; i++) for (const p of postes) await p.service.executerMaintenant();
}

/** A document reduced to what synchronisation carries, sorted, for comparisons. */
export function contenu(e: Etat, cols = ["contacts", "interactions", "appels", "profilsClients", "objections"]) {
  const r: Record<string, unknown> = {};
  for (const c of cols) {
    const l = (Array.isArray(e[c]) ? (e[c] as { id: string }[]) : []).map((x) => {
      const { compteId: _c, ...reste } = x as Record<string, unknown>;
      return reste;
    });
    r[c] = l.sort((a, b) => String(a.id).localeCompare(String(b.id)));
  }
  return r;
}
