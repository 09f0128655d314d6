// A single-pass walk over XML text, enough for the text of Office documents: no tree is built.

const NOMMEES: Record<string, string> = {
  lt: "<",
  gt: ">",
  amp: "&",
  quot: '"',
  apos: "'",
  nbsp: "\u00a0",
  ndash: "\u2013",
  mdash: "\u2014",
  hellip: "\u2026",
  laquo: "\u00ab",
  raquo: "\u00bb",
  lsquo: "\u2018",
  rsquo: "\u2019",
  ldquo: "\u201c",
  rdquo: "\u201d",
  bull: "\u2022",
  euro: "\u20ac",
  copy: "\u00a9",
  reg: "\u00ae",
  trade: "\u2122",
};

export function decoderEntites(texte: string): string {
  return texte
    .replace(/&(#[xX][0-9a-fA-F]{1,6}|#[0-9]{1,7}|[a-zA-Z]{2,8});/g, (m, e: string) => {
      if (e[0] !== "#") return NOMMEES[e] ?? m;
      const code = e[1] === "x" || e[1] === "X" ? parseInt(e.slice(2), 16) : parseInt(e.slice(1), 10);
      return code > 0 && code <= 0x10ffff && (code < 0xd800 || code > 0xdfff) ? String.fromCodePoint(code) : m;
    })
    .replace(/\r\n?/g, "\n");
}

export interface Parcours {
  debut(nom: string): void;
  fin(nom: string): void;
  texte(t: string): void;
}

export function parcourirXml(xml: string, p: Parcours): void {
  const n = xml.length;
  let i = 0;
  while (i < n) {
    const lt = xml.indexOf("<", i);
    const finTexte = lt < 0 ? n : lt;
    if (finTexte > i) p.texte(decoderEntites(xml.slice(i, finTexte)));
    if (lt < 0) return;
    if (xml.startsWith("<?", lt)) {
      i = apres(xml, "?>", lt + 2);
    } else if (xml.startsWith("<!--", lt)) {
      i = apres(xml, "-->", lt + 4);
    } else if (xml.startsWith("<![CDATA[", lt)) {
      const f = xml.indexOf("]]>", lt + 9);
      p.texte(xml.slice(lt + 9, f < 0 ? n : f).replace(/\r\n?/g, "\n"));
      i = f < 0 ? n : f + 3;
    } else if (xml.startsWith("<!", lt)) {
      // A declaration, with an internal subset in brackets possibly holding ">".
      const crochet = xml.indexOf("[", lt);
      const chevron = xml.indexOf(">", lt);
      i = crochet >= 0 && (chevron < 0 || crochet < chevron) ? apres(xml, "]>", crochet) : chevron < 0 ? n : chevron + 1;
    } else {
      // A tag; quoted attribute values may hold ">".
      let j = lt + 1;
      let guillemet = "";
      while (j < n) {
        const c = xml[j];
        if (guillemet) {
          if (c === guillemet) guillemet = "";
        } else if (c === '"' || c === "'") guillemet = c;
        else if (c === ">") break;
        j++;
      }
      const corps = xml.slice(lt + 1, j);
      i = j + 1;
      if (corps[0] === "/") {
        p.fin(corps.slice(1).trim());
        continue;
      }
      const nom = /^[^\s/>]*/.exec(corps)![0];
      if (!nom) continue;
      p.debut(nom);
      if (corps.trimEnd().endsWith("/")) p.fin(nom);
    }
  }
}

function apres(xml: string, marque: string, depuis: number): number {
  const f = xml.indexOf(marque, depuis);
  return f < 0 ? xml.length : f + marque.length;
}
