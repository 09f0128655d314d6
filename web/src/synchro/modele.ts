// The synchronisation's data: the server collections and their local lists, the limits and
// delays, the bookkeeping kept in "synchro.json", the time comparison and the company fingerprint.

/** Server collection → list of the state document ("entreprise" is the one company profile). */
export const LOCALES = {
  entreprises_profil: "entreprise",
  offres: "offres",
  profils_clients: "profilsClients",
  objections_lib: "objections",
  contacts: "contacts",
  interactions: "interactions",
  appels: "appels",
  frameworks: "frameworks",
} as const;

export type ColServeur = keyof typeof LOCALES;

/** Order in which received changes are applied. */
export const ORDRE_RECEPTION: ColServeur[] = [
  "entreprises_profil",
  "offres",
  "profils_clients",
  "objections_lib",
  "contacts",
  "interactions",
  "appels",
  "frameworks",
];

/** Order in which local records are sent (the company profile goes first, apart). */
export const ORDRE_ENVOI: Exclude<ColServeur, "entreprises_profil">[] = [
  "offres",
  "frameworks",
  "profils_clients",
  "objections_lib",
  "contacts",
  "interactions",
  "appels",
];

export const LIMITES = {
  enregistrements: 1000,
  appels: 50,
  octets: 1_000_000,
  /** Records per page asked of the server. */
  page: 500,
  pagesIncompletes: 500,
  tours: 20,
};

/** Delays in ms. Tests shorten them; nothing else should. */
export const DELAIS_SYNCHRO = {
  periodique: 60000,
  apresChangement: 3000,
  appelEnCours: 300000,
  finAppel: 500,
  reseau: [5000, 15000, 60000, 300000],
  autreEchec: 60000,
  procedure: 45000,
  conservation: 24 * 3600 * 1000,
  deconnexion: 8000,
};
export type DelaisSynchro = typeof DELAIS_SYNCHRO;

export interface EmpreinteDatee {
  empreinte: string;
  majLe: string;
  creeLe: string;
}

export interface RefusVu {
  collection: string;
  id: string;
  raison: string;
  le: string;
}

/** The bookkeeping written to "synchro.json" after every change. */
export interface EtatSynchro {
  compteId: string | null;
  organisationId: string | null;
  roleOrg: string | null;
  equipe: boolean;
  depuis?: string;
  connus: Record<string, Record<string, string>>;
  suppressions: Record<string, Record<string, string>>;
  autres: string[];
  pointsAppels: Record<string, string>;
  frameworksCharges: boolean;
  offresChargees: boolean;
  entrepriseSynchro?: EmpreinteDatee;
  entrepriseLocale?: EmpreinteDatee;
  /** Collections whose complete reload was asked for by a refusal. */
  aRecharger: string[];
  /** The last refusals, newest last, for display. */
  refus: RefusVu[];
}

export function etatSynchroVide(compte: {
  compteId: string | null;
  organisationId: string | null;
  roleOrg: string | null;
  equipe: boolean;
}): EtatSynchro {
  return {
    ...compte,
    connus: {},
    suppressions: {},
    autres: [],
    pointsAppels: {},
    frameworksCharges: false,
    offresChargees: false,
    aRecharger: [],
    refus: [],
  };
}

const objet = (v: unknown): Record<string, unknown> =>
  v && typeof v === "object" && !Array.isArray(v) ? (v as Record<string, unknown>) : {};
const texte = (v: unknown): string | null => (typeof v === "string" ? v : null);

function tableDeTextes(v: unknown): Record<string, Record<string, string>> {
  const r: Record<string, Record<string, string>> = {};
  for (const [col, ids] of Object.entries(objet(v))) {
    const t: Record<string, string> = {};
    for (const [id, m] of Object.entries(objet(ids))) if (typeof m === "string") t[id] = m;
    r[col] = t;
  }
  return r;
}

function empreinteDatee(v: unknown): EmpreinteDatee | undefined {
  const o = objet(v);
  const e = texte(o.empreinte);
  return e === null ? undefined : { empreinte: e, majLe: texte(o.majLe) ?? "", creeLe: texte(o.creeLe) ?? "" };
}

