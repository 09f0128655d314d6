import { beforeAll, describe, expect, it } from "vitest";
import { langue } from "../../src/i18n";
import { extraire } from "../../src/import";
import { definirChargeurPdf } from "../../src/import/pdf";
import { docx, pdf, pptx, wp, zip } from "./fabriques";
import { chargerPdfjsNode } from "./pdfjs_node";

const latin1 = (s: string) => Uint8Array.from(s, (c) => c.charCodeAt(0));
const utf8 = (s: string) => new TextEncoder().encode(s);
const utf16le = (s: string) =>
  Uint8Array.from([0xff, 0xfe, ...[...s].flatMap((c) => [c.charCodeAt(0) & 0xff, c.charCodeAt(0) >> 8])]);
const utf16be = (s: string) =>
  Uint8Array.from([0xfe, 0xff, ...[...s].flatMap((c) => [c.charCodeAt(0) >> 8, c.charCodeAt(0) & 0xff])]);

beforeAll(() => definirChargeurPdf(chargerPdfjsNode));

// The first PDF loads PDF.js, which takes a few seconds on a busy machine.
describe("extraire", { timeout: 30_000 }, () => {
  it.each([
    {
      cas: "a Word table of two rows of two one-paragraph cells",
      nom: "offre.docx",
      octets: docx(
        wp("Notre offre") +
          "<w:tbl><w:tr><w:tc>" +
          wp("Formule") +
          "</w:tc><w:tc>" +
          wp("Prix") +
          "</w:tc></w:tr>" +
          "<w:tr><w:tc>" +
          wp("Essentiel") +
          "</w:tc><w:tc>" +
          wp("49 €") +
          "</w:tc></w:tr></w:tbl>" +
          wp("Fin"),
      ),
      texte: "Notre offre\n| Formule | Prix |\n| Essentiel | 49 € |\nFin",
    },
    {
      cas: "Word runs, tabs, breaks, entities and an attribute holding >",
      nom: "notes.docx",
      octets: docx(
        '<w:p w:rsidR="a>b"><w:r><w:t>Caf&#233; &amp; th&#xE9;</w:t><w:tab/><w:t>&lt;ok&gt;</w:t><w:br/><w:t>suite</w:t></w:r></w:p>' +
          "<!-- <w:p><w:r><w:t>commentaire</w:t></w:r></w:p> -->" +
          "<w:p><w:r><w:delText>supprimé</w:delText><w:t>  gardé  </w:t></w:r></w:p>" +
          "<w:p/><w:p/>" +
          wp("après deux vides"),
      ),
      texte: "Café & thé <ok>\nsuite\ngardé\n\naprès deux vides",
    },
    {
      cas: "PowerPoint slides 1, 2 and 10 in numeric order, notes without slide-number lines",
      nom: "deck.pptx",
      octets: pptx([
        { numero: 10, paragraphes: ["Dix"], notes: ["10", "Note dix"] },
        { numero: 1, paragraphes: ["Un", "Sous-titre"], notes: ["1", " ", "Note un"] },
        { numero: 2, paragraphes: ["Deux"], notes: ["2"] },
        { numero: 3, paragraphes: [""], notes: ["3"] },
      ]),
      texte: "Un\nSous-titre\nNote un\n\nDeux\n\nDix\nNote dix",
    },
    {
      cas: "RTF in code page 437, with \\u escapes and skipped replacement characters",
      nom: "vieux.rtf",
      octets: latin1(
        "{\\rtf1\\ansi\\ansicpg437\\deff0{\\fonttbl{\\f0 Courier;}}{\\colortbl;\\red0\\green0\\blue0;}" +
          "{\\*\\generator Writer;}\\pard Caf\\'82 \\'81ber \\'c9\\'cd\\'bb\\par\n" +
          "l\\u8217?heure \\uc2\\u8220\\'93\\'94cit\\'82\\u8221??\\par}",
      ),
      texte: "Café über ╔═╗\nl’heure “cité”",
    },
    {
      cas: "RTF in Windows-1251 with a table, tabs and control symbols",
      nom: "ru.rtf",
      octets: latin1(
        "{\\rtf1\\ansi\\ansicpg1251{\\info{\\title Titre}{\\author Moi}}\\'cf\\'f0\\'e8\\'e2\\'e5\\'f2\\par" +
          "\\trowd a\\cell b\\cell\\row A\\tab B\\~C\\_D\\-E \\{x\\}\\\\ \\emdash\\bullet\\line" +
          "{\\field{\\*\\fldinst HYPERLINK}{\\fldrslt lien}}fin\\\n2}",
      ),
      texte: "Привет\na | b\nA B C-DE {x}\\ —•\nfin\n2",
    },
    {
      cas: "RTF in Windows-1252 by default, Mac Roman when asked",
      nom: "deux.rtf",
      octets: latin1("{\\rtf1\\ansi d\\'e9but \\'80{\\mac  \\'8e}\\par}"),
      texte: "début € é",
    },
    { cas: "an .rtf file that is plain text", nom: "faux.rtf", octets: utf8("pas du RTF"), texte: "pas du RTF" },
    { cas: "UTF-16 little-endian", nom: "a.txt", octets: utf16le("Élan\r\nvital"), texte: "Élan\nvital" },
    { cas: "UTF-16 big-endian", nom: "a.txt", octets: utf16be("Ça va"), texte: "Ça va" },
    { cas: "UTF-8 with a byte-order mark", nom: "a.md", octets: utf8("\ufeff# Titre"), texte: "# Titre" },
    { cas: "Latin-1 that is not UTF-8", nom: "a.txt", octets: latin1("co\xfbt \x80 \x93ok\x94"), texte: "coût € “ok”" },
    { cas: "a name without extension", nom: "LISEZMOI", octets: utf8("texte"), texte: "texte" },
    {
      cas: "cleaning",
      nom: "sale.markdown",
      octets: utf8("\n\n  un \t  deux  \r\n\r\n\r\n\rtrois\u00a0quatre\u202fcinq  \n\n"),
      texte: "un deux\n\ntrois quatre cinq",
    },
    {
      cas: "a PDF: lines, a blank page dropped, pages separated by an empty line",
      nom: "plaquette.pdf",
      octets: pdf([["Bonjour le monde", "Deuxième ligne"], null, ["Page (trois)"]]),
      texte: "Bonjour le monde\nDeuxième ligne\n\nPage (trois)",
    },
  ])("reads $cas", async ({ nom, octets, texte }) => {
    expect(await extraire(octets, nom)).toEqual({ texte, erreur: null });
  });

  const ZIP_CASSE = zip([{ nom: "word/document.xml", donnees: "<w:p/>" }]).slice(0, 60);
  it.each([
    [
      "ancien.doc",
      utf8("x"),
      "Ce fichier est à l'ancien format (.doc). Ouvrez-le et enregistrez-le en .docx, puis déposez-le à nouveau.",
    ],
    [
      "ancien.PPT",
      utf8("x"),
      "Ce fichier est à l'ancien format (.ppt). Ouvrez-le et enregistrez-le en .pptx, puis déposez-le à nouveau.",
    ],
    [
      "tableau.xlsx",
      utf8("x"),
      "Ce fichier n'est pas lu. Déposez un PDF, un Word (.docx), un PowerPoint (.pptx) ou un texte.",
    ],
    ["image.png", utf8("x"), "Ce fichier n'est pas lu. Déposez un PDF, un Word (.docx), un PowerPoint (.pptx) ou un texte."],
    [
      "gros.pdf",
      new Uint8Array(25 * 1024 * 1024 + 1),
      "Ce fichier dépasse 25 Mo. Gardez les pages utiles, ou collez le texte.",
    ],
    [
      "vide.txt",
      utf8(" \n\t\n"),
      "Aucun texte trouvé dans ce fichier. S'il s'agit d'images ou d'un scan, collez plutôt le texte.",
    ],
    [
      "scan.pdf",
      pdf([null, null]),
      "Aucun texte trouvé dans ce fichier. S'il s'agit d'images ou d'un scan, collez plutôt le texte.",
    ],
    ["casse.pdf", utf8("%PDF-1.4 rien"), "Ce PDF est illisible."],
    [
      "secret.pdf",
      pdf([["caché"]], { chiffre: true }),
      "Ce PDF est protégé par un mot de passe. Enregistrez-en une copie sans protection.",
    ],
    ["pas-zip.docx", utf8("bonjour"), "Ce fichier Word est illisible. Enregistrez-le à nouveau depuis Word."],
    ["tronque.docx", ZIP_CASSE, "Ce fichier Word est illisible. Enregistrez-le à nouveau depuis Word, ou collez le texte."],
    ["sans.docx", zip([{ nom: "word/styles.xml", donnees: "<x/>" }]), "Ce fichier Word est illisible (document absent)."],
    [
      "sans.pptx",
      zip([{ nom: "ppt/presentation.xml", donnees: "<x/>" }]),
      "Ce fichier PowerPoint est illisible (aucune diapositive).",
    ],
    [
      "chiffre.pptx",
      zip([{ nom: "ppt/slides/slide1.xml", donnees: "<a:t>x</a:t>", chiffre: true }]),
      "Ce fichier PowerPoint est illisible. Enregistrez-le à nouveau depuis PowerPoint, ou collez le texte.",
    ],
  ])("refuses %s with its message", async (nom, octets, erreur) => {
    expect(await extraire(octets, nom)).toEqual({ texte: "", erreur });
  });

  it("gives its messages in English", async () => {
    langue.value = "en";
    try {
      expect((await extraire(utf8("x"), "vieux.ppt")).erreur).toBe(
        "This file is in the old format (.ppt). Open it and save it as .pptx, then drop it again.",
      );
      expect((await extraire(utf8("x"), "x.docx")).erreur).toBe("This Word file is unreadable. Save it again from Word.");
    } finally {
      langue.value = "fr";
    }
  });
});
