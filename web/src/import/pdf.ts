// PDF text through PDF.js: each page's text items in order, a line break where a line ends.
import type { TextContent } from "pdfjs-dist/types/src/display/api";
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
      // Read through the stream's reader: `getTextContent` iterates it with `for await`, which
      // WebKitGTK's streams do not support.
      const lecteur = page.streamTextContent().getReader() as ReadableStreamDefaultReader<TextContent>;
      let texte = "";
      for (;;) {
        const { value, done } = await lecteur.read();
        if (done) break;
        for (const item of value.items) if ("str" in item) texte += item.str + (item.hasEOL ? "\n" : "");
      }
      if (texte.trim()) pages.push(texte);
      page.cleanup();
    }
    return pages.join("\n\n");
  } finally {
    await tache.destroy().catch(() => {});
  }
}
