// The links of a page worth reading next: same site, http or https only, a path that names one of
// the keywords, each page once.
import { clePage, domaine } from "./adresses";
import { decoderEntites } from "./texte";

const LIEN = /<a\s/gi;
const HREF = /\shref\s*=\s*(?:"([^"]*)"|'([^']*)')/i;

function cheminDecode(u: URL): string {
  try {
    return decodeURIComponent(u.pathname).toLowerCase();
  } catch {
    return u.pathname.toLowerCase();
  }
}

/**
 * Up to `maximum` links of `html` (read at `urlPage`), in document order, whose host is the page's
 * site or one of its subdomains and whose path contains one of `motsCles`; never the page itself,
 * never a page twice, never a document or an image.
 */
export function selectionnerLiens(html: string, urlPage: string, motsCles: readonly string[], maximum: number): string[] {
  let page: URL;
  try {
    page = new URL(urlPage);
  } catch {
    return [];
  }
  const site = domaine(page);
  const vues = new Set([clePage(page)]);
  const choisis: string[] = [];
  LIEN.lastIndex = 0;
  for (let m = LIEN.exec(html); m && choisis.length < maximum; m = LIEN.exec(html)) {
    const fin = html.indexOf(">", m.index);
    if (fin < 0) break;
    LIEN.lastIndex = fin;
    const h = HREF.exec(html.slice(m.index, fin));
    if (!h) continue;
    const brut = (h[1] ?? h[2]).split("#")[0];
    let u: URL;
    try {
      u = new URL(decoderEntites(brut).trim(), page);
    } catch {
      continue;
    }
    // Only pages: never javascript:, data:, mailto:, file: or any other scheme.
    if (u.protocol !== "http:" && u.protocol !== "https:") continue;
    const hote = u.hostname.toLowerCase();
    if (hote !== site && !hote.endsWith(`.${site}`)) continue;
    const chemin = cheminDecode(u);
    if (chemin === "" || chemin === "/" || /\.(pdf|jpg|png)$/.test(chemin)) continue;
    if (!motsCles.some((mot) => chemin.includes(mot))) continue;
    const cle = clePage(u);
    if (vues.has(cle)) continue;
    vues.add(cle);
    choisis.push(u.href);
  }
  return choisis;
}
