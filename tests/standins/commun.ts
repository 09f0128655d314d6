// Pieces shared by the stand-in servers: bodies, JSON answers, browser cross-origin headers, event
// streams, signed tokens and one-time codes.
import { createHash, createHmac, randomBytes } from "node:crypto";
import type { IncomingMessage, ServerResponse } from "node:http";

export const ENTETES_EXPOSEES = "x-kv-modele, x-kv-historique, retry-after, content-range";
const ENTETES_PERMISES =
  "apikey, authorization, content-type, accept, x-client-info, x-kv-langue, x-kv-nom, x-kv-ticket, prefer, range";

/** Cross-origin headers a browser needs to call the server and read the headers the client reads. */
export function entetesOrigine(req: IncomingMessage, res: ServerResponse): void {
  res.setHeader("Access-Control-Allow-Origin", req.headers.origin ?? "*");
  res.setHeader("Vary", "Origin");
  res.setHeader("Access-Control-Expose-Headers", ENTETES_EXPOSEES);
}

export function preflight(req: IncomingMessage, res: ServerResponse): void {
  entetesOrigine(req, res);
  res.setHeader("Access-Control-Allow-Methods", "GET, POST, PUT, PATCH, DELETE, OPTIONS");
  res.setHeader("Access-Control-Allow-Headers", ENTETES_PERMISES);
  res.setHeader("Access-Control-Max-Age", "600");
  res.writeHead(204).end();
}

export async function lireCorps(req: IncomingMessage, max = 10 * 1024 * 1024): Promise<Buffer> {
  const morceaux: Buffer[] = [];
  let taille = 0;
  for await (const m of req) {
    taille += (m as Buffer).length;
    if (taille > max) throw new Error("corps trop grand");
    morceaux.push(m as Buffer);
  }
  return Buffer.concat(morceaux);
}

export function lireJson(b: Buffer): unknown {
  if (!b.length) return null;
  try {
    return JSON.parse(b.toString("utf8"));
  } catch {
    return undefined;
  }
}

export function json(res: ServerResponse, statut: number, corps: unknown, entetes: Record<string, string> = {}): void {
  if (res.headersSent) return;
  const texte = corps === undefined ? "" : JSON.stringify(corps);
  res.writeHead(statut, { "Content-Type": "application/json; charset=utf-8", ...entetes });
  res.end(texte);
}

export const attendre = (ms: number) => new Promise<void>((ok) => setTimeout(ok, ms));

/** Writes server-sent events in the model's streaming format. */
export class Flux {
  constructor(private readonly res: ServerResponse) {}

  ouvrir(entetes: Record<string, string> = {}): void {
    this.res.writeHead(200, {
      "Content-Type": "text/event-stream; charset=utf-8",
      "Cache-Control": "no-cache",
      ...entetes,
    });
    this.res.flushHeaders();
  }

  evenement(type: string, donnee: Record<string, unknown>): void {
    if (this.res.destroyed) return;
    this.res.write(`event: ${type}\r\ndata: ${JSON.stringify({ type, ...donnee })}\r\n\r\n`);
  }

  commentaire(t: string): void {
    if (!this.res.destroyed) this.res.write(`: ${t}\n\n`);
  }

  finir(): void {
    if (!this.res.destroyed) this.res.end();
  }

  /** Cuts the connection without a proper end. */
  couper(): void {
    // What was written reaches the client first, then the connection drops without the last chunk.
    if (this.res.destroyed) return;
    this.res.write(": coupure\n\n", () => this.res.socket?.destroy());
  }

  get ferme(): boolean {
    return this.res.destroyed || this.res.writableEnded;
  }
}

// ---- Tokens ---------------------------------------------------------------------------------

export function base64url(b: Buffer | string): string {
  return Buffer.from(b).toString("base64").replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}

export function defiPkce(verificateur: string): string {
  return base64url(createHash("sha256").update(verificateur).digest());
}

export function jetonAleatoire(octets = 24): string {
  return base64url(randomBytes(octets));
}

/** A signed token in the three-part form. */
export function signer(secret: string, charge: Record<string, unknown>): string {
  const tete = base64url(JSON.stringify({ alg: "HS256", typ: "JWT" }));
  const corps = base64url(JSON.stringify(charge));
  const sig = base64url(createHmac("sha256", secret).update(`${tete}.${corps}`).digest());
  return `${tete}.${corps}.${sig}`;
}

export function verifier(secret: string, jeton: string): Record<string, unknown> | null {
  const p = jeton.split(".");
  if (p.length !== 3) return null;
  const sig = base64url(createHmac("sha256", secret).update(`${p[0]}.${p[1]}`).digest());
  if (sig !== p[2]) return null;
  try {
    return JSON.parse(Buffer.from(p[1], "base64url").toString("utf8"));
  } catch {
    return null;
  }
}

// ---- One-time codes (time-based, 30 s steps, 6 digits) ------------------------------------

const ALPHABET32 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

export function base32(b: Buffer): string {
  let bits = 0;
  let valeur = 0;
  let s = "";
  for (const o of b) {
    valeur = (valeur << 8) | o;
    bits += 8;
    while (bits >= 5) {
      s += ALPHABET32[(valeur >>> (bits - 5)) & 31];
      bits -= 5;
    }
  }
  if (bits > 0) s += ALPHABET32[(valeur << (5 - bits)) & 31];
  return s;
}

function deBase32(s: string): Buffer {
  let bits = 0;
  let valeur = 0;
  const o: number[] = [];
  for (const c of s.replace(/=+$/, "").toUpperCase()) {
    const i = ALPHABET32.indexOf(c);
    if (i < 0) continue;
    valeur = (valeur << 5) | i;
    bits += 5;
    if (bits >= 8) {
      o.push((valeur >>> (bits - 8)) & 255);
      bits -= 8;
    }
  }
  return Buffer.from(o);
}

export function codeTotp(secret: string, instantMs = Date.now()): string {
  const pas = Math.floor(instantMs / 30000);
  const compteur = Buffer.alloc(8);
  compteur.writeBigUInt64BE(BigInt(pas));
  const h = createHmac("sha1", deBase32(secret)).update(compteur).digest();
  const d = h[h.length - 1] & 15;
  const n = ((h[d] & 127) << 24) | (h[d + 1] << 16) | (h[d + 2] << 8) | h[d + 3];
  return String(n % 1000000).padStart(6, "0");
}
