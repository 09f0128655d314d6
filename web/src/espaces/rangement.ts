// First use of spaces on a computer that already holds data: the documents and the recordings at
// the roots are moved into the account's space folder, after a backup, then checked; when the check
// fails every move is undone.
import { t } from "../i18n";
import { texteErreur } from "../donnees/magasin";
import { horodatage, nomLibre, type FsEspaces, type Racine } from "./fs";
import { TEXTES_ESPACES } from "./textes";

export const DOCUMENTS = ["etat.json", "synchro.json", "compte.json"] as const;
const ENREGISTREMENTS = "Enregistrements";

type Pas =
  { genre: "deplace"; racine: Racine; de: string; vers: string } | { genre: "retire"; racine: Racine; chemin: string };

function estEnregistrement(nom: string): boolean {
  return nom.endsWith(".mp4") && !nom.endsWith(".partiel.mp4");
}

/** Every recording of a tree, as [path relative to the tree, size]. */
export async function enregistrements(fs: FsEspaces, racine: Racine, dossier: string): Promise<[string, number][]> {
  const r: [string, number][] = [];
  const parcourir = async (relatif: string) => {
    const chemin = relatif ? `${dossier}/${relatif}` : dossier;
    for (const e of await fs.lister(racine, chemin)) {
      const rel = relatif ? `${relatif}/${e.nom}` : e.nom;
      if (e.dossier) await parcourir(rel);
      else if (estEnregistrement(e.nom)) r.push([rel, e.taille]);
    }
  };
  await parcourir("");
  return r;
}

/** "nom-avant-espaces-TS.ext": where an arriving file goes when its place is taken. */
function avecSuffixe(chemin: string, suffixe: string): { base: string; extension: string } {
  const barre = chemin.lastIndexOf("/");
  const point = chemin.lastIndexOf(".");
  if (point > barre + 1) return { base: chemin.slice(0, point) + suffixe, extension: chemin.slice(point) };
  return { base: chemin + suffixe, extension: "" };
}

class Deplacements {
  readonly journal: Pas[] = [];
  constructor(
    private readonly fs: FsEspaces,
    private readonly suffixe: string,
  ) {}

  /** Moves `de` to `vers`, merging directories entry by entry; returns where `de` went. */
  async fusionner(racine: Racine, de: string, vers: string): Promise<string> {
    const cible = await this.fs.infos(racine, vers);
    if (!cible.existe) {
      await this.fs.deplacer(racine, de, vers);
      this.journal.push({ genre: "deplace", racine, de, vers });
      return vers;
    }
    const source = await this.fs.infos(racine, de);
    if (source.dossier && cible.dossier) {
      for (const e of await this.fs.lister(racine, de)) await this.fusionner(racine, `${de}/${e.nom}`, `${vers}/${e.nom}`);
      await this.fs.retirerVide(racine, de);
      if (!(await this.fs.infos(racine, de)).existe) this.journal.push({ genre: "retire", racine, chemin: de });
      return vers;
    }
    const { base, extension } = avecSuffixe(vers, this.suffixe);
    const libre = await nomLibre(this.fs, racine, base, extension);
    await this.fs.deplacer(racine, de, libre);
    this.journal.push({ genre: "deplace", racine, de, vers: libre });
    return libre;
  }

  /** Undoes every step, last first. Returns the first failure's text, if any. */
  async defaire(): Promise<string | null> {
    let echec: string | null = null;
    for (const p of [...this.journal].reverse()) {
      try {
        if (p.genre === "deplace") await this.fs.deplacer(p.racine, p.vers, p.de);
        else await this.fs.creer(p.racine, p.chemin);
      } catch (e) {
        echec ??= texteErreur(e);
      }
    }
    return echec;
  }
}

/**
 * Arranges the data found at the roots into the space folder `cible` ("Espaces/..."). Throws an
 * Error with the message to show; when it throws, the data is where it was.
 */
export async function rangerDansEspace(fs: FsEspaces, cible: string, maintenant: Date): Promise<void> {
  const ts = horodatage(maintenant);
  const documents: string[] = [];
  for (const d of DOCUMENTS) if ((await fs.infos("donnees", d)).existe) documents.push(d);
  const avecEnregistrements = (await fs.infos("local", ENREGISTREMENTS)).existe;

  try {
    await fs.creer("donnees", cible);
    await fs.creer("local", cible);
  } catch (e) {
    throw new Error(t(TEXTES_ESPACES, "creation") + texteErreur(e));
  }
  if (documents.length === 0 && !avecEnregistrements) return;

  // Backup of the documents and the list of recordings, before anything moves.
  const listeAvant = avecEnregistrements ? await enregistrements(fs, "local", ENREGISTREMENTS) : [];
  const dejaDansCible = (await fs.infos("local", `${cible}/${ENREGISTREMENTS}`)).existe
    ? (await enregistrements(fs, "local", `${cible}/${ENREGISTREMENTS}`)).length
    : 0;
  const sauvegarde = `Espaces/Sauvegardes/avant-espaces-${ts}`;
  try {
    await fs.creer("donnees", sauvegarde);
    for (const d of documents)
      if (!(await fs.infos("donnees", `${sauvegarde}/${d}`)).existe) await fs.copier("donnees", d, `${sauvegarde}/${d}`);
    const liste = listeAvant.map(([chemin, taille]) => `/${chemin}\t${taille}\n`).join("");
    await fs.ecrire("donnees", `${sauvegarde}/enregistrements.txt`, liste);
  } catch (e) {
    throw new Error(t(TEXTES_ESPACES, "sauvegarde") + texteErreur(e));
  }

  const etatAvant = documents.includes("etat.json") ? await fs.lire("donnees", "etat.json") : null;
  const d = new Deplacements(fs, `-avant-espaces-${ts}`);
  let controle: boolean;
  try {
    let ouEtat = "";
    for (const doc of documents) {
      const ou = await d.fusionner("donnees", doc, `${cible}/${doc}`);
      if (doc === "etat.json") ouEtat = ou;
    }
    if (avecEnregistrements) await d.fusionner("local", ENREGISTREMENTS, `${cible}/${ENREGISTREMENTS}`);
    const etatApres = etatAvant === null ? null : await fs.lire("donnees", ouEtat);
    const apres = avecEnregistrements ? (await enregistrements(fs, "local", `${cible}/${ENREGISTREMENTS}`)).length : 0;
    controle = etatApres === etatAvant && apres >= listeAvant.length + dejaDansCible;
  } catch {
    controle = false;
  }
  if (controle) return;
  const echec = await d.defaire();
  if (echec !== null) throw new Error(t(TEXTES_ESPACES, "interrompu") + sauvegarde);
  throw new Error(t(TEXTES_ESPACES, "controle"));
}
