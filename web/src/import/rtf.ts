// RTF to plain text: one pass over the source read as Latin-1, groups saving what they change.
import { decoderPage, type PageDeCode } from "./texte";

// Destinations whose group holds no body text.
const IGNOREES = new Set(
  (
    "fonttbl colortbl stylesheet info pict object header footer headerl headerr headerf footerl footerr " +
    "footerf footnote listtable listoverridetable rsidtbl generator themedata colorschememapping datastore " +
    "latentstyles xmlnstbl mmathPr filetbl revtbl pgdsctbl fldinst bkmkstart bkmkend field xe tc author " +
    "operator title subject keywords comment doccomm"
  ).split(" "),
);

const SORTIES: Record<string, string> = {
  par: "\n",
  line: "\n",
  sect: "\n",
  page: "\n",
  row: "\n",
  tab: "\t",
  cell: " | ",
  emdash: "\u2014",
  endash: "\u2013",
  bullet: "\u2022",
  lquote: "\u2018",
  rquote: "\u2019",
  ldblquote: "\u201c",
  rdblquote: "\u201d",
};

const PAGES: Record<number, PageDeCode> = {
  1252: "windows-1252",
  1250: "windows-1250",
  1251: "windows-1251",
  10000: "macintosh",
  437: "cp437",
};

const estLettre = (c: number) => (c >= 0x41 && c <= 0x5a) || (c >= 0x61 && c <= 0x7a);
const estChiffre = (c: number) => c >= 0x30 && c <= 0x39;
const HEX = /^[0-9a-fA-F]{2}$/;

/** True when the bytes, read as Latin-1, start with "{\rtf". */
export function estRtf(octets: Uint8Array): boolean {
  return String.fromCharCode(...octets.subarray(0, 5)) === "{\\rtf";
}

export function texteRtf(octets: Uint8Array): string {
  const n = octets.length;
  let page: PageDeCode = "windows-1252";
  let ignorer = false;
  let uc = 1;
  let aSauter = 0; // characters still to skip after a \u
  const pile: { ignorer: boolean; uc: number }[] = [];
  let sortie = "";
  let octetsEnAttente: number[] = [];

  const vider = () => {
    if (octetsEnAttente.length) sortie += decoderPage(Uint8Array.from(octetsEnAttente), page);
    octetsEnAttente = [];
  };
  const emettre = (s: string) => {
    if (aSauter > 0) {
      aSauter--;
      return;
    }
    if (ignorer) return;
    vider();
    sortie += s;
  };

  let i = 0;
  while (i < n) {
    const c = octets[i];
    if (c === 0x7b) {
      pile.push({ ignorer, uc });
      aSauter = 0;
      i++;
    } else if (c === 0x7d) {
      const haut = pile.pop();
      if (haut) ({ ignorer, uc } = haut);
      aSauter = 0;
      i++;
    } else if (c === 0x0d || c === 0x0a) {
      i++;
    } else if (c !== 0x5c) {
      emettre(String.fromCharCode(c));
      i++;
    } else if (i + 1 >= n) {
      i++;
    } else if (estLettre(octets[i + 1])) {
      // Control word: letters, an optional signed number, an optional space.
      let j = i + 1;
      while (j < n && j - i - 1 < 32 && estLettre(octets[j])) j++;
      const mot = String.fromCharCode(...octets.subarray(i + 1, j));
      let nombre: number | null = null;
      const debutNombre = j;
      if (j < n && octets[j] === 0x2d && j + 1 < n && estChiffre(octets[j + 1])) j++;
      const debutChiffres = j;
      while (j < n && j - debutChiffres < 10 && estChiffre(octets[j])) j++;
      if (j > debutChiffres) nombre = Number(String.fromCharCode(...octets.subarray(debutNombre, j)));
      else j = debutNombre;
      if (j < n && octets[j] === 0x20) j++;
      i = j;
      if (mot === "bin" && nombre !== null && nombre > 0) {
        i += nombre; // raw binary data, never text
        continue;
      }
      if (IGNOREES.has(mot)) {
        ignorer = true;
        continue;
      }
      if (mot === "u" && nombre !== null) {
        emettre(String.fromCharCode(nombre < 0 ? nombre + 65536 : nombre));
        aSauter = uc;
      } else if (mot === "uc" && nombre !== null) {
        uc = Math.max(0, nombre);
      } else if (mot === "ansicpg" && nombre !== null) {
        if (PAGES[nombre]) {
          vider();
          page = PAGES[nombre];
        }
      } else if (mot === "mac") {
        vider();
        page = "macintosh";
      } else if (mot === "pc") {
        vider();
        page = "cp437";
      } else if (mot in SORTIES) {
        emettre(SORTIES[mot]);
      } else if (aSauter > 0) {
        aSauter--; // another control word stands in for the skipped character
      }
    } else {
      // Control symbol.
      const s = octets[i + 1];
      i += 2;
      if (s === 0x27) {
        const hex = String.fromCharCode(...octets.subarray(i, i + 2));
        if (!HEX.test(hex)) continue;
        i += 2;
        if (aSauter > 0) aSauter--;
        else if (!ignorer) octetsEnAttente.push(parseInt(hex, 16));
      } else if (s === 0x2a) {
        ignorer = true;
      } else if (s === 0x5c || s === 0x7b || s === 0x7d) {
        emettre(String.fromCharCode(s));
      } else if (s === 0x7e) {
        emettre(" ");
      } else if (s === 0x5f) {
        emettre("-");
      } else if (s === 0x0d || s === 0x0a) {
        emettre("\n");
      }
    }
  }
  vider();
  return sortie.replace(/ \| \n/g, "\n");
}
