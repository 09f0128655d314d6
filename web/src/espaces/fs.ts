// The host's file operations inside the two data roots, and activation of a space.
import { invoke } from "../hote";

export type Racine = "donnees" | "local";

export interface Infos {
  existe: boolean;
  /** A directory that is not a symbolic link. */
  dossier: boolean;
  taille: number;
}

export interface EntreeDossier {
  nom: string;
  dossier: boolean;
  taille: number;
}

export interface FsEspaces {
  infos(racine: Racine, chemin: string): Promise<Infos>;
  lister(racine: Racine, chemin: string): Promise<EntreeDossier[]>;
  lire(racine: Racine, chemin: string): Promise<string | null>;
  ecrire(racine: Racine, chemin: string, contenu: string): Promise<void>;
  copier(racine: Racine, chemin: string, vers: string): Promise<void>;
  deplacer(racine: Racine, chemin: string, vers: string): Promise<void>;
  creer(racine: Racine, chemin: string): Promise<void>;
  retirerVide(racine: Racine, chemin: string): Promise<void>;
  /** Makes a space folder the active space ("" or "." for the roots). */
  activer(dossier: string): Promise<void>;
}

function op<T>(o: string, racineNom: Racine, chemin: string, extra: Record<string, unknown> = {}): Promise<T> {
  return invoke("espaces_fs", { op: o, racineNom, chemin, ...extra }) as Promise<T>;
}

export const fsHote: FsEspaces = {
  infos: (r, c) => op<Infos>("infos", r, c),
  lister: (r, c) => op<EntreeDossier[]>("lister", r, c),
  lire: (r, c) => op<string | null>("lire", r, c),
  ecrire: (r, c, contenu) => op<void>("ecrire", r, c, { contenu }),
  copier: (r, c, vers) => op<void>("copier", r, c, { vers }),
  deplacer: (r, c, vers) => op<void>("deplacer", r, c, { vers }),
  creer: (r, c) => op<void>("creer", r, c),
  retirerVide: (r, c) => op<void>("retirerVide", r, c),
  activer: async (dossier) => {
    await invoke("espace_activer", { dossier });
  },
};

/** Joins a space folder and a name ("" and "." add nothing). */
export function joindre(dossier: string, nom: string): string {
  return dossier === "" || dossier === "." ? nom : `${dossier}/${nom}`;
}

function deux(n: number): string {
  return String(n).padStart(2, "0");
}

/** Local time as AAAAMMJJ-HHMMSS, for backup folder and file names. */
export function horodatage(d: Date): string {
  return (
    `${d.getFullYear()}${deux(d.getMonth() + 1)}${deux(d.getDate())}-` +
    `${deux(d.getHours())}${deux(d.getMinutes())}${deux(d.getSeconds())}`
  );
}

/** `base`, then `base`-2, `base`-3, ... : the first name nothing holds under `racine`. */
export async function nomLibre(fs: FsEspaces, racine: Racine, base: string, extension = ""): Promise<string> {
  for (let n = 1; ; n++) {
    const c = `${base}${n > 1 ? `-${n}` : ""}${extension}`;
    if (!(await fs.infos(racine, c)).existe) return c;
  }
}
