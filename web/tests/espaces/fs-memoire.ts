// The host's space file operations, in memory, with the same rules: destinations never replaced,
// parents created, empty folders only removed. Faults can be injected per operation.
import type { EntreeDossier, FsEspaces, Infos, Racine } from "../../src/espaces/fs";

type Noeud = { dossier: true } | { dossier: false; contenu: string };

export class FsMemoire implements FsEspaces {
  readonly arbres: Record<Racine, Map<string, Noeud>> = { donnees: new Map(), local: new Map() };
  actif: string | null = null;
  journal: string[] = [];
  /** Called before each operation; throwing makes the operation fail. */
  avant: (op: string, racine: Racine | null, chemin: string, vers?: string) => void = () => {};

  fichier(racine: Racine, chemin: string, contenu: string): this {
    this.creerParents(racine, chemin);
    this.arbres[racine].set(chemin, { dossier: false, contenu });
    return this;
  }

  /** Every file and folder of a root, for comparisons. */
  photo(racine: Racine): Record<string, string> {
    const r: Record<string, string> = {};
    for (const [k, v] of [...this.arbres[racine]].sort(([a], [b]) => a.localeCompare(b))) r[k] = v.dossier ? "/" : v.contenu;
    return r;
  }

  private creerParents(racine: Racine, chemin: string): void {
    const parts = chemin.split("/");
    for (let i = 1; i < parts.length; i++) {
      const p = parts.slice(0, i).join("/");
      const n = this.arbres[racine].get(p);
      if (n && !n.dossier) throw new Error("Not a directory");
      this.arbres[racine].set(p, { dossier: true });
    }
  }

  private enfants(racine: Racine, chemin: string): string[] {
    return [...this.arbres[racine].keys()].filter((k) => k.startsWith(chemin + "/"));
  }

  private op(op: string, racine: Racine | null, chemin: string, vers?: string): void {
    this.journal.push(`${op} ${racine ?? ""} ${chemin}${vers !== undefined ? " -> " + vers : ""}`.trim());
    this.avant(op, racine, chemin, vers);
  }

  async infos(racine: Racine, chemin: string): Promise<Infos> {
    this.op("infos", racine, chemin);
    const n = this.arbres[racine].get(chemin);
    return { existe: !!n, dossier: !!n?.dossier, taille: n && !n.dossier ? new TextEncoder().encode(n.contenu).length : 0 };
  }

  async lister(racine: Racine, chemin: string): Promise<EntreeDossier[]> {
    this.op("lister", racine, chemin);
    const r: EntreeDossier[] = [];
    for (const k of this.enfants(racine, chemin)) {
      const nom = k.slice(chemin.length + 1);
      if (nom.includes("/")) continue;
      const n = this.arbres[racine].get(k)!;
      r.push({ nom, dossier: n.dossier, taille: n.dossier ? 0 : new TextEncoder().encode(n.contenu).length });
    }
    return r;
  }

  async lire(racine: Racine, chemin: string): Promise<string | null> {
    this.op("lire", racine, chemin);
    const n = this.arbres[racine].get(chemin);
    if (!n) return null;
    if (n.dossier) throw new Error("Is a directory");
    return n.contenu;
  }

  async ecrire(racine: Racine, chemin: string, contenu: string): Promise<void> {
    this.op("ecrire", racine, chemin);
    this.fichier(racine, chemin, contenu);
  }

  async copier(racine: Racine, chemin: string, vers: string): Promise<void> {
    this.op("copier", racine, chemin, vers);
    this.transferer(racine, chemin, vers, false);
  }

  async deplacer(racine: Racine, chemin: string, vers: string): Promise<void> {
    this.op("deplacer", racine, chemin, vers);
    this.transferer(racine, chemin, vers, true);
  }

  private transferer(racine: Racine, chemin: string, vers: string, retirer: boolean): void {
    const a = this.arbres[racine];
    const n = a.get(chemin);
    if (a.has(vers)) throw new Error("La destination existe déjà.");
    if (!n) throw new Error("No such file or directory");
    this.creerParents(racine, vers);
    const sous = this.enfants(racine, chemin);
    a.set(vers, n.dossier ? { dossier: true } : { ...n });
    for (const k of sous) a.set(vers + k.slice(chemin.length), { ...a.get(k)! });
    if (retirer) {
      a.delete(chemin);
      for (const k of sous) a.delete(k);
    }
  }

  async creer(racine: Racine, chemin: string): Promise<void> {
    this.op("creer", racine, chemin);
    const n = this.arbres[racine].get(chemin);
    if (n && !n.dossier) throw new Error("File exists");
    this.creerParents(racine, chemin);
    this.arbres[racine].set(chemin, { dossier: true });
  }

  async retirerVide(racine: Racine, chemin: string): Promise<void> {
    try {
      this.op("retirerVide", racine, chemin);
    } catch {
      return; // the host ignores these failures
    }
    const n = this.arbres[racine].get(chemin);
    if (n?.dossier && this.enfants(racine, chemin).length === 0) this.arbres[racine].delete(chemin);
  }

  async activer(dossier: string): Promise<void> {
    this.op("activer", null, dossier);
    this.actif = dossier;
  }
}
