// PDF.js in the page, fetched on first use with its worker. The legacy build: the modern one relies
// on the newest built-ins (Map.getOrInsert, Math.sumPrecise, Uint8Array base64…) that WebKitGTK
// may lack, and the legacy one brings them.
import type * as Pdfjs from "pdfjs-dist";

export type BibliothequePdf = typeof Pdfjs;

let chargement: Promise<BibliothequePdf> | null = null;

export function chargerPdfjsPage(): Promise<BibliothequePdf> {
  chargement ??= (async () => {
    const [pdfjs, { default: adresseTravailleur }] = await Promise.all([
      import("pdfjs-dist/legacy/build/pdf.mjs") as Promise<BibliothequePdf>,
      import("pdfjs-dist/legacy/build/pdf.worker.min.mjs?url"),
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
