// The only module that talks to the host: commands, coded errors, events between windows, binary
// channels, and the shell services (windows, opener, shortcuts, updater).
//
// The host injects `window.__KV_HOTE` (per-run key and window label) into the application's own
// pages only, before any page script, and answers messages posted to the "kv" handler.

import type { Commandes, CommandesBrutes } from "./commandes";

export type { Commandes, CommandesBrutes } from "./commandes";
export type Octets = ArrayBuffer;

export type NomCommande = keyof Commandes;
export type ArgsCommande<N extends NomCommande> = Commandes[N]["args"];
export type ResultatCommande<N extends NomCommande> = Commandes[N]["resultat"];
/** What follows the name in `invoke`: the arguments may be left out when none is required. */
export type ApresNom<N extends NomCommande> =
  {} extends ArgsCommande<N>
    ? [args?: ArgsCommande<N>, codeParDefaut?: string]
    : [args: ArgsCommande<N>, codeParDefaut?: string];

interface Injection {
  cle: string;
  fenetre: string;
  automatisation?: boolean;
}

interface Transport {
  postMessage(message: unknown): Promise<unknown>;
}

declare global {
  interface Window {
    __KV_HOTE?: Injection;
    __KV_LANGUE?: "fr" | "en";
    __KV_EVENEMENT?: (nom: string, charge: string, source: string) => void;
    __KV_CANAL?: (id: number, donnees: string) => void;
    webkit?: { messageHandlers?: { kv?: Transport } };
  }
}

/** A failure of a host command: the text as the host gave it, split into code and message. */
export class ErreurHote extends Error {
  constructor(
    readonly code: string,
    message: string,
    readonly texte: string,
  ) {
    super(message);
    this.name = "ErreurHote";
  }
}

/**
 * Splits an error text at its first "|": the part before is the code, the rest the message. A text
 * without "|" is a message with the feature's default code.
 */
export function separerErreur(texte: string, codeParDefaut = ""): { code: string; message: string } {
  const i = texte.indexOf("|");
  if (i < 0) return { code: codeParDefaut, message: texte };
  return { code: texte.slice(0, i), message: texte.slice(i + 1) };
}

function transport(): Transport {
  const t = window.webkit?.messageHandlers?.kv;
  if (!t || !window.__KV_HOTE) throw new ErreurHote("", "Hôte indisponible", "Hôte indisponible");
  return t;
}

/** The label of this window: "principale", "souffleur" or "notifications". */
export function fenetreCourante(): string {
  return window.__KV_HOTE?.fenetre ?? "principale";
}

export function hoteDisponible(): boolean {
  return !!window.__KV_HOTE && !!window.webkit?.messageHandlers?.kv;
}

// ---- Binary channels ------------------------------------------------------------------------

const canaux = new Map<number, Canal>();
let prochainCanal = 1;

function base64VersOctets(b64: string): ArrayBuffer {
  const bin = atob(b64);
  const o = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; i++) o[i] = bin.charCodeAt(i);
  return o.buffer;
}

/** A one-way channel on which the host pushes binary messages, in order. */
export class Canal {
  readonly id = prochainCanal++;
  constructor(public onmessage: (message: ArrayBuffer) => void = () => {}) {
    canaux.set(this.id, this);
  }
  /** Stops delivery: later messages are dropped and the host learns the page stopped listening. */
  fermer(): void {
    canaux.delete(this.id);
  }
  toJSON(): { __canal: number } {
    return { __canal: this.id };
  }
}

window.__KV_CANAL = (id: number, donnees: string) => {
  const c = canaux.get(id);
  if (!c) return false;
  c.onmessage(base64VersOctets(donnees));
  return true;
};

// ---- Commands -------------------------------------------------------------------------------

type Reponse = string | ArrayBuffer | { octets: string };

