// Word (.docx) and PowerPoint (.pptx) text: paragraphs become lines, table rows "| a | b |".
import { ErreurImport, remplir } from "./textes";
import { parcourirXml } from "./xml";
import { commenceParZip, LecteurZip } from "./zip";

interface Elements {
  paragraphe: string;
  texte: string;
  tabulation: string | null;
  saut: string;
  cellule: string;
  ligne: string;
}

const WORD: Elements = {
  paragraphe: "w:p",
  texte: "w:t",
  tabulation: "w:tab",
  saut: "w:br",
  cellule: "w:tc",
  ligne: "w:tr",
};
const POWERPOINT: Elements = {
  paragraphe: "a:p",
  texte: "a:t",
  tabulation: null,
  saut: "a:br",
  cellule: "a:tc",
  ligne: "a:tr",
};

const utf8 = new TextDecoder("utf-8");

function lignesXml(octets: Uint8Array, e: Elements, cellules: boolean): string[] {
  const lignes: string[] = [];
  let dansTexte = 0;
  let courant = "";
  let valeurs: string[] | null = null; // the current row's values, once a cell has started
  parcourirXml(utf8.decode(octets), {
    debut(nom) {
      if (nom === e.texte) dansTexte++;
      else if (nom === e.tabulation) courant += "\t";
      else if (nom === e.saut) courant += "\n";
      else if (cellules && nom === e.cellule) valeurs ??= [];
    },
    fin(nom) {
      if (nom === e.texte) dansTexte = Math.max(0, dansTexte - 1);
      else if (nom === e.paragraphe) {
        const ligne = courant.replace(/^[ \t\n]+|[ \t\n]+$/g, "");
        courant = "";
        if (valeurs) {
          if (ligne) valeurs.push(ligne);
        } else lignes.push(ligne);
      } else if (cellules && nom === e.ligne) {
        if (valeurs?.length) lignes.push("| " + valeurs.join(" | ") + " |");
        valeurs = null;
      }
    },
    texte(t) {
      if (dansTexte > 0) courant += t;
    },
  });
  return lignes;
}

type Application = "Word" | "PowerPoint";

function ouvrir(octets: Uint8Array, app: Application): LecteurZip {
  if (!commenceParZip(octets)) throw new ErreurImport(remplir("officeSignature", app, app));
  try {
    return new LecteurZip(octets);
  } catch {
    throw new ErreurImport(remplir("officeIllisible", app, app));
  }
}

function lireMembre(zip: LecteurZip, nom: string, app: Application): Uint8Array | null {
  try {
    return zip.lire(nom);
  } catch {
    throw new ErreurImport(remplir("officeIllisible", app, app));
  }
}

export function texteWord(octets: Uint8Array): string {
  const zip = ouvrir(octets, "Word");
  const document = lireMembre(zip, "word/document.xml", "Word");
  if (!document) throw new ErreurImport(remplir("wordSansDocument"));
  return lignesXml(document, WORD, true).join("\n");
}

export function textePowerPoint(octets: Uint8Array): string {
  const zip = ouvrir(octets, "PowerPoint");
  const diapositives = zip.membres
    .filter((m) => m.nom.startsWith("ppt/slides/slide") && m.nom.endsWith(".xml"))
    .map((m) => ({ nom: m.nom, numero: Number(m.nom.replace(/\D/g, "")) }))
    .sort((a, b) => a.numero - b.numero);
  if (!diapositives.length) throw new ErreurImport(remplir("powerpointSansDiapositive"));
  const textes: string[] = [];
  for (const d of diapositives) {
    let texte = lignesXml(lireMembre(zip, d.nom, "PowerPoint")!, POWERPOINT, true).join("\n");
    const notes = lireMembre(zip, `ppt/notesSlides/notesSlide${d.numero}.xml`, "PowerPoint");
    if (notes) {
      const lignes = lignesXml(notes, POWERPOINT, false).filter((l) => l.trim() && !/^\d+$/.test(l.trim()));
      const n = lignes.join("\n");
      if (n.trim()) texte += "\n" + n;
    }
    if (texte.trim()) textes.push(texte);
  }
  return textes.join("\n\n");
}
