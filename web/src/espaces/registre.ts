// The space registry ("Espaces/espaces.json"): which accounts have a space on this computer, which
// one is active, and where each space's folder is.

export interface EntreeEspace {
  /** The account's identifier. */
  id: string;
  email: string;
  nomCompte: string;
  nomEspace: string;
  formule: string;
  roleOrg: string | null;
  equipe: boolean;
  /** The space folder; empty means it is derived from the identifier. */
  dossier: string;
  /** ISO date-time of the last opening. */
  ouvertLe: string | null;
  deconnecte: boolean;
}

export interface Registre {
  version: 1;
  actif: string | null;
  espaces: EntreeEspace[];
}

export const CHEMIN_REGISTRE = "Espaces/espaces.json";

/**
 * The demonstration's own space: never an account's (an account id is at least 8 characters, so
 * none is named after it) and never listed in the registry.
 */
export const NOM_ESPACE_DEMO = "demo";
export const DOSSIER_DEMO = `Espaces/${NOM_ESPACE_DEMO}`;

export function registreVide(): Registre {
  return { version: 1, actif: null, espaces: [] };
}

function texte(v: unknown): string {
  return typeof v === "string" ? v : "";
}

/** Entry with every field filled, from an account's known values. */
export function entree(id: string, champs: Partial<Omit<EntreeEspace, "id">> = {}): EntreeEspace {
  return {
    id,
    email: champs.email ?? "",
    nomCompte: champs.nomCompte ?? "",
    nomEspace: champs.nomEspace ?? "",
    formule: champs.formule ?? "",
    roleOrg: champs.roleOrg ?? null,
    equipe: champs.equipe ?? false,
    dossier: champs.dossier ?? "",
    ouvertLe: champs.ouvertLe ?? null,
    deconnecte: champs.deconnecte ?? false,
  };
}

/**
 * A registry from parsed JSON: entries without an identifier or with one already seen are dropped,
 * missing strings become empty, and `actif` is kept only when it names an entry.
 */
export function lireRegistre(brut: unknown): Registre {
  const r = registreVide();
  const o = typeof brut === "object" && brut !== null ? (brut as Record<string, unknown>) : {};
  const vus = new Set<string>();
  for (const e of Array.isArray(o.espaces) ? o.espaces : []) {
    if (typeof e !== "object" || e === null) continue;
    const x = e as Record<string, unknown>;
    if (typeof x.id !== "string" || !x.id || vus.has(x.id)) continue;
    vus.add(x.id);
    r.espaces.push({
      id: x.id,
      email: texte(x.email),
      nomCompte: texte(x.nomCompte),
      nomEspace: texte(x.nomEspace),
      formule: texte(x.formule),
      roleOrg: typeof x.roleOrg === "string" ? x.roleOrg : null,
      equipe: x.equipe === true,
      dossier: texte(x.dossier),
      ouvertLe: typeof x.ouvertLe === "string" ? x.ouvertLe : null,
      deconnecte: x.deconnecte === true,
    });
  }
  r.actif = typeof o.actif === "string" && vus.has(o.actif) ? o.actif : null;
  return r;
}

export function texteRegistre(r: Registre): string {
  return JSON.stringify(r, null, 2);
}

const NOM_VALIDE = /^[A-Za-z0-9_-]{1,80}$/;

/** A folder name the host accepts under "Espaces/". */
export function nomDossierValide(nom: string): boolean {
  return NOM_VALIDE.test(nom) && nom !== "Sauvegardes";
}

function hexa(h: number): string {
  return (h >>> 0).toString(16).padStart(8, "0");
}

/**
 * The space name of an account: its identifier when that is a valid folder name, otherwise "c-"
 * and two 32-bit hashes of its UTF-16 code units.
 */
export function nomEspace(id: string): string {
  if (nomDossierValide(id)) return id;
  let a = 0x811c9dc5;
  let b = 0x9f37782a;
  for (let i = 0; i < id.length; i++) {
    const u = id.charCodeAt(i);
    a = Math.imul(a ^ u, 0x01000193);
    b = Math.imul(b ^ (u + i), 0x01000193);
  }
  return `c-${hexa(a)}${hexa(b)}`;
}

/** The folder of an entry: "." kept, an explicit folder, or "Espaces/" + the space name. */
export function dossierEntree(e: EntreeEspace): string {
  if (e.dossier === ".") return ".";
  if (e.dossier) return e.dossier;
  return `Espaces/${nomEspace(e.id)}`;
}
