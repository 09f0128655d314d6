// Building a batch: the local records whose `majLe` differs from the one last acknowledged, the
// tombstones of records deleted since, and the company profile when its fingerprint changed, within
// the record, call and byte limits. The rest is counted as waiting.
import type { ModifDistante } from "../etat/distant";
import type { Enregistrement, Etat } from "../etat/types";
import { empreinte, LIMITES, LOCALES, ORDRE_ENVOI, profilVide, type EmpreinteDatee, type EtatSynchro } from "./modele";

export interface Lot {
  changements: Record<string, Record<string, unknown>[]>;
  /** Per collection, id → the `majLe` sent (records and tombstones). */
  envoyes: Record<string, Record<string, string>>;
  /** Per collection, the ids sent as tombstones. */
  tombes: Record<string, Set<string>>;
  /** The company profile sent, if any. */
  entreprise?: EmpreinteDatee;
  /** Records that had no `majLe`: they get the one sent. */
  estampilles: ModifDistante[];
  nombre: number;
  appels: number;
  octets: number;
  /** Changes left for a later batch. */
  enAttente: number;
}

export interface ContexteLot {
  compteId: string;
  /** Now, on the server's clock, as ISO text; and in ms. */
  maintenant: string;
  maintenantMs: number;
  limiteEnregistrements: number;
  limiteAppels: number;
  delaiAppelEnCours: number;
  /** Lets the page breathe during a long build; called every few hundred records. */
  ceder?: () => Promise<void>;
}

const RETIRES = ["compteId", "creePar", "majPar"];
/** Longest stretch of batch building before the page gets a turn, ms. */
const TRANCHE_MS = 6;

function copieEnvoyee(col: string, r: Enregistrement, majLe: string): Record<string, unknown> {
  const c: Record<string, unknown> = { ...r, majLe };
  for (const k of RETIRES) delete c[k];
  if (col === "appels") delete c.enregistrement;
  return c;
}

/** UTF-8 length of a text without building its bytes. */
export function octetsUtf8(t: string): number {
  let n = t.length;
  for (let i = 0; i < t.length; i++) {
    const c = t.charCodeAt(i);
    if (c >= 0x80) n += c >= 0x800 && !(c >= 0xd800 && c <= 0xdfff) ? 2 : 1;
  }
  return n;
}

function liste(e: Etat, col: string): Enregistrement[] {
  const v = e[col];
  return Array.isArray(v) ? (v as Enregistrement[]) : [];
}

/** Whether the local data holds anything of the user's (before a first link to an account). */
export function comptesLocaux(e: Etat): Record<string, number> {
  const r: Record<string, number> = {
    contacts: e.contacts.length,
    interactions: e.interactions.length,
    appels: e.appels.length,
    profilsClients: e.profilsClients.length,
    objections: e.objections.length,
    entreprise: profilVide(e.entreprise) ? 0 : 1,
  };
  return r;
}

/**
 * The next batch. Tombstones dropped for records that came back, and deletions noticed now, are
 * written into `s`; nothing else of `s` changes.
 */
export async function construireLot(e: Etat, s: EtatSynchro, x: ContexteLot): Promise<Lot> {
  const lot: Lot = {
    changements: {},
    envoyes: {},
    tombes: {},
    estampilles: [],
    nombre: 0,
    appels: 0,
    octets: 2,
    enAttente: 0,
  };
  let plein = false;
  const place = (estAppel: boolean) =>
    !plein && lot.nombre < x.limiteEnregistrements && (!estAppel || lot.appels < x.limiteAppels);
  const prendre = (col: string, copie: Record<string, unknown>, estAppel: boolean): boolean => {
    if (!place(estAppel)) {
      lot.enAttente++;
      return false;
    }
    const octets = octetsUtf8(JSON.stringify(copie)) + 1;
    // A single larger record still goes alone.
    if (lot.nombre > 0 && lot.octets + octets > LIMITES.octets) {
      plein = true;
      lot.enAttente++;
      return false;
    }
    (lot.changements[col] ??= []).push(copie);
    lot.nombre++;
    if (estAppel) lot.appels++;
    lot.octets += octets;
    return true;
  };

  // Company profile.
  if (!profilVide(e.entreprise)) {
    const emp = empreinte(e.entreprise);
    if (emp !== s.entrepriseSynchro?.empreinte) {
      const creeLe = s.entrepriseSynchro?.creeLe || s.entrepriseLocale?.creeLe || x.maintenant;
      const majLe = s.entrepriseLocale?.majLe || x.maintenant;
      if (prendre("entreprises_profil", { ...e.entreprise, id: "_", creeLe, majLe }, false))
        lot.entreprise = { empreinte: emp, majLe, creeLe };
    }
  }

  const tests = new Set(e.contacts.filter((c) => c.test).map((c) => c.id));
  const autres = new Set(s.autres);
  let vus = 0;
  let depuisPause = performance.now();
  for (const col of ORDRE_ENVOI) {
    const local = LOCALES[col];
    const connus = (s.connus[col] ??= {});
    const supp = (s.suppressions[col] ??= {});
    const envoyes: Record<string, string> = (lot.envoyes[col] = {});
    const tombes: Set<string> = (lot.tombes[col] = new Set());
    const presents = new Set<string>();
    const estampilles: Enregistrement[] = [];
    for (const r of liste(e, local)) {
      if (x.ceder && ++vus % 32 === 0 && performance.now() - depuisPause > TRANCHE_MS) {
        await x.ceder();
        depuisPause = performance.now();
      }
      if (typeof r?.id !== "string") continue;
      presents.add(r.id);
      // A tombstone for an id that reappeared is dropped.
      if (r.id in supp) delete supp[r.id];
      if (r.majLe && r.majLe === connus[r.id]) continue;
      if (col === "contacts" && r.test) continue;
      if (col === "interactions" && tests.has(String(r.contactId ?? ""))) continue;
      if (col === "appels") {
        if (tests.has(String(r.contactId ?? ""))) continue;
        if (autres.has(r.id) || (typeof r.compteId === "string" && r.compteId && r.compteId !== x.compteId)) continue;
        const point = s.pointsAppels[r.id];
        if (point && x.maintenantMs - Date.parse(point) < x.delaiAppelEnCours) continue;
      }
      const majLe = r.majLe || x.maintenant;
      if (!place(col === "appels")) {
        lot.enAttente++;
        continue;
      }
      if (prendre(col, copieEnvoyee(col, r, majLe), col === "appels")) {
        envoyes[r.id] = majLe;
        if (!r.majLe) estampilles.push({ ...r, majLe });
      }
    }
    if (estampilles.length) lot.estampilles.push({ col: local, mettre: estampilles });
    for (const id of Object.keys(connus)) {
      if (presents.has(id) || id in supp) continue;
      if (col === "appels" && autres.has(id)) {
        // Other members' calls are only forgotten: they are theirs to delete.
        delete connus[id];
        continue;
      }
      supp[id] = x.maintenant;
    }
    for (const [id, le] of Object.entries(supp)) {
      if (presents.has(id)) continue;
      if (prendre(col, { id, supprimeLe: le, majLe: le }, col === "appels")) {
        envoyes[id] = le;
        tombes.add(id);
      }
    }
  }
  return lot;
}
