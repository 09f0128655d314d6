// Streaming calls of the assistant ("murmur") and of the help chat ("support/chat").
import type { ClientBackend } from "./client";
import { erreurAnnule, erreurBascule, erreurFonction, ErreurBackend, typeErreurFonction } from "./erreurs";
import { lireFlux } from "./flux";
import { erreurAal, estOccupe, attenteOccupe, ouvrirFlux } from "./generer";
import { estObjet, lireJson, type Objet } from "./json";
import { M } from "./messages";

export interface DemandeMurmur {
  mode: string;
  aujourdhui: string;
  langueInterface: string;
  /** The memory as JSON, or false when memory is off. */
  memoire: unknown;
  contexteAppel?: unknown;
  appelId?: string;
  capacites?: string[];
  messages: unknown[];
}

export type BlocMurmur =
  | { type: "text"; text: string }
  | { type: "thinking"; thinking: string; signature: string }
  | { type: "redacted_thinking"; data: string }
  | { type: "tool_use"; id: string; name: string; input: unknown };

export interface ReponseMurmur {
  content: BlocMurmur[];
  stop_reason: string;
  /** The server shortened the conversation ("x-kv-historique: coupe"). */
  historiqueCoupe: boolean;
}

function texte(v: unknown): string {
  return typeof v === "string" ? v : "";
}

/** The request body, members in their fixed order. */
function corpsMurmur(d: DemandeMurmur): Objet {
  const corps: Objet = {
    mode: d.mode,
    aujourdhui: d.aujourdhui,
    langueInterface: d.langueInterface,
    memoire: d.memoire,
  };
  if (d.contexteAppel !== undefined) corps.contexteAppel = d.contexteAppel;
  if (d.appelId !== undefined) corps.appelId = d.appelId;
  corps.capacites = d.capacites ?? ["configuration"];
  corps.messages = d.messages;
  return corps;
}

/** One assistant turn; `surTexte` receives each text block's text so far as it grows. */
export async function murmur(
  c: ClientBackend,
  demande: DemandeMurmur,
  o: { surTexte?: (index: number, texte: string) => void; signal?: AbortSignal } = {},
): Promise<ReponseMurmur> {
  if (!c.session.value) throw new ErreurBackend("session", "session_absente", M.murmurSansSession, 401);
  const corps = corpsMurmur(demande);
  const debut = c.maintenant();
  const etat = { reseauReste: 1 };
  let occupeReste = 1;
  let rafraichi = false;
  for (;;) {
    const t = await ouvrirFlux(
      c,
      { methode: "POST", chemin: "functions/v1/murmur", corps, signal: o.signal },
      { delai: M.murmurLent, reseau: M.murmurHorsLigne },
      etat,
      Math.max(1, debut + c.delais.murmurTotal - c.maintenant()),
    );
    if (!t.ok) {
      if (t.statut === 401 && t.texte.includes("insufficient_aal")) throw erreurAal(t.statut, t.corps);
      const type = typeErreurFonction(t.corps, t.statut);
      if (estOccupe(t.statut, type) && occupeReste > 0) {
        occupeReste--;
        const err = estObjet(t.corps) && estObjet(t.corps.error) ? t.corps.error : {};
        const apres = t.entetes.get("retry-after") ?? (err.retry_after === undefined ? null : String(err.retry_after));
        await c.attendre(attenteOccupe(apres), o.signal);
        if (o.signal?.aborted) throw erreurAnnule();
        continue;
      }
      if (type === "non_connecte" && !rafraichi) {
        rafraichi = true;
        await c.rafraichir();
        continue;
      }
      throw erreurFonction(t.corps, t.statut);
    }

    const blocs: (Objet & { type: string })[] = [];
    const json: string[] = [];
    let stop = "";
    let fin = false;
    let erreur: Objet | null = null;
    let aTexte = false;
    let raison;
    try {
      raison = await lireFlux(
        t.reponse,
        (type, d) => {
          const i = typeof d.index === "number" ? d.index : -1;
          if (type === "content_block_start" && i >= 0 && estObjet(d.content_block)) {
            const b = d.content_block;
            const bt = texte(b.type);
            if (bt === "text") blocs[i] = { type: bt, text: texte(b.text) };
            else if (bt === "thinking") blocs[i] = { type: bt, thinking: texte(b.thinking), signature: texte(b.signature) };
            else if (bt === "redacted_thinking") blocs[i] = { type: bt, data: texte(b.data) };
            else if (bt === "tool_use") {
              blocs[i] = { type: bt, id: texte(b.id), name: texte(b.name), input: {} };
              json[i] = "";
            }
          } else if (type === "content_block_delta" && i >= 0 && blocs[i] && estObjet(d.delta)) {
            const delta = d.delta;
            const b = blocs[i];
            aTexte = true;
            if (delta.type === "text_delta" && b.type === "text") {
              b.text = texte(b.text) + texte(delta.text);
              o.surTexte?.(i, b.text as string);
            } else if (delta.type === "thinking_delta" && b.type === "thinking")
              b.thinking = texte(b.thinking) + texte(delta.thinking);
            else if (delta.type === "signature_delta" && b.type === "thinking")
              b.signature = texte(b.signature) + texte(delta.signature);
            else if (delta.type === "input_json_delta" && b.type === "tool_use") json[i] += texte(delta.partial_json);
          } else if (type === "content_block_stop" && i >= 0 && blocs[i]?.type === "tool_use") {
            const v = json[i] ? lireJson(json[i]) : {};
            blocs[i].input = v ?? {};
          } else if (type === "message_delta" && estObjet(d.delta)) {
            if (typeof d.delta.stop_reason === "string") stop = d.delta.stop_reason;
          } else if (type === "message_stop") {
            fin = true;
            return true;
          } else if (type === "error") {
            const e = estObjet(d.error) ? d.error : {};
            erreur = { type: texte(e.type) || "api_error", message: texte(e.message) };
            return true;
          }
        },
        {
          debut,
          total: c.delais.murmurTotal,
          inactivite: c.delais.inactivite,
          maintenant: c.maintenant,
          aTexte: () => aTexte,
          signal: o.signal,
        },
      );
    } finally {
      t.minuterie.liberer();
    }
    if (raison === "annule") throw erreurAnnule();
    if (t.gen !== c.generation) throw erreurBascule();
    if (erreur) throw new ErreurBackend("fonction", "flux_coupe", M.fluxCoupe, t.reponse.status, { error: erreur });
    if (!aTexte && !fin) throw new ErreurBackend("fonction", "delai_depasse", M.murmurLent);
    if (!fin) throw new ErreurBackend("fonction", "flux_coupe", M.fluxCoupe);
    if (stop === "refusal") throw new ErreurBackend("fonction", "refus", M.murmurRefus);
    if (stop === "max_tokens") throw new ErreurBackend("fonction", "reponse_incomplete", M.murmurIncomplet);
    return {
      content: blocs.filter(Boolean) as BlocMurmur[],
      stop_reason: stop,
      historiqueCoupe: t.reponse.headers.get("x-kv-historique") === "coupe",
    };
  }
}

