// PDF.js in the page: the modern build and its worker, both fetched on first use only.
import type * as Pdfjs from "pdfjs-dist";

export type BibliothequePdf = typeof Pdfjs;

let chargement: Promise<BibliothequePdf> | null = null;

export function chargerPdfjsPage(): Promise<BibliothequePdf> {
  chargement ??= (async () => {
    const [pdfjs, { default: adresseTravailleur }] = await Promise.all([
      import("pdfjs-dist"),
      import("pdfjs-dist/build/pdf.worker.min.mjs?url"),
    ]);
    // The worker is started here rather than by PDF.js, whose same-origin test fails on the
    // application's own scheme and would go through a blob wrapper.
    pdfjs.GlobalWorkerOptions.workerPort ??= new Worker(adresseTravailleur, { type: "module" });
    return pdfjs;
  })().catch((e: unknown) => {
    chargement = null;
    throw e;
  });
  return chargement;
}
