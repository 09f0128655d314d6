// Streaming call of the "claude" function: the Engine's task and payload go out, the model's answer
// streams back, partial objects are handed over as they form, busy answers are retried.
import { langue } from "../i18n";
import type { ClientBackend } from "./client";
import {
  erreurAnnule,
  erreurBascule,
  erreurFonction,
  erreurSessionAbsente,
  erreurSessionExpiree,
  ErreurBackend,
  typeErreurFonction,
} from "./erreurs";
import { lireFlux, type FinLecture } from "./flux";
import { estObjet, extraireObjet, lireJson, lireJsonPartiel, type Objet } from "./json";
import { M } from "./messages";
import { Minuterie, ouvrir, estSucces, type Requete } from "./requete";

export const TACHES_LIVE = new Set(["objection", "questions", "recap", "libre"]);

export interface OptionsGenerer {
  /** The call the request concerns; a real call never gets a demonstration answer. */
  appelId?: string;
  /** The demonstration call: the Engine's demonstration answer, without network. */
  demo?: boolean;
  /** Receives the answer so far, parsed leniently, at most every 120 ms. */
  partiel?: (o: Objet) => void;
  signal?: AbortSignal;
}

export interface ResultatGenerer {
  resultat: Objet;
  /** The model the backend used ("x-kv-modele"), "" for a demonstration. */
  modele: string;
  demo: boolean;
}

/** Wait before a busy retry: the "retry-after" seconds, 2 by default, kept within 0.2 to 10 s. */
export function attenteOccupe(retryAfter: string | null | undefined, defautSecondes = 2): number {
  const s = retryAfter === null || retryAfter === undefined || retryAfter === "" ? NaN : Number(retryAfter);
  const sec = Number.isFinite(s) ? s : defautSecondes;
  return Math.round(Math.min(10, Math.max(0.2, sec)) * 1000);
}

export function estOccupe(statut: number, type: string): boolean {
  return statut === 429 || statut === 529 || type === "rate_limit_error" || type === "overloaded_error";
}

/** One streamed attempt: the opened answer, or the error answer already read. */
export type Tentative =
  | { ok: true; reponse: Response; minuterie: Minuterie; debut: number; gen: number }
  | { ok: false; statut: number; entetes: Headers; corps: unknown; texte: string };

/**
 * Opens a streamed function call with the current token. Transport failures get one immediate
 * retry (never after a cancellation or a time limit) and then the messages given.
 */
export async function ouvrirFlux(
  c: ClientBackend,
  r: Omit<Requete, "jeton">,
  messages: { delai: string; reseau: string },
  etat: { reseauReste: number },
  /** Longest wait for the answer's headers (the stream's own first-data limit when shorter). */
  delaiOuverture: number = c.delais.requete,
): Promise<Tentative> {
  for (;;) {
    const gen = c.generation;
    const jeton = await c.jetonValide();
    const debut = c.maintenant();
    const minuterie = new Minuterie(Math.min(c.delais.requete, delaiOuverture), r.signal);
    let reponse: Response;
    try {
      reponse = await ouvrir(c.transport, { ...r, jeton, accept: "text/event-stream" }, minuterie);
    } catch (e) {
      minuterie.liberer();
      const err = e as ErreurBackend;
      if (err.genre === "annule" || err.code === "non_configure") throw err;
      if (err.code === "reseau" && etat.reseauReste-- > 0) continue;
      if (err.code === "delai") throw new ErreurBackend("reseau", "delai", messages.delai);
      throw new ErreurBackend("reseau", "reseau", messages.reseau);
    }
    minuterie.arreterDelai();
    if (gen !== c.generation) {
      minuterie.liberer();
      reponse.body?.cancel().catch(() => {});
      throw erreurBascule();
    }
    if (estSucces(reponse.status)) return { ok: true, reponse, minuterie, debut, gen };
    let texte = "";
    try {
      texte = await reponse.text();
    } catch {
      // The error body is informative only.
    }
    minuterie.liberer();
    return { ok: false, statut: reponse.status, entetes: reponse.headers, corps: lireJson(texte), texte };
  }
}

/** A 401 asking for the second factor, as the authentication error the sign-in screen knows. */
export function erreurAal(statut: number, corps: unknown): ErreurBackend {
  return new ErreurBackend("auth", "insufficient_aal", M.codeDAbord, statut, corps);
}

function premierTexte(c: ClientBackend, tache: string, payload: unknown): number {
  if (TACHES_LIVE.has(tache)) return c.delais.premierTexteLive;
  const fichiers = estObjet(payload) ? payload.fichiers : null;
  if (Array.isArray(fichiers) && fichiers.length > 0) return c.delais.premierTexteFichiers;
  return c.delais.premierTexte;
}

