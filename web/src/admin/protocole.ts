// The main window's side of the admin console's message protocol. The dashboard runs in a frame
// sandboxed without same-origin, so its messages carry the origin "null".

export const ORIGINE_ADMIN = "kvadmin://localhost";
export const SANDBOX = "allow-scripts allow-forms allow-modals allow-downloads";
export const DELAI_PRET_MS = 4000;

export type MessageAdmin =
  { type: "kv-admin-pret" } | { type: "kv-admin-jeton"; id: number } | { type: "kv-admin-ouvrir"; url: string };

/** The frame's address: the dashboard with its backend configuration, and an optional route. */
export function adresseAdmin(sb: string, anon: string, route?: string): string {
  const q = new URLSearchParams({ embarque: "1", sb, anon });
  return `${ORIGINE_ADMIN}/index.html?${q}${route ? `#/${route.replace(/^[#/]+/, "")}` : ""}`;
}

/** A message is taken only from the frame's own window, with the sandbox's origin, as an object. */
export function lireMessage(e: Pick<MessageEvent, "source" | "origin" | "data">, cadre: unknown): MessageAdmin | null {
  if (!cadre || e.source !== cadre || e.origin !== "null") return null;
  const d = e.data;
  if (!d || typeof d !== "object" || Array.isArray(d)) return null;
  switch (d.type) {
    case "kv-admin-pret":
      return { type: "kv-admin-pret" };
    case "kv-admin-jeton":
      return typeof d.id === "number" && Number.isFinite(d.id) ? { type: "kv-admin-jeton", id: d.id } : null;
    case "kv-admin-ouvrir":
      return typeof d.url === "string" ? { type: "kv-admin-ouvrir", url: d.url } : null;
    default:
      return null;
  }
}

/** Links the dashboard may open outside: mailto, or http(s) to a host not on this machine. */
export function urlOuvrable(url: string): boolean {
  if (url.length > 2000) return false;
  let u: URL;
  try {
    u = new URL(url);
  } catch {
    return false;
  }
  if (u.protocol === "mailto:") return true;
  if (u.protocol !== "http:" && u.protocol !== "https:") return false;
  const hote = u.hostname.toLowerCase().replace(/\.$/, "");
  return hote !== "" && !hote.endsWith("localhost");
}
