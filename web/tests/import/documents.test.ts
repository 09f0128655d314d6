import { describe, expect, it } from "vitest";
import { importer, retirer, texteJoint, type DocumentImporte } from "../../src/import";
import { fichier } from "./fabriques";

const doc = (nom: string, texte: string, erreur: string | null = null): DocumentImporte => ({
  id: "doc_" + nom,
  nom,
  format: "Texte",
  texte,
  erreur,
});
const liste = (n: number) => Array.from({ length: n }, (_, i) => doc(`d${i}.txt`, `texte ${i}`));

/** A file that must not be read: its size is what the browser says, its bytes never come. */
function illisible(nom: string, taille = 10): File {
  const f = new File([], nom);
  const refus = () => Promise.reject(new Error("illisible"));
  Object.defineProperties(f, { size: { value: taille }, arrayBuffer: { value: refus } });
  return f;
}

describe("importer", () => {
  it("reads up to the free places, in order, and says the others were not read", async () => {
    const avant = liste(2);
    const fichiers = Array.from({ length: 8 }, (_, i) => fichier(`f${i}.txt`, `contenu ${i}`));
    const suivi: string[] = [];
    const r = await importer(fichiers, avant, (a) => suivi.push(`${a.fichier}/${a.fichiers} ${a.nom}`));
    expect(r.documents.slice(0, 2)).toEqual(avant);
    expect(r.documents.slice(2).map((d) => [d.nom, d.format, d.texte, d.erreur])).toEqual(
      [0, 1, 2, 3].map((i) => [`f${i}.txt`, "Texte", `contenu ${i}`, null]),
    );
    expect(suivi).toEqual(["1/4 f0.txt", "2/4 f1.txt", "3/4 f2.txt", "4/4 f3.txt"]);
    expect(r.message).toBe("6 fichiers au plus : les autres n'ont pas été lus.");
    const ids = r.documents.slice(2).map((d) => d.id);
    expect(new Set(ids).size).toBe(4);
    for (const id of ids) expect(id).toMatch(/^doc_[0-9a-z]+_[0-9a-z]+$/);
  });

  it("reads nothing when the list is full", async () => {
    const pleine = liste(6);
    const r = await importer([illisible("a.txt")], pleine);
    expect(r).toEqual({ documents: pleine, message: "6 fichiers au plus. Retirez-en un, ou collez le texte." });
  });

  it("keeps each file's failure on its document, refusing an over-size file before reading it", async () => {
    const r = await importer(
      [
        illisible("gros.pdf", 26 * 1024 * 1024),
        illisible("perdu.txt"),
        fichier("ancien.doc", "x"),
        fichier("bon.md", "# Bon"),
      ],
      [],
    );
    expect(r.documents.map((d) => [d.nom, d.format, d.erreur])).toEqual([
      ["gros.pdf", "PDF", "Ce fichier dépasse 25 Mo. Gardez les pages utiles, ou collez le texte."],
      ["perdu.txt", "Texte", "Impossible d'ouvrir ce fichier."],
      ["ancien.doc", "Word", expect.stringContaining("(.doc)")],
      ["bon.md", "Texte", null],
    ]);
    expect(r.message).toBeNull();
  });

  it("takes a dropped folder's accepted files, hidden ones left out, sorted by name as people read it", async () => {
    const noms = ["Doc 10.txt", ".cache.txt", "photo.png", "Élan.rtf", "doc 2.txt", "abc.md", "LISEZMOI"];
    const r = await importer([{ dossier: "Ventes", fichiers: noms.map((n) => fichier(n, n)) }], []);
    expect(r.documents.map((d) => d.nom)).toEqual(["abc.md", "doc 2.txt", "Doc 10.txt", "Élan.rtf", "LISEZMOI"]);
    expect(r.message).toBeNull();
  });

  it("says so when a dropped folder holds nothing to read", async () => {
    const r = await importer([{ dossier: "Photos", fichiers: [fichier("a.png", "x"), fichier(".b.txt", "x")] }], []);
    expect(r).toEqual({ documents: [], message: "Aucun fichier PDF, Word, PowerPoint ou texte dans ce dossier." });
  });
});

describe("retirer and texteJoint", () => {
  it("removes one document by id", () => {
    expect(retirer(liste(3), "doc_d1.txt").map((d) => d.nom)).toEqual(["d0.txt", "d2.txt"]);
  });

  it.each([
    { cas: "typed text alone", saisi: "  Mon pitch  ", docs: [], attendu: "Mon pitch" },
    { cas: "one document alone, no heading", saisi: " ", docs: [doc("offre.pdf", "Offre")], attendu: "Offre" },
    {
      cas: "typed text then headed documents, unusable ones skipped",
      saisi: "Mon pitch",
      docs: [doc("offre.v2.pdf", "Offre"), doc("vide.txt", ""), doc("casse.docx", "", "illisible"), doc("notes", "Notes")],
      attendu: "Mon pitch\n\n# offre.v2\n\nOffre\n\n# notes\n\nNotes",
    },
    { cas: "nothing", saisi: "", docs: [doc("x.txt", "", "illisible")], attendu: "" },
  ])("joins $cas", ({ saisi, docs, attendu }) => {
    expect(texteJoint(docs, saisi)).toBe(attendu);
  });
});
