// PDF text through PDF.js: each page's text items in order, a line break where a line ends.
import { chargerPdfjsPage, type BibliothequePdf } from "./pdfjs_page";
import { ErreurImport, remplir } from "./textes";

let charger: () => Promise<BibliothequePdf> = chargerPdfjsPage;

/** Where PDF.js comes from; outside the page (benchmarks under Node) its legacy build serves. */
export function definirChargeurPdf(c: (() => Promise<BibliothequePdf>) | null): void {
  charger = c ?? chargerPdfjsPage;
}

export async function textePdf(octets: Uint8Array, avancement?: (page: number, pages: number) => void): Promise<string> {
  const pdfjs = await charger();
  const tache = pdfjs.getDocument({
    data: octets,
    // No script evaluation (font programs compiled to functions), no font faces, no system fonts,
    // nothing fetched: the text is all we need.
    isEvalSupported: false,
    disableFontFace: true,
    useSystemFonts: false,
    useWasm: false,
    useWorkerFetch: false,
    enableXfa: false,
    stopAtErrors: false,
    verbosity: 0,
  });
  let doc: Awaited<typeof tache.promise>;
  try {
    doc = await tache.promise;
  } catch (e) {
    await tache.destroy().catch(() => {});
    if ((e as { name?: string } | null)?.name === "PasswordException") throw new ErreurImport(remplir("pdfProtege"));
    throw new ErreurImport(remplir("pdfIllisible"));
  }
  try {
    const pages: string[] = [];
    for (let i = 1; i <= doc.numPages; i++) {
      avancement?.(i, doc.numPages);
      const page = await doc.getPage(i);
      const contenu = await page.getTextContent();
      let texte = "";
      for (const item of contenu.items) if ("str" in item) texte += item.str + (item.hasEOL ? "\n" : "");
      if (texte.trim()) pages.push(texte);
      page.cleanup();
    }
    return pages.join("\n\n");
  } finally {
    await tache.destroy().catch(() => {});
  }
}
