// Which space is active: the registry read at start, accounts opened into their own space, and
// accounts removed from the computer. Used only where storage is persistent (the desktop host).
import { texteErreur } from "../donnees/magasin";
import { horodatage, nomLibre, type FsEspaces } from "./fs";
import { rangerDansEspace } from "./rangement";
import {
  CHEMIN_REGISTRE,
  dossierEntree,
  entree,
  lireRegistre,
  nomEspace,
  NOM_ESPACE_DEMO,
  registreVide,
  texteRegistre,
  type EntreeEspace,
  type Registre,
} from "./registre";
import { mettreEspaceDeCote } from "./sauvegardes";

/** What the application knows of an account when it opens it. */
export interface CompteEspace {
  id: string;
  email?: string;
  nomCompte?: string;
  nomEspace?: string;
  formule?: string;
  roleOrg?: string | null;
  equipe?: boolean;
}

export type Demarrage = "lu" | "reconstruit" | "absent";

export interface Ouverture {
  dossier: string;
  /** Set when the existing data could not be arranged and the account uses the roots instead. */
  avertissement: string | null;
}

export class GestionEspaces {
  registre: Registre = registreVide();

  constructor(
    private readonly fs: FsEspaces,
    private readonly maintenant: () => Date = () => new Date(),
  ) {}

  /** The active entry, if any. */
  get actif(): EntreeEspace | null {
    return this.registre.espaces.find((e) => e.id === this.registre.actif) ?? null;
  }

  /**
   * Reads the registry and activates the active entry's folder (the roots when none). "absent":
   * no registry yet; the caller then opens the account of the last session.
   */
  async demarrer(): Promise<Demarrage> {
    let issue: Demarrage;
    let texte: string | null = null;
    let lisible = true;
    try {
      texte = await this.fs.lire("donnees", CHEMIN_REGISTRE);
    } catch {
      lisible = false;
    }
    let brut: unknown = null;
    if (texte !== null) {
      try {
        brut = JSON.parse(texte);
        lisible = typeof brut === "object" && brut !== null && !Array.isArray(brut);
      } catch {
        lisible = false;
      }
    }
    if (!lisible) {
      await this.reconstruire();
      issue = "reconstruit";
    } else if (texte === null) {
      this.registre = registreVide();
      issue = "absent";
    } else {
      this.registre = lireRegistre(brut);
      issue = "lu";
    }
    const a = this.actif;
    await this.fs.activer(a ? dossierEntree(a) : "");
    return issue;
  }

  /** Opens an account: its space becomes the active one, created (or arranged) when new. */
  async ouvrirCompte(compte: CompteEspace): Promise<Ouverture> {
    const connu = this.registre.espaces.find((e) => e.id === compte.id);
    if (connu) {
      Object.assign(connu, champs(compte), { ouvertLe: this.maintenant().toISOString(), deconnecte: false });
      return this.rendreActif(connu, null);
    }
    if (this.registre.espaces.length === 0) {
      // The data already here belongs to the account that last synchronised: it gets it.
      const precedent = await this.compteDeSynchro();
      if (precedent && precedent !== compte.id) {
        await this.ouvrirCompte({ id: precedent });
        this.actif!.deconnecte = true;
      }
    }
    const nouveau = entree(compte.id, { ...champs(compte), ouvertLe: this.maintenant().toISOString() });
    let avertissement: string | null = null;
    const dossier = `Espaces/${nomEspace(compte.id)}`;
    if (this.registre.espaces.length > 0) {
      await this.fs.creer("donnees", dossier);
      await this.fs.creer("local", dossier);
    } else {
      try {
        await rangerDansEspace(this.fs, dossier, this.maintenant());
      } catch (e) {
        nouveau.dossier = ".";
        avertissement = texteErreur(e);
      }
    }
    this.registre.espaces.push(nouveau);
    return this.rendreActif(nouveau, avertissement);
  }

  /**
   * Removes an account from this computer: its documents are set aside into a backup folder and
   * its entry leaves the registry. When it was active, the roots become active.
   */
  async retirerCompte(id: string): Promise<string | null> {
    const e = this.registre.espaces.find((x) => x.id === id);
    if (!e) return null;
    const sauvegarde = await mettreEspaceDeCote(this.fs, e, this.maintenant());
    this.registre.espaces = this.registre.espaces.filter((x) => x.id !== id);
    if (this.registre.actif === id) {
      this.registre.actif = null;
      await this.ecrire();
      await this.fs.activer("");
    } else {
      await this.ecrire();
    }
    return sauvegarde;
  }

  async ecrire(): Promise<void> {
    await this.fs.creer("donnees", "Espaces");
    await this.fs.ecrire("donnees", CHEMIN_REGISTRE, texteRegistre(this.registre));
  }

  private async rendreActif(e: EntreeEspace, avertissement: string | null): Promise<Ouverture> {
    this.registre.actif = e.id;
    await this.ecrire();
    const dossier = dossierEntree(e);
    await this.fs.activer(dossier);
    return { dossier, avertissement };
  }

  private async compteDeSynchro(): Promise<string | null> {
    try {
      const t = await this.fs.lire("donnees", "synchro.json");
      if (t === null) return null;
      const v = JSON.parse(t) as { compteId?: unknown };
      return typeof v?.compteId === "string" && v.compteId ? v.compteId : null;
    } catch {
      return null;
    }
  }

  /** An unreadable registry is kept aside, and a new one made from the space folders found. */
  private async reconstruire(): Promise<void> {
    const ts = horodatage(this.maintenant());
    const aCote = await nomLibre(this.fs, "donnees", `Espaces/espaces-illisible-${ts}`, ".json");
    await this.fs.deplacer("donnees", CHEMIN_REGISTRE, aCote);
    this.registre = registreVide();
    for (const d of await this.fs.lister("donnees", "Espaces")) {
      if (!d.dossier || d.nom === "Sauvegardes" || d.nom === NOM_ESPACE_DEMO || d.nom.startsWith(".")) continue;
      this.registre.espaces.push(entree(d.nom, { dossier: `Espaces/${d.nom}` }));
    }
    await this.ecrire();
  }
}

function champs(c: CompteEspace): Partial<EntreeEspace> {
  const r: Partial<EntreeEspace> = {};
  if (c.email !== undefined) r.email = c.email;
  if (c.nomCompte !== undefined) r.nomCompte = c.nomCompte;
  if (c.nomEspace !== undefined) r.nomEspace = c.nomEspace;
  if (c.formule !== undefined) r.formule = c.formule;
  if (c.roleOrg !== undefined) r.roleOrg = c.roleOrg;
  if (c.equipe !== undefined) r.equipe = c.equipe;
  return r;
}
