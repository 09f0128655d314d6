// Site addresses as the user types them, and the key that recognises one page under two spellings.

/**
 * The address to read for what the user typed, or null: trimmed, without spaces, read over https
 * when no scheme is given, and with a host name that holds a dot inside it.
 */
export function verifierAdresseSite(saisie: string): string | null {
  const t = saisie.trim();
  if (!t || /\s/.test(t)) return null;
  const complete = /^https?:\/\//i.test(t) ? t : `https://${t}`;
  let u: URL;
  try {
    u = new URL(complete);
  } catch {
    return null;
  }
  const hote = u.hostname;
  if (!hote || !hote.includes(".") || hote.startsWith(".") || hote.endsWith(".")) return null;
  return u.href;
}

/** The host lower-cased without a leading "www.". */
export function domaine(url: URL): string {
  return url.hostname.toLowerCase().replace(/^www\./, "");
}

/** Host without "www." and path without its trailing "/", both lower-cased. */
export function clePage(url: string | URL): string {
  let u: URL;
  try {
    u = typeof url === "string" ? new URL(url) : url;
  } catch {
    return String(url).toLowerCase();
  }
  return domaine(u) + u.pathname.toLowerCase().replace(/\/$/, "");
}
