// The document import's texts as { fr, en } pairs; "{0}" and "{1}" are filled by `remplir`.
import { t } from "../i18n";

export const TEXTES = {
  tropDeDocuments: {
    fr: "{0} fichiers au plus. Retirez-en un, ou collez le texte.",
    en: "{0} files at most. Remove one, or paste the text.",
  },
  dossierVide: {
    fr: "Aucun fichier PDF, Word, PowerPoint ou texte dans ce dossier.",
    en: "No PDF, Word, PowerPoint or text file in this folder.",
  },
  autresNonLus: {
    fr: "{0} fichiers au plus : les autres n'ont pas été lus.",
    en: "{0} files at most: the others were not read.",
  },
  ouverture: { fr: "Impossible d'ouvrir ce fichier.", en: "This file could not be opened." },
  tropLourd: {
    fr: "Ce fichier dépasse 25 Mo. Gardez les pages utiles, ou collez le texte.",
    en: "This file is over 25 MB. Keep the useful pages, or paste the text.",
  },
  ancienFormat: {
    fr: "Ce fichier est à l'ancien format (.{0}). Ouvrez-le et enregistrez-le en .{1}x, puis déposez-le à nouveau.",
    en: "This file is in the old format (.{0}). Open it and save it as .{1}x, then drop it again.",
  },
  formatInconnu: {
    fr: "Ce fichier n'est pas lu. Déposez un PDF, un Word (.docx), un PowerPoint (.pptx) ou un texte.",
    en: "This file can't be read. Drop a PDF, a Word file (.docx), a PowerPoint file (.pptx) or a text file.",
  },
  illisible: { fr: "Ce fichier est illisible.", en: "This file is unreadable." },
  sansTexte: {
    fr: "Aucun texte trouvé dans ce fichier. S'il s'agit d'images ou d'un scan, collez plutôt le texte.",
    en: "No text found in this file. If it holds images or a scan, paste the text instead.",
  },
  pdfIllisible: { fr: "Ce PDF est illisible.", en: "This PDF is unreadable." },
  pdfProtege: {
    fr: "Ce PDF est protégé par un mot de passe. Enregistrez-en une copie sans protection.",
    en: "This PDF is password-protected. Save a copy without the protection.",
  },
  officeSignature: {
    fr: "Ce fichier {0} est illisible. Enregistrez-le à nouveau depuis {1}.",
    en: "This {0} file is unreadable. Save it again from {1}.",
  },
  officeIllisible: {
    fr: "Ce fichier {0} est illisible. Enregistrez-le à nouveau depuis {1}, ou collez le texte.",
    en: "This {0} file is unreadable. Save it again from {1}, or paste the text.",
  },
  wordSansDocument: {
    fr: "Ce fichier Word est illisible (document absent).",
    en: "This Word file is unreadable (document missing).",
  },
  powerpointSansDiapositive: {
    fr: "Ce fichier PowerPoint est illisible (aucune diapositive).",
    en: "This PowerPoint file is unreadable (no slides).",
  },

  formatTexte: { fr: "Texte", en: "Text" },

  deposer: { fr: "Déposez vos documents ici", en: "Drop your documents here" },
  aide: {
    fr: "PDF, Word (.docx), PowerPoint (.pptx), RTF ou texte : 6 fichiers au plus, 25 Mo chacun. Le texte est lu sur cet ordinateur, rien n'est envoyé.",
    en: "PDF, Word (.docx), PowerPoint (.pptx), RTF or text: 6 files at most, 25 MB each. The text is read on this computer, nothing is sent.",
  },
  choisir: { fr: "Choisir un fichier", en: "Choose a file" },
  lecture: { fr: "Lecture de « {0} » ({1} sur {2})…", en: "Reading “{0}” ({1} of {2})…" },
  lecturePage: {
    fr: "Lecture de « {0} » ({1} sur {2}), page {3} sur {4}…",
    en: "Reading “{0}” ({1} of {2}), page {3} of {4}…",
  },
  retirer: { fr: "Retirer", en: "Remove" },
  retirerDocument: { fr: "Retirer « {0} »", en: "Remove “{0}”" },
  caracteres: { fr: "{0} caractères", en: "{0} characters" },
  documents: { fr: "Documents importés", en: "Imported documents" },
};

export type CleTexte = keyof typeof TEXTES;

/** The text of `cle` in the current language, "{0}", "{1}"… replaced by the values in order. */
export function remplir(cle: CleTexte, ...valeurs: (string | number)[]): string {
  return t(TEXTES, cle).replace(/\{(\d)\}/g, (m, i: string) =>
    Number(i) < valeurs.length ? String(valeurs[Number(i)]) : m,
  );
}

/** A failure of one document's reading, carrying the message the user sees. */
export class ErreurImport extends Error {}