export interface MessageAide {
  role: "user" | "assistant";
  content: string;
}

/** The help chat: the answer's text, shown as it comes through `surTexte`. */
export async function aideChat(
  c: ClientBackend,
  messages: MessageAide[],
  app: { ecran: string; version: string },
  o: { surTexte?: (texte: string) => void; signal?: AbortSignal } = {},
): Promise<string> {
  const corps = {
    messages: messages.map((m) => ({
      role: m.role,
      content: m.role === "user" ? m.content.slice(0, 2000) : m.content,
    })),
    app,
  };
  let rafraichi = false;
  for (;;) {
    const debut = c.maintenant();
    const t = await ouvrirFlux(
      c,
      { methode: "POST", chemin: "functions/v1/support/chat", corps, signal: o.signal },
      { delai: M.aideLente, reseau: M.reseau },
      { reseauReste: 0 },
      c.delais.aidePremier,
    );
    if (!t.ok) {
      if (t.statut === 401 && !t.texte.includes("insufficient_aal") && !rafraichi) {
        rafraichi = true;
        await c.rafraichir();
        continue;
      }
      throw erreurFonction(t.corps, t.statut);
    }
    let reponse = "";
    let donnees = false;
    let raison;
    try {
      raison = await lireFlux(
        t.reponse,
        (type, d) => {
          donnees = true;
          if (type === "content_block_delta" && estObjet(d.delta) && d.delta.type === "text_delta") {
            reponse += texte(d.delta.text);
            o.surTexte?.(reponse);
          } else if (type === "error" || type === "message_stop") return true;
        },
        {
          debut,
          premier: c.delais.aidePremier,
          inactivite: c.delais.aideInactivite,
          total: c.delais.aideTotal,
          maintenant: c.maintenant,
          aTexte: () => donnees,
          signal: o.signal,
        },
      );
    } finally {
      t.minuterie.liberer();
    }
    if (raison === "annule") throw erreurAnnule();
    const coupe = raison === "premier" || raison === "inactivite" || raison === "total";
    if (coupe && !reponse) throw new ErreurBackend("fonction", "delai_depasse", M.aideLente);
    if (!reponse.trim()) throw new ErreurBackend("fonction", "reponse_vide", M.aideMuette);
    return reponse;
  }
}
