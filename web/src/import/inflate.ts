// Raw DEFLATE decoding with a hard output limit: a stream that would write one byte past the
// limit stops there, and the output buffer only grows with what was really produced, so a small
// member claiming a huge size, or a tiny one expanding without end, costs neither time nor memory.

export class ErreurInflate extends Error {
  constructor(
    message: string,
    /** Input bytes consumed when decoding stopped. */
    readonly lus: number,
  ) {
    super(message);
  }
}

const ORDRE = [16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15];
const LBASE = [
  3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258,
];
const LEXTRA = [0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0];
const DBASE = [
  1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193,
  12289, 16385, 24577,
];
const DEXTRA = [0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13];

/** A Huffman code as a lookup table indexed by the next `bits` input bits: symbol << 4 | length. */
interface Code {
  table: Int32Array;
  bits: number;
}

function construire(longueurs: ArrayLike<number>, debut: number, nombre: number): Code | null {
  const compte = new Array<number>(16).fill(0);
  let max = 0;
  for (let s = 0; s < nombre; s++) {
    const l = longueurs[debut + s];
    compte[l]++;
    if (l > max) max = l;
  }
  if (max === 0) return { table: new Int32Array(1), bits: 0 };
  let reste = 1;
  for (let l = 1; l <= 15; l++) {
    reste = (reste << 1) - compte[l];
    if (reste < 0) return null; // over-subscribed
  }
  const prochain = new Array<number>(16).fill(0);
  compte[0] = 0;
  for (let l = 1, code = 0; l <= 15; l++) {
    code = (code + compte[l - 1]) << 1;
    prochain[l] = code;
  }
  const table = new Int32Array(1 << max);
  for (let s = 0; s < nombre; s++) {
    const l = longueurs[debut + s];
    if (!l) continue;
    let c = prochain[l]++;
    let r = 0;
    for (let k = 0; k < l; k++) {
      r = (r << 1) | (c & 1);
      c >>= 1;
    }
    for (let j = r; j < table.length; j += 1 << l) table[j] = (s << 4) | l;
  }
  return { table, bits: max };
}