/** Sends a task to the "claude" function and returns its JSON result. */
export async function generer(
  c: ClientBackend,
  tache: string,
  payload: unknown,
  o: OptionsGenerer = {},
): Promise<ResultatGenerer> {
  // Canned answers belong to the demonstration only: a real call whose session is gone must fail,
  // never store demonstration content as its live help or analysis.
  const sansCompte = !c.session.value && !c.sessionPerdue.value && !o.appelId;
  if (o.demo || !c.configure() || sansCompte) {
    await c.attendre(c.delais.demo, o.signal);
    if (o.signal?.aborted) throw erreurAnnule();
    return { resultat: await c.reponseDemo(tache, payload), modele: "", demo: true };
  }
  if (!c.session.value) {
    if (o.appelId) throw new ErreurBackend("session", "session_absente", M.deconnecteAppel, 401);
    throw c.sessionPerdue.value ? erreurSessionExpiree() : erreurSessionAbsente();
  }

  const corps: Objet = { tache, payload };
  if (estObjet(payload) && !("langueInterface" in payload)) corps.payload = { ...payload, langueInterface: langue.value };
  if (o.appelId) corps.appelId = o.appelId;

  let occupeReste = TACHES_LIVE.has(tache) ? 1 : 2;
  const etat = { reseauReste: 1 };
  for (let tentative = 0; ; tentative++) {
    const t = await ouvrirFlux(
      c,
      { methode: "POST", chemin: "functions/v1/claude", corps, signal: o.signal },
      { delai: M.murmurLent, reseau: M.murmurHorsLigne },
      etat,
      premierTexte(c, tache, payload),
    );
    if (!t.ok) {
      if (t.statut === 401 && t.texte.includes("insufficient_aal")) throw erreurAal(t.statut, t.corps);
      const type = typeErreurFonction(t.corps, t.statut);
      if (estOccupe(t.statut, type) && occupeReste > 0) {
        occupeReste--;
        await c.attendre(attenteOccupe(t.entetes.get("retry-after")), o.signal);
        if (o.signal?.aborted) throw erreurAnnule();
        continue;
      }
      if (type === "non_connecte" && tentative === 0) {
        await c.rafraichir();
        continue;
      }
      throw erreurFonction(t.corps, t.statut);
    }
    return lireReponse(c, t, premierTexte(c, tache, payload), o);
  }
}

async function lireReponse(
  c: ClientBackend,
  t: Extract<Tentative, { ok: true }>,
  premier: number,
  o: OptionsGenerer,
): Promise<ResultatGenerer> {
  let texte = "";
  let stop = "";
  let erreur = false;
  let fin = false;
  let dernierPartiel = -Infinity;
  let attentePartiel: ReturnType<typeof setTimeout> | null = null;
  const donnerPartiel = () => {
    attentePartiel = null;
    dernierPartiel = c.maintenant();
    const p = lireJsonPartiel(texte);
    if (p && o.partiel && !fin) o.partiel(p);
  };

  let raison: FinLecture;
  try {
    raison = await lireFlux(
      t.reponse,
      (type, d) => {
        if (type === "content_block_delta") {
          const delta = estObjet(d.delta) ? d.delta : {};
          if (delta.type === "text_delta" && typeof delta.text === "string") {
            texte += delta.text;
            if (o.partiel && !attentePartiel) {
              const reste = dernierPartiel + c.delais.partiel - c.maintenant();
              if (reste <= 0) donnerPartiel();
              else attentePartiel = setTimeout(donnerPartiel, reste);
            }
          }
        } else if (type === "message_delta") {
          const delta = estObjet(d.delta) ? d.delta : {};
          if (typeof delta.stop_reason === "string") stop = delta.stop_reason;
        } else if (type === "error") {
          erreur = true;
          return true;
        } else if (type === "message_stop") {
          fin = true;
          return true;
        }
      },
      {
        debut: t.debut,
        premier,
        inactivite: c.delais.inactivite,
        maintenant: c.maintenant,
        aTexte: () => texte.length > 0,
        signal: o.signal,
      },
    );
  } finally {
    if (attentePartiel) clearTimeout(attentePartiel);
    t.minuterie.liberer();
  }
  if (raison === "annule") throw erreurAnnule();
  if (t.gen !== c.generation) throw erreurBascule();
  if (!texte && !fin && !erreur) throw new ErreurBackend("fonction", "delai_depasse", M.murmurLent);
  if (erreur || !fin) throw new ErreurBackend("fonction", "flux_coupe", M.fluxCoupe);
  if (stop === "max_tokens") throw new ErreurBackend("fonction", "reponse_incomplete", M.reponseIncomplete);
  if (stop === "refusal") throw new ErreurBackend("fonction", "refus", M.refus);
  const resultat = extraireObjet(texte);
  if (!resultat) throw new ErreurBackend("illisible", "reponse_illisible", M.reponseIllisible);
  return { resultat, modele: t.reponse.headers.get("x-kv-modele") ?? "", demo: false };
}
