// A web page's HTML turned into plain text for the model requests: title and description first,
// then the visible lines, each once. Every pass scans the page once (indexOf and sticky searches,
// no backtracking over the page): a 3 MB page reads in a few tens of milliseconds, and a page
// written to be slow (thousands of unclosed tags) stays linear.

const NOMMEES: Record<string, string> = {
  nbsp: " ",
  amp: "&",
  lt: "<",
  gt: ">",
  quot: '"',
  apos: "'",
  eacute: "é",
  egrave: "è",
  ecirc: "ê",
  euml: "ë",
  agrave: "à",
  acirc: "â",
  ccedil: "ç",
  ocirc: "ô",
  ouml: "ö",
  ucirc: "û",
  ugrave: "ù",
  uuml: "ü",
  icirc: "î",
  iuml: "ï",
  Eacute: "É",
  Egrave: "È",
  Agrave: "À",
  Ccedil: "Ç",
  oelig: "œ",
  rsquo: "'",
  lsquo: "'",
  rdquo: '"',
  ldquo: '"',
  laquo: "«",
  raquo: "»",
  hellip: "…",
  euro: "€",
  ndash: "-",
  mdash: "-",
  middot: "·",
  times: "x",
};

const REFERENCE = /&(?:#(\d+)|#[xX]([0-9a-fA-F]+)|([A-Za-z]+));/g;

/**
 * Character references decoded in one pass: what a reference produces is never read again, so
 * "&amp;lt;" is the text "&lt;". Unknown names, and numbers that are no character, stay as written.
 * En and em dashes become hyphens.
 */
export function decoderEntites(texte: string): string {
  if (!texte.includes("&")) return texte.includes("\u2013") || texte.includes("\u2014") ? tirets(texte) : texte;
  const decode = texte.replace(REFERENCE, (brut, dec?: string, hex?: string, nom?: string) => {
    if (nom !== undefined) return NOMMEES[nom] ?? brut;
    const n = dec !== undefined ? Number(dec) : parseInt(hex!, 16);
    if (n === 8211 || n === 8212) return "-";
    if (!(n > 0 && n <= 0x10ffff) || (n >= 0xd800 && n <= 0xdfff)) return brut;
    return String.fromCodePoint(n);
  });
  return tirets(decode);
}

function tirets(s: string): string {
  return s.replace(/[\u2013\u2014]/g, "-");
}

const RETIRES = "script|style|noscript|svg|nav|footer|form|iframe|template|head";
const OUVERTURE_RETIREE = new RegExp(`<(${RETIRES})(?=[\\s>/])`, "gi");

/** Elements whose content is never text, removed with their content; each leaves a space. */
function retirerElements(html: string): string {
  const morceaux: string[] = [];
  const sansFermeture = new Set<string>();
  const fermetures = new Map<string, RegExp>();
  let depuis = 0;
  OUVERTURE_RETIREE.lastIndex = 0;
  for (let m = OUVERTURE_RETIREE.exec(html); m; m = OUVERTURE_RETIREE.exec(html)) {
    const nom = m[1].toLowerCase();
    if (sansFermeture.has(nom)) continue;
    // No closing tag after this one means none after any later one either: never searched twice.
    let fermeture = fermetures.get(nom);
    if (!fermeture) fermetures.set(nom, (fermeture = new RegExp(`</${nom}\\s*>`, "gi")));
    fermeture.lastIndex = m.index + m[0].length;
    const f = fermeture.exec(html);
    if (!f) {
      sansFermeture.add(nom);
      continue;
    }
    morceaux.push(html.slice(depuis, m.index), " ");
    depuis = f.index + f[0].length;
    OUVERTURE_RETIREE.lastIndex = depuis;
  }
  if (depuis === 0) return html;
  morceaux.push(html.slice(depuis));
  return morceaux.join("");
}

function retirerCommentaires(html: string): string {
  let i = html.indexOf("<!--");
  if (i < 0) return html;
  const morceaux: string[] = [];
  let depuis = 0;
  while (i >= 0) {
    const fin = html.indexOf("-->", i + 4);
    if (fin < 0) break;
    morceaux.push(html.slice(depuis, i), " ");
    depuis = fin + 3;
    i = html.indexOf("<!--", depuis);
  }
  morceaux.push(html.slice(depuis));
  return morceaux.join("");
}

const SAUT_APRES = new Set(["p", "div", "li", "h1", "h2", "h3", "h4", "h5", "h6", "section", "article", "tr", "td"]);

function estLettre(c: number): boolean {
  return (c >= 65 && c <= 90) || (c >= 97 && c <= 122);
}

function estAlphanumerique(c: number): boolean {
  return estLettre(c) || (c >= 48 && c <= 57);
}

/** Line breaks for br and the ends of blocks, a space for every other tag. */
function remplacerBalises(html: string): string {
  const morceaux: string[] = [];
  let depuis = 0;
  let i = html.indexOf("<");
  while (i >= 0) {
    const c = html.charCodeAt(i + 1);
    const ferme = c === 47; /* / */
    const balise = estLettre(c) || c === 33 /* ! */ || c === 63 /* ? */ || (ferme && estLettre(html.charCodeAt(i + 2)));
    if (!balise) {
      i = html.indexOf("<", i + 1);
      continue;
    }
    const fin = html.indexOf(">", i + 1);
    if (fin < 0) break; // no tag closes after this point
    // The name is read only when it is short enough to be br or a block: most tags cost no string.
    const debutNom = ferme ? i + 2 : i + 1;
    let finNom = debutNom;
    while (finNom < fin && finNom - debutNom < 8 && estAlphanumerique(html.charCodeAt(finNom))) finNom++;
    let remplacement = " ";
    const longueur = finNom - debutNom;
    if (longueur >= 1 && longueur <= 7 && !estAlphanumerique(html.charCodeAt(finNom))) {
      const nom = html.slice(debutNom, finNom).toLowerCase();
      if (nom === "br" || (ferme && SAUT_APRES.has(nom))) remplacement = "\n";
    }
    morceaux.push(html.slice(depuis, i), remplacement);
    depuis = fin + 1;
    i = html.indexOf("<", depuis);
  }
  if (depuis === 0) return html;
  morceaux.push(html.slice(depuis));
  return morceaux.join("");
}

function nettoyer(s: string): string {
  return decoderEntites(s)
    .replace(/[\s\u00a0]+/g, " ")
    .trim();
}

/** The content of the first title element. */
function titre(html: string): string {
  const ouverture = /<title\b/i.exec(html);
  if (!ouverture) return "";
  const debut = html.indexOf(">", ouverture.index) + 1;
  if (debut === 0) return "";
  const fermeture = /<\/title\s*>/gi;
  fermeture.lastIndex = debut;
  const f = fermeture.exec(html);
  return f ? nettoyer(html.slice(debut, f.index)) : "";
}

const META = /<meta\b/gi;
const NOM_DESCRIPTION = /\sname\s*=\s*(["'])\s*description\s*\1/i;
const CONTENU = /\scontent\s*=\s*(?:"([^"]*)"|'([^']*)')/i;

/** The content of the meta element named "description", its attributes in either order. */
function description(html: string): string {
  META.lastIndex = 0;
  for (let m = META.exec(html); m; m = META.exec(html)) {
    const fin = html.indexOf(">", m.index);
    if (fin < 0) return "";
    const balise = html.slice(m.index, fin);
    if (NOM_DESCRIPTION.test(balise)) {
      const c = CONTENU.exec(balise);
      return c ? nettoyer(c[1] ?? c[2]) : "";
    }
    META.lastIndex = fin;
  }
  return "";
}

/** The page's text: title and description (when they add something), then its lines, each once. */
export function texteDePage(html: string): string {
  const t = titre(html);
  const d = description(html);
  let corps = retirerElements(html);
  corps = retirerCommentaires(corps);
  corps = remplacerBalises(corps);
  // Only the runs that change: replacing every single space would cost a match per word.
  corps = decoderEntites(corps).replace(/ [ \t\u00a0]+|[\t\u00a0][ \t\u00a0]*/g, " ");
  const vues = new Set<string>();
  const lignes: string[] = [];
  for (const brute of corps.split("\n")) {
    const ligne = brute.trim();
    if (!ligne || vues.has(ligne)) continue;
    vues.add(ligne);
    lignes.push(ligne);
  }
  const tete: string[] = [];
  if (t && !vues.has(t)) tete.push(t);
  if (d && !vues.has(d) && d !== t) tete.push(d);
  return [...tete, ...lignes].join("\n");
}
