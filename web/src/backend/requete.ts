// The low-level request: headers, time limit, cache bypass, lenient body reading, and the mapping of
// transport failures to backend errors. Nothing here logs: bodies and headers carry tokens.
import { CLIENT_INFO, type ConfigBackend } from "./config";
import { erreurAnnule, erreurDelai, erreurReseau, ErreurBackend } from "./erreurs";
import { lireJson } from "./json";
import { M } from "./messages";

export type Methode = "GET" | "POST" | "PUT" | "PATCH" | "DELETE";

export interface Requete {
  methode: Methode;
  /** Path under the project address, with its query: "auth/v1/token?grant_type=password". */
  chemin: string;
  /** JSON body. */
  corps?: unknown;
  /** Raw body with its type (ticket attachments). */
  brut?: { donnees: BodyInit; type: string };
  /** Bearer token; the public key when absent. */
  jeton?: string | null;
  delaiMs?: number;
  signal?: AbortSignal;
  accept?: string;
  entetes?: Record<string, string>;
}

export interface Reponse {
  statut: number;
  entetes: Headers;
  texte: string;
  /** The body as JSON, or null when empty or invalid. */
  corps: unknown;
}

export interface Transport {
  config: () => ConfigBackend;
  langue: () => string;
  fetch: typeof fetch;
  delaiParDefaut: number;
}

export const estSucces = (statut: number) => statut >= 200 && statut < 300;

export function erreurHorsLigne(): ErreurBackend {
  return new ErreurBackend("reseau", "non_configure", M.horsLigne);
}

export function entetes(t: Transport, r: Requete): Record<string, string> {
  const c = t.config();
  const h: Record<string, string> = {
    apikey: c.cleAnonyme,
    Authorization: `Bearer ${r.jeton || c.cleAnonyme}`,
    Accept: r.accept ?? "application/json",
    "X-Client-Info": CLIENT_INFO,
  };
  if (r.chemin.startsWith("functions/v1/")) h["x-kv-langue"] = t.langue() === "en" ? "en" : "fr";
  if (r.brut) h["Content-Type"] = r.brut.type;
  else if (r.corps !== undefined) h["Content-Type"] = "application/json";
  return { ...h, ...r.entetes };
}

/** A time limit and the caller's signal joined on one controller. */
export class Minuterie {
  readonly controleur = new AbortController();
  private raison: "delai" | "annule" | null = null;
  private minuteur: ReturnType<typeof setTimeout> | null = null;
  private readonly surAnnulation = () => this.couper("annule");

  constructor(
    delaiMs: number,
    private readonly signal?: AbortSignal,
  ) {
    if (signal?.aborted) this.couper("annule");
    else signal?.addEventListener("abort", this.surAnnulation, { once: true });
    if (delaiMs > 0 && !this.raison) this.minuteur = setTimeout(() => this.couper("delai"), delaiMs);
  }

  couper(raison: "delai" | "annule"): void {
    if (this.raison) return;
    this.raison = raison;
    this.controleur.abort();
  }

  get coupee(): "delai" | "annule" | null {
    return this.raison;
  }

  /** Stops the time limit (the answer arrived) without cancelling anything. */
  arreterDelai(): void {
    if (this.minuteur) clearTimeout(this.minuteur);
    this.minuteur = null;
  }

  liberer(): void {
    this.arreterDelai();
    this.signal?.removeEventListener("abort", this.surAnnulation);
  }

  /** The backend error for a failure that happened under this timer. */
  erreur(): ErreurBackend {
    if (this.raison === "annule") return erreurAnnule();
    if (this.raison === "delai") return erreurDelai();
    return erreurReseau();
  }
}

/**
 * Sends a request and returns the answer once its headers have arrived; the body is left unread.
 * The time limit keeps running: the caller stops it or reads the body under it.
 */
export async function ouvrir(t: Transport, r: Requete, minuterie: Minuterie): Promise<Response> {
  const c = t.config();
  if (!c.url) throw erreurHorsLigne();
  let corps: BodyInit | undefined;
  if (r.brut) corps = r.brut.donnees;
  else if (r.corps !== undefined) corps = JSON.stringify(r.corps);
  try {
    return await t.fetch(`${c.url}/${r.chemin}`, {
      method: r.methode,
      headers: entetes(t, r),
      body: corps,
      cache: "no-store",
      signal: minuterie.controleur.signal,
    });
  } catch {
    throw minuterie.erreur();
  }
}

/** Sends a request and reads its whole body under the time limit. */
export async function envoyer(t: Transport, r: Requete): Promise<Reponse> {
  const minuterie = new Minuterie(r.delaiMs ?? t.delaiParDefaut, r.signal);
  try {
    const reponse = await ouvrir(t, r, minuterie);
    let texte: string;
    try {
      texte = await reponse.text();
    } catch {
      throw minuterie.erreur();
    }
    return { statut: reponse.status, entetes: reponse.headers, texte, corps: lireJson(texte) };
  } finally {
    minuterie.liberer();
  }
}
