// Backups of a space's documents into "Espaces/Sauvegardes": set aside when an account is removed
// from the computer, copied aside before the active space is cleared.
import { horodatage, joindre, nomLibre, type FsEspaces } from "./fs";
import { DOCUMENTS } from "./rangement";
import { dossierEntree, nomEspace, type EntreeEspace } from "./registre";

function nomDeLEspace(e: EntreeEspace): string {
  const dossier = dossierEntree(e);
  return dossier.startsWith("Espaces/") ? dossier.slice("Espaces/".length) : nomEspace(e.id);
}

async function versSauvegarde(
  fs: FsEspaces,
  e: EntreeEspace,
  genre: string,
  maintenant: Date,
  operation: "deplacer" | "copier",
): Promise<string | null> {
  const source = dossierEntree(e);
  const presents: string[] = [];
  for (const d of DOCUMENTS) if ((await fs.infos("donnees", joindre(source, d))).existe) presents.push(d);
  const dossier = await nomLibre(fs, "donnees", `Espaces/Sauvegardes/${genre}-${nomDeLEspace(e)}-${horodatage(maintenant)}`);
  await fs.creer("donnees", dossier);
  try {
    for (const d of presents) await fs[operation]("donnees", joindre(source, d), `${dossier}/${d}`);
  } finally {
    // A backup folder that stayed empty goes again.
    await fs.retirerVide("donnees", dossier);
  }
  return presents.length ? dossier : null;
}

/** Moves the space's documents into "retrait-NAME-TS"; returns that folder, or null if none. */
export function mettreEspaceDeCote(fs: FsEspaces, e: EntreeEspace, maintenant: Date): Promise<string | null> {
  return versSauvegarde(fs, e, "retrait", maintenant, "deplacer");
}

/** Copies the space's documents into "GENRE-NAME-TS" before the space is cleared. */
export function copierEspaceDeCote(fs: FsEspaces, e: EntreeEspace, genre: string, maintenant: Date): Promise<string | null> {
  return versSauvegarde(fs, e, genre, maintenant, "copier");
}
