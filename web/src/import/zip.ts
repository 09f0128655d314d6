// The small ZIP reader the Office formats need. Every offset and size read from the file is checked
// against the file's bounds before use, and every member's declared size against the limits before
// anything is inflated.
import { inflerBrut } from "./inflate";

export const ZIP_OCTETS_MAX = 50 * 1024 * 1024;
export const MEMBRE_OCTETS_MAX = 200 * 1024 * 1024;

export class ErreurZip extends Error {}

export interface MembreZip {
  nom: string;
  chiffre: boolean;
  methode: number;
  tailleCompressee: number;
  taille: number;
  decalage: number;
}

export function commenceParZip(octets: Uint8Array): boolean {
  return octets[0] === 0x50 && octets[1] === 0x4b && octets[2] === 3 && octets[3] === 4;
}

export class LecteurZip {
  readonly membres: MembreZip[];
  private readonly vue: DataView;
  // What the members read so far have produced; a document made of many members, each under the
  // limit, still cannot make the reader inflate more than one member's worth in all.
  private restant: number;

  constructor(
    private readonly octets: Uint8Array,
    private readonly membreMax = MEMBRE_OCTETS_MAX,
  ) {
    this.restant = membreMax;
    if (octets.length > ZIP_OCTETS_MAX) throw new ErreurZip("conteneur trop grand");
    this.vue = new DataView(octets.buffer, octets.byteOffset, octets.byteLength);
    this.membres = this.repertoire();
  }

  private u16 = (p: number) => this.vue.getUint16(p, true);
  private u32 = (p: number) => this.vue.getUint32(p, true);

  private repertoire(): MembreZip[] {
    const n = this.octets.length;
    let fin = -1;
    for (let p = n - 22; p >= 0 && p >= n - 22 - 65535; p--) {
      if (this.u32(p) === 0x06054b50) {
        fin = p;
        break;
      }
    }
    if (fin < 0) throw new ErreurZip("fin de répertoire absente");
    const nombre = this.u16(fin + 10);
    const taille = this.u32(fin + 12);
    const debut = this.u32(fin + 16);
    if (debut + taille > fin) throw new ErreurZip("répertoire hors du fichier");
    const limite = debut + taille;
    const decodeur = new TextDecoder("utf-8");
    const membres: MembreZip[] = [];
    let p = debut;
    for (let k = 0; k < nombre; k++) {
      if (p + 46 > limite || this.u32(p) !== 0x02014b50) throw new ErreurZip("entrée de répertoire invalide");
      const lnom = this.u16(p + 28);
      const suite = p + 46 + lnom + this.u16(p + 30) + this.u16(p + 32);
      if (suite > limite) throw new ErreurZip("entrée de répertoire invalide");
      membres.push({
        nom: decodeur.decode(this.octets.subarray(p + 46, p + 46 + lnom)),
        chiffre: (this.u16(p + 8) & 1) === 1,
        methode: this.u16(p + 10),
        tailleCompressee: this.u32(p + 20),
        taille: this.u32(p + 24),
        decalage: this.u32(p + 42),
      });
      p = suite;
    }
    return membres;
  }

  /** The member's bytes; null when the archive has no member of that name. */
  lire(nom: string): Uint8Array | null {
    const m = this.membres.find((x) => x.nom === nom);
    return m ? this.lireMembre(m) : null;
  }

  private lireMembre(m: MembreZip): Uint8Array {
    if (m.chiffre) throw new ErreurZip("membre chiffré");
    if (m.taille > this.membreMax || m.taille > this.restant) throw new ErreurZip("membre trop grand");
    const n = this.octets.length;
    if (m.decalage + 30 > n || this.u32(m.decalage) !== 0x04034b50) throw new ErreurZip("en-tête local invalide");
    const debut = m.decalage + 30 + this.u16(m.decalage + 26) + this.u16(m.decalage + 28);
    const fin = debut + m.tailleCompressee;
    if (fin > n) throw new ErreurZip("données hors du fichier");
    const donnees = this.octets.subarray(debut, fin);
    let sortie: Uint8Array;
    if (m.methode === 0) {
      if (m.tailleCompressee !== m.taille) throw new ErreurZip("taille incohérente");
      sortie = donnees;
    } else if (m.methode === 8) {
      sortie = inflerBrut(donnees, m.taille);
    } else {
      throw new ErreurZip("méthode non prise en charge");
    }
    this.restant -= sortie.length;
    return sortie;
  }
}
