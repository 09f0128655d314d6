// Lenient reading of answers: bodies that may be empty or invalid, model answers with prose around
// the JSON object, and partial answers cut in the middle of a stream.

export type Objet = Record<string, unknown>;

export function estObjet(v: unknown): v is Objet {
  return !!v && typeof v === "object" && !Array.isArray(v);
}

/** JSON text to a value; empty or invalid text gives null. */
export function lireJson(texte: string): unknown {
  if (!texte.trim()) return null;
  try {
    return JSON.parse(texte);
  } catch {
    return null;
  }
}

/** The object from the first "{" to the last "}" of a model answer, or null. */
export function extraireObjet(texte: string): Objet | null {
  const debut = texte.indexOf("{");
  const fin = texte.lastIndexOf("}");
  if (debut < 0 || fin < debut) return null;
  const v = lireJson(texte.slice(debut, fin + 1));
  return estObjet(v) ? v : null;
}

const CLE_FINALE = /([{,])\s*"(?:[^"\\]|\\.)*"\s*$/;

/**
 * Parses an answer cut anywhere: from the first "{", closes an unterminated string and the open
 * objects and arrays, then, up to 6 times, drops a trailing comma, a trailing unfinished key, or
 * completes a trailing ":" with null. Only an object counts.
 */
export function lireJsonPartiel(texte: string): Objet | null {
  const debut = texte.indexOf("{");
  if (debut < 0) return null;
  let corps = texte.slice(debut);
  const pile: string[] = [];
  let dansChaine = false;
  let echappe = false;
  for (const c of corps) {
    if (dansChaine) {
      if (echappe) echappe = false;
      else if (c === "\\") echappe = true;
      else if (c === '"') dansChaine = false;
      continue;
    }
    if (c === '"') dansChaine = true;
    else if (c === "{" || c === "[") pile.push(c);
    else if (c === "}" || c === "]") pile.pop();
  }
  if (dansChaine) {
    // An escape cut in its middle would make the closing quote part of it.
    corps = corps.replace(/\\u[0-9a-fA-F]{0,3}$/, "");
    if (echappe) corps = corps.slice(0, -1);
    corps += '"';
  }
  const interieur = pile[pile.length - 1];
  const fermetures = [...pile]
    .reverse()
    .map((c) => (c === "{" ? "}" : "]"))
    .join("");
  for (let essai = 0; essai <= 6; essai++) {
    const v = lireJson(corps + fermetures);
    if (estObjet(v)) return v;
    if (v !== null) return null;
    const net = corps.trimEnd();
    if (net.endsWith(",")) corps = net.slice(0, -1);
    else if (interieur === "{" && CLE_FINALE.test(net)) corps = net.replace(CLE_FINALE, "$1");
    else if (net.endsWith(":")) corps = net + "null";
    else return null;
  }
  return null;
}