/** The stored bookkeeping, whatever its shape: unknown or damaged members take their empty value. */
export function lireEtatSynchro(brut: Record<string, unknown> | null): EtatSynchro | null {
  if (!brut) return null;
  const s: EtatSynchro = {
    compteId: texte(brut.compteId),
    organisationId: texte(brut.organisationId),
    roleOrg: texte(brut.roleOrg),
    equipe: brut.equipe === true,
    connus: tableDeTextes(brut.connus),
    suppressions: tableDeTextes(brut.suppressions),
    autres: Array.isArray(brut.autres) ? brut.autres.filter((x): x is string => typeof x === "string") : [],
    pointsAppels: Object.fromEntries(
      Object.entries(objet(brut.pointsAppels)).filter(([, v]) => typeof v === "string"),
    ) as Record<string, string>,
    frameworksCharges: brut.frameworksCharges === true,
    offresChargees: brut.offresChargees === true,
    aRecharger: Array.isArray(brut.aRecharger) ? brut.aRecharger.filter((x): x is string => x in LOCALES) : [],
    refus: Array.isArray(brut.refus)
      ? brut.refus
          .map(objet)
          .filter((r) => typeof r.id === "string" && typeof r.raison === "string")
          .map((r) => ({
            collection: String(r.collection ?? ""),
            id: String(r.id),
            raison: String(r.raison),
            le: String(r.le ?? ""),
          }))
      : [],
  };
  const depuis = texte(brut.depuis);
  if (depuis !== null) s.depuis = depuis;
  const es = empreinteDatee(brut.entrepriseSynchro);
  if (es) s.entrepriseSynchro = es;
  const el = empreinteDatee(brut.entrepriseLocale);
  if (el) s.entrepriseLocale = el;
  return s;
}

/** Instants compared to the second, then by their fraction up to 6 digits (as text, never as a float). */
export function comparerMajLe(a: unknown, b: unknown): number {
  const [sa, fa] = decouperInstant(a);
  const [sb, fb] = decouperInstant(b);
  if (sa !== sb) return sa < sb ? -1 : 1;
  return fa === fb ? 0 : fa < fb ? -1 : 1;
}

function decouperInstant(v: unknown): [number, string] {
  const t = typeof v === "string" ? v : "";
  const m = /^(.*T\d{2}:\d{2}:\d{2})(?:\.(\d+))?(.*)$/.exec(t);
  if (!m) return [Date.parse(t) || 0, "000000"];
  return [Date.parse(m[1] + (m[3] || "Z")) || 0, (m[2] ?? "").slice(0, 6).padEnd(6, "0")];
}

/** JSON with object keys sorted at every level. */
export function jsonTrie(v: unknown): string {
  if (Array.isArray(v)) return `[${v.map((x) => (x === undefined ? "null" : jsonTrie(x))).join(",")}]`;
  if (v && typeof v === "object") {
    const cles = Object.keys(v)
      .filter((k) => (v as Record<string, unknown>)[k] !== undefined)
      .sort();
    return `{${cles.map((k) => `${JSON.stringify(k)}:${jsonTrie((v as Record<string, unknown>)[k])}`).join(",")}}`;
  }
  return JSON.stringify(v) ?? "null";
}

/** The company fingerprint: 32-bit FNV-1a of the sorted JSON's UTF-16 code units, hex, "-", its length. */
export function empreinte(profil: Record<string, unknown>): string {
  const t = jsonTrie(profil);
  let h = 2166136261;
  for (let i = 0; i < t.length; i++) {
    h ^= t.charCodeAt(i);
    h = Math.imul(h, 16777619) >>> 0;
  }
  return `${h.toString(16)}-${t.length}`;
}

/** Members of a received company profile that are the server's, not the profile's. */
export const CHAMPS_SERVEUR_ENTREPRISE = [
  "id",
  "creeLe",
  "majLe",
  "supprimeLe",
  "creePar",
  "majPar",
  "compteId",
  "organisationId",
];

export function profilVide(p: Record<string, unknown>): boolean {
  return Object.values(p).every(
    (v) => v === undefined || v === null || v === "" || (typeof v === "object" && profilVide(v as Record<string, unknown>)),
  );
}
