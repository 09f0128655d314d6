// Dropped documents become plain text, in the page: nothing is sent anywhere.
import { texteWord, textePowerPoint } from "./office";
import { textePdf } from "./pdf";
import { estRtf, texteRtf } from "./rtf";
import { decoderTexte, nettoyer } from "./texte";
import { t } from "../i18n";
import { ErreurImport, remplir, TEXTES } from "./textes";

export const DOCUMENTS_MAX = 6;
export const FICHIER_OCTETS_MAX = 25 * 1024 * 1024;
export const EXTENSIONS_ACCEPTEES = ["pdf", "docx", "pptx", "txt", "md", "markdown", "rtf"];

export interface DocumentImporte {
  id: string;
  nom: string;
  /** Display label: "PDF", "Word", "PowerPoint" or "Texte" (see `libelleFormat`). */
  format: string;
  texte: string;
  erreur: string | null;
}

/** A dropped folder: its name and the files directly inside it. */
export interface Dossier {
  dossier: string;
  fichiers: File[];
}

export type Depot = File | Dossier;

export const utilisable = (d: DocumentImporte) => d.erreur === null && d.texte !== "";

/** The text after the last dot of the name, lower-cased, when that dot is neither first nor last. */
export function extension(nom: string): string {
  const p = nom.lastIndexOf(".");
  return p > 0 && p < nom.length - 1 ? nom.slice(p + 1).toLowerCase() : "";
}

export function format(nom: string): string {
  const e = extension(nom);
  if (e === "pdf") return "PDF";
  if (e === "docx" || e === "doc") return "Word";
  if (e === "pptx" || e === "ppt") return "PowerPoint";
  return "Texte";
}

export function libelleFormat(f: string): string {
  return f === "Texte" ? t(TEXTES, "formatTexte") : f;
}

export function estAccepte(nom: string): boolean {
  const e = extension(nom);
  return e === "" || EXTENSIONS_ACCEPTEES.includes(e);
}

async function extraireBrut(octets: Uint8Array, nom: string, avancement?: (fait: number, total: number) => void) {
  const e = extension(nom);
  switch (e) {
    case "pdf":
      return textePdf(octets, avancement);
    case "docx":
      return texteWord(octets);
    case "pptx":
      return textePowerPoint(octets);
    case "rtf":
      return estRtf(octets) ? texteRtf(octets) : decoderTexte(octets);
    case "txt":
    case "md":
    case "markdown":
    case "":
      return decoderTexte(octets);
    case "doc":
    case "ppt":
      throw new ErreurImport(remplir("ancienFormat", e, e));
    default:
      throw new ErreurImport(remplir("formatInconnu"));
  }
}

/** The cleaned text of a file, or the message that says why there is none. */
export async function extraire(
  octets: Uint8Array,
  nom: string,
  avancement?: (fait: number, total: number) => void,
): Promise<{ texte: string; erreur: string | null }> {
  if (octets.length > FICHIER_OCTETS_MAX) return { texte: "", erreur: remplir("tropLourd") };
  let brut: string;
  try {
    brut = await extraireBrut(octets, nom, avancement);
  } catch (e) {
    return { texte: "", erreur: e instanceof ErreurImport ? e.message : remplir("illisible") };
  }
  const texte = nettoyer(brut);
  return texte ? { texte, erreur: null } : { texte: "", erreur: remplir("sansTexte") };
}

let compteur = 0;
const nouvelId = () => `doc_${Date.now().toString(36)}_${(compteur++).toString(36)}`;

const collation = new Intl.Collator("fr", { numeric: true, sensitivity: "base" });

export interface Avancement {
  /** 1-based position of the file being read, the number of files to read, its name. */
  fichier: number;
  fichiers: number;
  nom: string;
  /** For a PDF, the page being read and the page count. */
  page?: number;
  pages?: number;
}

export interface ResultatImport {
  /** The whole list: the documents already there, then the new ones. */
  documents: DocumentImporte[];
  /** What the user must be told, or null. */
  message: string | null;
}

/** Reads the dropped files (and the accepted files of dropped folders) into the list, up to its
 *  free places; one file's failure stays on its document and never stops the others. */
export async function importer(
  depots: Depot[],
  liste: DocumentImporte[],
  avancement?: (a: Avancement) => void,
): Promise<ResultatImport> {
  const libres = DOCUMENTS_MAX - liste.length;
  if (libres <= 0) return { documents: liste, message: remplir("tropDeDocuments", DOCUMENTS_MAX) };
  const fichiers: File[] = [];
  let dossierVide = false;
  for (const d of depots) {
    if (!("dossier" in d)) {
      fichiers.push(d);
      continue;
    }
    const retenus = d.fichiers
      .filter((f) => !f.name.startsWith(".") && estAccepte(f.name))
      .sort((a, b) => collation.compare(a.name, b.name));
    if (!retenus.length) dossierVide = true;
    fichiers.push(...retenus);
  }
  const lus = fichiers.slice(0, libres);
  const documents = [...liste];
  for (const [i, f] of lus.entries()) {
    const suivre = (page?: number, pages?: number) =>
      avancement?.({ fichier: i + 1, fichiers: lus.length, nom: f.name, page, pages });
    suivre();
    documents.push({ id: nouvelId(), nom: f.name, format: format(f.name), ...(await lire(f, suivre)) });
  }
  const message =
    fichiers.length > lus.length ? remplir("autresNonLus", DOCUMENTS_MAX) : dossierVide ? remplir("dossierVide") : null;
  return { documents, message };
}

async function lire(f: File, suivre: (page?: number, pages?: number) => void) {
  // Refused before reading: no point loading 26 MB to say no.
  if (f.size > FICHIER_OCTETS_MAX) return { texte: "", erreur: remplir("tropLourd") };
  let octets: Uint8Array;
  try {
    octets = new Uint8Array(await octetsDe(f));
  } catch {
    return { texte: "", erreur: remplir("ouverture") };
  }
  return extraire(octets, f.name, suivre);
}

function octetsDe(f: File): Promise<ArrayBuffer> {
  if (typeof f.arrayBuffer === "function") return f.arrayBuffer();
  // Older engines (and jsdom) only read files through FileReader.
  return new Promise((ok, ko) => {
    const r = new FileReader();
    r.onload = () => ok(r.result as ArrayBuffer);
    r.onerror = () => ko(r.error);
    r.readAsArrayBuffer(f);
  });
}

export function retirer(liste: DocumentImporte[], id: string): DocumentImporte[] {
  return liste.filter((d) => d.id !== id);
}

/** The typed text, then each usable document's text; with more than one piece, each document is
 *  headed "# " and its name without extension. Pieces are separated by an empty line. */
export function texteJoint(documents: DocumentImporte[], saisi: string): string {
  const pieces: { titre: string | null; texte: string }[] = [];
  if (saisi.trim()) pieces.push({ titre: null, texte: saisi.trim() });
  for (const d of documents.filter(utilisable)) {
    const e = extension(d.nom);
    pieces.push({ titre: e ? d.nom.slice(0, -e.length - 1) : d.nom, texte: d.texte });
  }
  const titrer = pieces.length > 1;
  return pieces.map((p) => (titrer && p.titre !== null ? `# ${p.titre}\n\n${p.texte}` : p.texte)).join("\n\n");
}
