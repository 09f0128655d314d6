// PDF.js outside the page (tests, benchmarks): the legacy build, its worker run in the same thread.
import type { BibliothequePdf } from "../../src/import/pdfjs_page";

export async function chargerPdfjsNode(): Promise<BibliothequePdf> {
  const g = globalThis as { pdfjsWorker?: unknown };
  const travailleur: string = "pdfjs-dist/legacy/build/pdf.worker.mjs"; // ships no type declarations
  g.pdfjsWorker ??= await import(/* @vite-ignore */ travailleur);
  return (await import("pdfjs-dist/legacy/build/pdf.mjs")) as unknown as BibliothequePdf;
}