async function envoyer(message: Record<string, unknown>, codeParDefaut = ""): Promise<unknown> {
  let reponse: Reponse;
  try {
    reponse = (await transport().postMessage({ cle: window.__KV_HOTE!.cle, ...message })) as Reponse;
  } catch (e) {
    if (e instanceof ErreurHote) throw e;
    const texte = typeof e === "string" ? e : e instanceof Error ? e.message : String(e);
    const { code, message: m } = separerErreur(texte, codeParDefaut);
    throw new ErreurHote(code, m, texte);
  }
  if (reponse instanceof ArrayBuffer) return reponse;
  if (typeof reponse === "object" && reponse && "octets" in reponse) return base64VersOctets(reponse.octets);
  return JSON.parse(reponse as string);
}

/**
 * Calls a host command with its named arguments. Resolves with the JSON result, or an ArrayBuffer
 * for byte results; rejects with an ErreurHote. `codeParDefaut` is the feature's code for an error
 * text without "|". Names, arguments and results are typed by the host's declarations
 * (./commandes.ts).
 */
export function invoke<N extends NomCommande>(nom: N, ...reste: ApresNom<N>): Promise<ResultatCommande<N>> {
  const [args = {}, codeParDefaut = ""] = reste;
  return envoyer({ type: "commande", nom, args: JSON.stringify(args) }, codeParDefaut) as Promise<ResultatCommande<N>>;
}

/** Calls a shell service (windows, opener, shortcuts, updater, deep links). */
export function service<T = unknown>(nom: string, args: Record<string, unknown> = {}): Promise<T> {
  return envoyer({ type: "service", nom, args: JSON.stringify(args) }) as Promise<T>;
}

// ---- Events between windows -----------------------------------------------------------------

export interface Evenement<T = unknown> {
  nom: string;
  charge: T;
  /** Label of the window that emitted it, "" for the host. */
  source: string;
}

const ecouteurs = new Map<string, Set<(e: Evenement<any>) => void>>();

window.__KV_EVENEMENT = (nom: string, charge: string, source: string) => {
  const l = ecouteurs.get(nom);
  if (!l) return;
  let valeur: unknown = null;
  try {
    valeur = JSON.parse(charge);
  } catch {
    return;
  }
  for (const f of [...l]) {
    try {
      f({ nom, charge: valeur, source });
    } catch (e) {
      console.error(e);
    }
  }
};

/** Listens to an event; returns the function that stops listening. */
export function ecouter<T = unknown>(nom: string, f: (e: Evenement<T>) => void): () => void {
  let l = ecouteurs.get(nom);
  if (!l) ecouteurs.set(nom, (l = new Set()));
  l.add(f);
  return () => {
    l!.delete(f);
    if (l!.size === 0) ecouteurs.delete(nom);
  };
}

/** Emits an event to every window (this one included). */
export function emettre(nom: string, charge: unknown = null): Promise<void> {
  return envoyer({ type: "evenement", nom, charge: JSON.stringify(charge ?? null) }) as Promise<void>;
}

/** Emits an event to one window. */
export function emettreVers(fenetre: string, nom: string, charge: unknown = null): Promise<void> {
  return envoyer({
    type: "evenement",
    nom,
    cible: fenetre,
    charge: JSON.stringify(charge ?? null),
  }) as Promise<void>;
}

// ---- Raw calls ------------------------------------------------------------------------------

/**
 * Calls a command with a raw byte body and its metadata in headers (`piece_ouvrir`). Resolves with
 * the JSON result; rejects with an ErreurHote.
 */
export async function invokeBrut<N extends keyof CommandesBrutes>(
  nom: N,
  corps: ArrayBuffer | Uint8Array,
  entetes: Record<string, string> = {},
): Promise<CommandesBrutes[N]["resultat"]> {
  const h = window.__KV_HOTE;
  if (!h) throw new ErreurHote("", "Hôte indisponible", "Hôte indisponible");
  const r = await fetch(`${location.protocol}//${location.host}/__kv/brut/${encodeURIComponent(nom)}`, {
    method: "POST",
    headers: { ...entetes, "x-kv-cle": h.cle },
    body: corps as BodyInit,
  });
  const texte = await r.text();
  if (!r.ok) {
    const { code, message } = separerErreur(texte);
    throw new ErreurHote(code, message, texte);
  }
  return JSON.parse(texte) as CommandesBrutes[N]["resultat"];
}
