// Byte decoding of plain text and of code pages, and the cleaning every extracted text goes through.

/** Plain text file: UTF-16 when it starts with its byte-order mark, else strict UTF-8, else Windows-1252. */
export function decoderTexte(octets: Uint8Array): string {
  if (octets[0] === 0xff && octets[1] === 0xfe) return new TextDecoder("utf-16le").decode(octets.subarray(2));
  if (octets[0] === 0xfe && octets[1] === 0xff) return new TextDecoder("utf-16be").decode(octets.subarray(2));
  try {
    // The decoder drops a leading UTF-8 byte-order mark itself.
    return new TextDecoder("utf-8", { fatal: true }).decode(octets);
  } catch {
    return decoderWindows1252(octets);
  }
}

// IBM PC code page 437, bytes 0x80 to 0xFF. Browsers' decoders do not know it.
const CP437 =
  "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐" +
  "└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0";

// Windows-1252 differs from Latin-1 in 0x80 to 0x9F only; some decoders (Node's) get it wrong.
const WINDOWS_1252 = "€\u0081‚ƒ„…†‡ˆ‰Š‹Œ\u008dŽ\u008f\u0090‘’“”•–—˜™š›œ\u009džŸ";

function decoderWindows1252(octets: Uint8Array): string {
  let s = "";
  for (const o of octets) s += o >= 0x80 && o < 0xa0 ? WINDOWS_1252[o - 0x80] : String.fromCharCode(o);
  return s;
}

export type PageDeCode = "windows-1252" | "windows-1250" | "windows-1251" | "macintosh" | "cp437";

/** Bytes of a single-byte code page as text. */
export function decoderPage(octets: Uint8Array, page: PageDeCode): string {
  if (page === "windows-1252") return decoderWindows1252(octets);
  if (page !== "cp437") return new TextDecoder(page).decode(octets);
  let s = "";
  for (const o of octets) s += o < 0x80 ? String.fromCharCode(o) : CP437[o - 0x80];
  return s;
}

/** Line endings unified, non-breaking spaces made plain, each line's blanks collapsed and trimmed,
 *  at most one empty line in a row, none at the start or the end. */
export function nettoyer(texte: string): string {
  const lignes: string[] = [];
  for (const brute of texte
    .replace(/\r\n?/g, "\n")
    .replace(/[\u00a0\u202f\u2007]/g, " ")
    .split("\n")) {
    const ligne = brute.replace(/[ \t]+/g, " ").trim();
    if (ligne === "" && (lignes.length === 0 || lignes[lignes.length - 1] === "")) continue;
    lignes.push(ligne);
  }
  return lignes.join("\n").trim();
}
