// Small documents written by the tests themselves: PDF pages of text objects, ZIP archives
// (Office files), and a deflate stream that expands far beyond what it claims.
import { constants, deflateRawSync } from "node:zlib";

const latin1 = (s: string) => Uint8Array.from(s, (c) => c.charCodeAt(0) & 0xff);

function concat(parties: Uint8Array[]): Uint8Array {
  const sortie = new Uint8Array(parties.reduce((n, p) => n + p.length, 0));
  let k = 0;
  for (const p of parties) {
    sortie.set(p, k);
    k += p.length;
  }
  return sortie;
}

/** A PDF whose pages hold the given lines (Latin-1 text in Helvetica); a page given as null holds
 *  only a drawn rectangle, like a scan. `chiffre` adds an encryption dictionary whose user password
 *  is not empty. */
export function pdf(pages: (string[] | null)[], options: { chiffre?: boolean } = {}): Uint8Array {
  const objets: string[] = [];
  const ajouter = (corps: string) => objets.push(corps) + 2; // objects 1 and 2 are catalog and pages
  const police = ajouter("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  const feuilles: number[] = [];
  for (const lignes of pages) {
    const flux = lignes
      ? "BT /F1 12 Tf 72 760 Td 14 TL\n" +
        lignes.map((l) => `(${l.replace(/[\\()]/g, (c) => "\\" + c)}) Tj T*`).join("\n") +
        "\nET"
      : "0.5 g 72 400 300 300 re f";
    const contenu = ajouter(`<< /Length ${flux.length} >>\nstream\n${flux}\nendstream`);
    feuilles.push(
      ajouter(
        `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 ${police} 0 R >> >> /Contents ${contenu} 0 R >>`,
      ),
    );
  }
  const tous = [
    "<< /Type /Catalog /Pages 2 0 R >>",
    `<< /Type /Pages /Kids [${feuilles.map((f) => `${f} 0 R`).join(" ")}] /Count ${feuilles.length} >>`,
    ...objets,
  ];
  let chiffrement = "";
  if (options.chiffre) {
    const o = "A".repeat(64);
    tous.push(`<< /Filter /Standard /V 1 /R 2 /O <${o}> /U <${"B".repeat(64)}> /P -44 >>`);
    chiffrement = ` /Encrypt ${tous.length} 0 R /ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]`;
  }
  let texte = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
  const positions: number[] = [];
  tous.forEach((corps, i) => {
    positions.push(texte.length);
    texte += `${i + 1} 0 obj\n${corps}\nendobj\n`;
  });
  const xref = texte.length;
  texte += `xref\n0 ${tous.length + 1}\n0000000000 65535 f \n`;
  for (const p of positions) texte += `${String(p).padStart(10, "0")} 00000 n \n`;
  texte += `trailer\n<< /Size ${tous.length + 1} /Root 1 0 R${chiffrement} >>\nstartxref\n${xref}\n%%EOF\n`;
  return latin1(texte);
}

export interface MembreFabrique {
  nom: string;
  donnees: Uint8Array | string;
  /** Stored instead of deflated. */
  brut?: boolean;
  /** Size written in the headers, when it must lie. */
  tailleAnnoncee?: number;
  /** Compressed bytes to use as they are (with `tailleAnnoncee`). */
  compresse?: Uint8Array;
  chiffre?: boolean;
}

/** A ZIP archive of the given members, with its central directory. */
export function zip(membres: MembreFabrique[]): Uint8Array {
  const locaux: Uint8Array[] = [];
  const centraux: Uint8Array[] = [];
  let decalage = 0;
  for (const m of membres) {
    const donnees = typeof m.donnees === "string" ? new TextEncoder().encode(m.donnees) : m.donnees;
    const compresse = m.compresse ?? (m.brut ? donnees : new Uint8Array(deflateRawSync(donnees)));
    const taille = m.tailleAnnoncee ?? donnees.length;
    const nom = new TextEncoder().encode(m.nom);
    const methode = m.brut ? 0 : 8;
    const drapeaux = m.chiffre ? 1 : 0;
    const local = new Uint8Array(30 + nom.length);
    const l = new DataView(local.buffer);
    l.setUint32(0, 0x04034b50, true);
    l.setUint16(4, 20, true);
    l.setUint16(6, drapeaux, true);
    l.setUint16(8, methode, true);
    l.setUint32(18, compresse.length, true);
    l.setUint32(22, taille, true);
    l.setUint16(26, nom.length, true);
    local.set(nom, 30);
    const central = new Uint8Array(46 + nom.length);
    const c = new DataView(central.buffer);
    c.setUint32(0, 0x02014b50, true);
    c.setUint16(4, 20, true);
    c.setUint16(6, 20, true);
    c.setUint16(8, drapeaux, true);
    c.setUint16(10, methode, true);
    c.setUint32(20, compresse.length, true);
    c.setUint32(24, taille, true);
    c.setUint16(28, nom.length, true);
    c.setUint32(42, decalage, true);
    central.set(nom, 46);
    locaux.push(local, compresse);
    centraux.push(central);
    decalage += local.length + compresse.length;
  }
  const repertoire = concat(centraux);
  const fin = new Uint8Array(22);
  const f = new DataView(fin.buffer);
  f.setUint32(0, 0x06054b50, true);
  f.setUint16(8, membres.length, true);
  f.setUint16(10, membres.length, true);
  f.setUint32(12, repertoire.length, true);
  f.setUint32(16, decalage, true);
  return concat([...locaux, repertoire, fin]);
}

/** A raw deflate stream of `mio` MiB of zeros, about 1 KiB per MiB: each MiB is compressed on its
 *  own and flushed, so the pieces chain into one valid stream without ever holding the output. */
export function bombe(mio: number): Uint8Array {
  const piece = new Uint8Array(deflateRawSync(new Uint8Array(1 << 20), { finishFlush: constants.Z_SYNC_FLUSH }));
  const fin = new Uint8Array([0x03, 0x00]); // a final, empty fixed block
  return concat([...Array.from({ length: mio }, () => piece), fin]);
}

const W = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"';
const A = 'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"';

/** A Word document whose body is the given XML (paragraphs, tables). */
export function docx(corps: string): Uint8Array {
  return zip([
    { nom: "[Content_Types].xml", donnees: "<Types/>" },
    {
      nom: "word/document.xml",
      donnees: `<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n<w:document ${W}><w:body>${corps}</w:body></w:document>`,
    },
  ]);
}

export const wp = (...runs: string[]) =>
  `<w:p><w:pPr><w:jc w:val="left"/></w:pPr>${runs.map((r) => `<w:r><w:t xml:space="preserve">${r}</w:t></w:r>`).join("")}</w:p>`;

/** A PowerPoint file: slides by number, each with its paragraphs, and optional notes. */
export function pptx(diapositives: { numero: number; paragraphes: string[]; notes?: string[] }[]): Uint8Array {
  const ap = (t: string) => `<a:p><a:r><a:t>${t}</a:t></a:r></a:p>`;
  const membres: MembreFabrique[] = [{ nom: "ppt/presentation.xml", donnees: "<p:presentation/>" }];
  for (const d of diapositives) {
    membres.push({
      nom: `ppt/slides/slide${d.numero}.xml`,
      donnees: `<p:sld ${A}><p:cSld><p:spTree><p:sp><p:txBody>${d.paragraphes.map(ap).join("")}</p:txBody></p:sp></p:spTree></p:cSld></p:sld>`,
    });
    membres.push({ nom: `ppt/slides/_rels/slide${d.numero}.xml.rels`, donnees: "<Relationships/>" });
    if (d.notes)
      membres.push({
        nom: `ppt/notesSlides/notesSlide${d.numero}.xml`,
        donnees: `<p:notes ${A}><p:txBody>${d.notes.map(ap).join("")}</p:txBody></p:notes>`,
      });
  }
  return zip(membres);
}

export const fichier = (nom: string, contenu: Uint8Array<ArrayBuffer> | string) => new File([contenu], nom);