const FIXE_LONGUEURS = (() => {
  const l = new Array<number>(288 + 30);
  for (let s = 0; s < 288; s++) l[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
  for (let s = 0; s < 30; s++) l[288 + s] = 5;
  return l;
})();
let fixes: [Code, Code] | null = null;

/** Inflates `entree` and returns exactly `taille` bytes, or fails. The hot loop keeps its state in
 *  locals (no closure writes them), which is what keeps it fast. */
export function inflerBrut(entree: Uint8Array, taille: number): Uint8Array {
  const n = entree.length;
  let pos = 0;
  let tampon = 0; // bits not yet used, lowest first; never more than 23 of them
  let nb = 0;
  let sortie: Uint8Array = new Uint8Array(Math.min(taille, Math.max(1 << 16, n * 4)));
  let ecrits = 0;

  const echec = (m: string): never => {
    throw new ErreurInflate(m, pos);
  };
  // Header fields only; symbols are decoded inline below.
  const lire = (k: number): number => {
    while (nb < k) {
      if (pos >= n) echec("données tronquées");
      tampon |= entree[pos++] << nb;
      nb += 8;
    }
    const v = tampon & ((1 << k) - 1);
    tampon >>>= k;
    nb -= k;
    return v;
  };
  const symboleEntete = (c: Code): number => {
    while (nb < c.bits && pos < n) {
      tampon |= entree[pos++] << nb;
      nb += 8;
    }
    const e = c.table[tampon & ((1 << c.bits) - 1)];
    const l = e & 15;
    if (l === 0 || l > nb) echec("code invalide");
    tampon >>>= l;
    nb -= l;
    return e >> 4;
  };
  // Room for k more bytes: past the declared size decoding stops; the buffer doubles as needed.
  const agrandir = (k: number): Uint8Array => {
    if (ecrits + k > taille) echec("plus long que la taille annoncée");
    let t = Math.max(sortie.length * 2, 1 << 16);
    while (t < ecrits + k) t *= 2;
    const nouveau = new Uint8Array(Math.min(t, taille));
    nouveau.set(sortie.subarray(0, ecrits));
    return nouveau;
  };

  let dernier = 0;
  while (!dernier) {
    dernier = lire(1);
    const type = lire(2);
    if (type === 0) {
      // Stored block: byte-aligned, the bytes already taken into the bit buffer are given back.
      tampon = 0;
      pos -= nb >> 3;
      nb = 0;
      if (pos + 4 > n) echec("données tronquées");
      const len = entree[pos] | (entree[pos + 1] << 8);
      const nlen = entree[pos + 2] | (entree[pos + 3] << 8);
      if ((len ^ 0xffff) !== nlen) echec("bloc brut invalide");
      pos += 4;
      if (pos + len > n) echec("données tronquées");
      if (ecrits + len > sortie.length) sortie = agrandir(len);
      sortie.set(entree.subarray(pos, pos + len), ecrits);
      ecrits += len;
      pos += len;
      continue;
    }
    let litt: Code, dist: Code;
    if (type === 1) {
      fixes ??= [construire(FIXE_LONGUEURS, 0, 288)!, construire(FIXE_LONGUEURS, 288, 30)!];
      [litt, dist] = fixes;
    } else if (type === 2) {
      const hlit = lire(5) + 257;
      const hdist = lire(5) + 1;
      const hclen = lire(4) + 4;
      const lc = new Array<number>(19).fill(0);
      for (let k = 0; k < hclen; k++) lc[ORDRE[k]] = lire(3);
      const codeLongueurs = construire(lc, 0, 19) ?? echec("code invalide");
      const longueurs = new Array<number>(hlit + hdist).fill(0);
      for (let k = 0; k < hlit + hdist;) {
        const s = symboleEntete(codeLongueurs);
        if (s < 16) longueurs[k++] = s;
        else {
          let rep: number;
          let v = 0;
          if (s === 16) {
            if (k === 0) echec("code invalide");
            v = longueurs[k - 1];
            rep = 3 + lire(2);
          } else rep = s === 17 ? 3 + lire(3) : 11 + lire(7);
          if (k + rep > hlit + hdist) echec("code invalide");
          while (rep--) longueurs[k++] = v;
        }
      }
      if (!longueurs[256]) echec("code invalide");
      litt = construire(longueurs, 0, hlit) ?? echec("code invalide");
      dist = construire(longueurs, hlit, hdist) ?? echec("code invalide");
    } else {
      return echec("type de bloc invalide");
    }
    const tl = litt.table;
    const ml = (1 << litt.bits) - 1;
    const bl = litt.bits;
    const td = dist.table;
    const md = (1 << dist.bits) - 1;
    const bd = dist.bits;
    for (;;) {
      while (nb < bl && pos < n) {
        tampon |= entree[pos++] << nb;
        nb += 8;
      }
      let e = tl[tampon & ml];
      let l = e & 15;
      if (l === 0 || l > nb) echec("code invalide");
      tampon >>>= l;
      nb -= l;
      const s = e >> 4;
      if (s < 256) {
        if (ecrits >= sortie.length) sortie = agrandir(1);
        sortie[ecrits++] = s;
        continue;
      }
      if (s === 256) break;
      const i = s - 257;
      if (i >= 29) echec("code invalide");
      let longueur = LBASE[i];
      if (LEXTRA[i]) longueur += lire(LEXTRA[i]);
      while (nb < bd && pos < n) {
        tampon |= entree[pos++] << nb;
        nb += 8;
      }
      e = td[tampon & md];
      l = e & 15;
      if (l === 0 || l > nb) echec("code invalide");
      tampon >>>= l;
      nb -= l;
      const ds = e >> 4;
      if (ds >= 30) echec("code invalide");
      let distance = DBASE[ds];
      if (DEXTRA[ds]) distance += lire(DEXTRA[ds]);
      if (distance > ecrits) echec("distance invalide");
      if (ecrits + longueur > sortie.length) sortie = agrandir(longueur);
      if (distance >= longueur) {
        sortie.copyWithin(ecrits, ecrits - distance, ecrits - distance + longueur);
        ecrits += longueur;
      } else {
        for (let de = ecrits - distance, k = 0; k < longueur; k++) sortie[ecrits++] = sortie[de++];
      }
    }
  }
  if (ecrits !== taille) echec("plus court que la taille annoncée");
  return sortie.length === taille ? sortie : sortie.slice(0, taille);
}
