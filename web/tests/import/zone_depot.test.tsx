import { render } from "preact";
import { useState } from "preact/hooks";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { langue } from "../../src/i18n";
import { ZoneDepot, type DocumentImporte } from "../../src/import";
import { fichier } from "./fabriques";

let racine: HTMLElement;
let documents: DocumentImporte[] = [];

function Banc(p: { depart: DocumentImporte[] }) {
  const [liste, setListe] = useState(p.depart);
  documents = liste;
  return <ZoneDepot documents={liste} surChangement={setListe} />;
}

const $ = (s: string) => racine.querySelector<HTMLElement>(s);
const $$ = (s: string) => [...racine.querySelectorAll<HTMLElement>(s)];
/** Waits until no file is being read and the import has given what `fini` looks for. */
const attendre = (fini: () => void) =>
  vi.waitFor(() => {
    expect($('[role="status"]')).toBeNull();
    fini();
  });

/** Drops files the way the browser's drop event brings them. */
async function deposer(fichiers: File[]) {
  const e = new Event("drop", { bubbles: true, cancelable: true });
  Object.defineProperty(e, "dataTransfer", { value: { files: fichiers, items: undefined } });
  await act(() => {
    $(".kv-import-zone")!.dispatchEvent(e);
  });
}

/** A file whose reading waits until the test lets it finish. */
function fichierLent(nom: string, contenu: string) {
  let liberer!: () => void;
  const f = new File([], nom);
  const pret = new Promise<void>((ok) => (liberer = ok));
  Object.defineProperty(f, "arrayBuffer", {
    value: async () => {
      await pret;
      return new TextEncoder().encode(contenu).buffer;
    },
  });
  return { f, liberer };
}

const existant = (n: number): DocumentImporte[] =>
  Array.from({ length: n }, (_, i) => ({ id: `doc_${i}`, nom: `d${i}.txt`, format: "Texte", texte: "x", erreur: null }));

beforeEach(() => {
  racine = document.createElement("div");
  document.body.append(racine);
});
afterEach(() => {
  render(null, racine);
  racine.remove();
  langue.value = "fr";
});

describe("ZoneDepot", () => {
  it("offers a keyboard-reachable button that opens the file chooser, and reads the chosen files", async () => {
    render(<Banc depart={[]} />, racine);
    const bouton = $$("button").find((b) => b.textContent === "Choisir un fichier")!;
    const champ = $('input[type="file"]') as HTMLInputElement;
    expect(bouton.tabIndex).toBe(0);
    const ouvrir = vi.spyOn(champ, "click").mockImplementation(() => {});
    bouton.focus();
    bouton.click();
    expect(ouvrir).toHaveBeenCalledOnce();
    expect(champ.accept.split(",")).toEqual(expect.arrayContaining([".pdf", ".docx", ".pptx", ".rtf", ".txt"]));

    Object.defineProperty(champ, "files", { value: [fichier("notes.txt", "Bonjour  à tous")], configurable: true });
    await act(() => {
      champ.dispatchEvent(new Event("change", { bubbles: true }));
    });
    await attendre(() => expect(documents.map((d) => d.texte)).toEqual(["Bonjour à tous"]));
    expect($(".kv-import-liste li")!.textContent).toContain("notes.txt");
    expect($(".kv-import-liste li")!.textContent).toContain("14 caractères");
  });

  it("shows progress while reading dropped files, then each document with its format or its error", async () => {
    render(<Banc depart={[]} />, racine);
    const lent = fichierLent("lent.txt", "Texte lent");
    await deposer([lent.f, fichier("vieux.doc", "x")]);
    expect($('[role="status"]')!.textContent).toBe("Lecture de « lent.txt » (1 sur 2)…");
    expect($('[role="status"] progress')).not.toBeNull();
    expect($$("button").every((b) => (b as HTMLButtonElement).disabled)).toBe(true);

    lent.liberer();
    await attendre(() => expect(documents).toHaveLength(2));
    const lignes = $$(".kv-import-liste li").map((li) => li.textContent);
    expect(lignes[0]).toContain("lent.txt");
    expect(lignes[0]).toContain("Texte");
    expect(lignes[1]).toContain("Word");
    expect(lignes[1]).toContain("Ce fichier est à l'ancien format (.doc).");
    expect($('[role="alert"]')).toBeNull();
  });

  it("shows the refusal when the list is full, and frees a place with a remove button", async () => {
    render(<Banc depart={existant(6)} />, racine);
    await deposer([fichier("septieme.txt", "x")]);
    await attendre(() => expect($('[role="alert"]')).not.toBeNull());
    expect($('[role="alert"]')!.textContent).toBe("6 fichiers au plus. Retirez-en un, ou collez le texte.");
    expect(documents).toHaveLength(6);

    await act(() => {
      $('button[aria-label="Retirer « d2.txt »"]')!.click();
    });
    expect(documents.map((d) => d.nom)).toEqual(["d0.txt", "d1.txt", "d3.txt", "d4.txt", "d5.txt"]);
    await deposer([fichier("septieme.txt", "x"), fichier("huitieme.txt", "y")]);
    await attendre(() => expect(documents).toHaveLength(6));
    expect(documents.map((d) => d.nom).slice(-1)).toEqual(["septieme.txt"]);
    expect($('[role="alert"]')!.textContent).toBe("6 fichiers au plus : les autres n'ont pas été lus.");
  });

  it("speaks English", async () => {
    langue.value = "en";
    render(<Banc depart={existant(1)} />, racine);
    expect($(".kv-import-titre")!.textContent).toBe("Drop your documents here");
    expect($$("button").map((b) => b.textContent)).toEqual(["Choose a file", "Remove"]);
    expect($(".kv-import-liste li")!.textContent).toContain("Text");
    await deposer([fichier("a.xlsx", "x")]);
    await attendre(() => expect(documents).toHaveLength(2));
    expect($$(".kv-import-erreur")[0].textContent).toBe(
      "This file can't be read. Drop a PDF, a Word file (.docx), a PowerPoint file (.pptx) or a text file.",
    );
  });
});
