import { afterAll, describe, expect, it } from "vitest";
import { definirChargeurPdf, textePdf } from "../../src/import/pdf";
import type { BibliothequePdf } from "../../src/import/pdfjs_page";
import { pdf } from "./fabriques";
import { chargerPdfjsNode } from "./pdfjs_node";

afterAll(() => definirChargeurPdf(null));

describe("PDF text", { timeout: 30_000 }, () => {
  it("uses a PDF library without the font-script flaw, with script evaluation off and nothing fetched", async () => {
    const parametres: Record<string, unknown>[] = [];
    const pages: number[] = [];
    definirChargeurPdf(async () => {
      const lib = await chargerPdfjsNode();
      const getDocument = ((p: Record<string, unknown>) => {
        parametres.push(p);
        return lib.getDocument(p);
      }) as BibliothequePdf["getDocument"];
      return { ...lib, getDocument };
    });
    const lib = await chargerPdfjsNode();
    // Font programs could run script in versions before 4.2.67.
    const [majeure, mineure, correctif] = lib.version.split(".").map(Number);
    expect(majeure * 1e6 + mineure * 1e3 + correctif).toBeGreaterThanOrEqual(4_002_067);

    const texte = await textePdf(pdf([["Un"], ["Deux"], ["Trois"]]), (p, n) => pages.push(p * 10 + n));
    expect(texte).toBe("Un\n\nDeux\n\nTrois");
    expect(pages).toEqual([13, 23, 33]);
    expect(parametres[0]).toMatchObject({
      isEvalSupported: false,
      disableFontFace: true,
      useSystemFonts: false,
      useWorkerFetch: false,
      stopAtErrors: false,
    });
    for (const cle of ["url", "cMapUrl", "standardFontDataUrl", "wasmUrl", "iccUrl"])
      expect(parametres[0][cle]).toBeUndefined();
  });
});
