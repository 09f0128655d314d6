// The only module that talks to the Engine. The Engine runs in the host on its own thread and
// outlives the page: every page load pushes the language and the state again.
//
//   json(op, ...args)  a structured result (the value itself)
//   brut(op, ...args)  a scalar result (text, number, boolean) as the Engine returns it
//
// Arguments travel as strings, as the Engine's call convention expects: structured data as JSON
// text, plain values as text. Operation names, arguments and results are typed by operations.ts,
// generated from the Engine's declarations.
import { invoke } from "../hote";
import type { Langue, NomOperation, Operations } from "./operations";

export type { Json, Langue, NomOperation, Operations } from "./operations";

const textes = {
  pasCharge: { fr: "Données du moteur pas encore chargées.", en: "Engine data not loaded yet." },
};

let langueCourante: Langue = "fr";

function versTexte(a: unknown): string {
  if (a === undefined || a === null) return "";
  if (typeof a === "string") return a;
  if (typeof a === "object") return JSON.stringify(a);
  return String(a);
}

// One call at a time, in the order they were made: the host's worker pool could otherwise hand two
// quick calls to the Engine in the other order, and a state push must be in force for every call
// made after it.
let file: Promise<unknown> = Promise.resolve();

function appeler(op: string, args: unknown[]): Promise<unknown> {
  const p = file.then(() => invoke("moteur", { op, args: args.map(versTexte) }));
  file = p.catch(() => undefined);
  return p;
}

type Arguments<N extends NomOperation> = Operations[N]["arguments"];
type Resultat<N extends NomOperation> = Operations[N]["resultat"];
/** What a raw call gives: the scalar itself, a structured value as its JSON text. */
export type Brut<R> = R extends string | number | boolean ? R : string;

/** Calls an operation whose result is structured (JSON); resolves with the value. */
export function json<N extends NomOperation>(op: N, ...args: Arguments<N>): Promise<Resultat<N>> {
  return appeler(op, args) as Promise<Resultat<N>>;
}

/** Calls an operation whose result is a scalar; a structured result comes back as JSON text. */
export async function brut<N extends NomOperation>(op: N, ...args: Arguments<N>): Promise<Brut<Resultat<N>>> {
  const v = await appeler(op, args);
  if (v === null || typeof v === "object") return JSON.stringify(v) as Brut<Resultat<N>>;
  return v as Brut<Resultat<N>>;
}

let catalogue: Record<string, unknown> | null = null;

/** The catalogue of `donnees`, once it has been loaded for this page. */
export function donnees(): Record<string, unknown> {
  if (!catalogue) throw new Error(textes.pasCharge[langueCourante]);
  return catalogue;
}

/**
 * On page load: the Engine keeps its language and its mirror from an earlier page, so both are
 * pushed again before anything else, then the catalogue is fetched once and kept.
 */
export async function initialiserMoteur(langue: Langue, etat?: unknown): Promise<void> {
  langueCourante = langue;
  catalogue = null;
  await brut("definirLangue", langue);
  if (etat !== undefined && etat !== null) await pousserEtat(etat);
  catalogue = await json("donnees");
}

/** Replaces the Engine's mirror with the given state; resolves once it is in force. */
export async function pousserEtat(etat: unknown): Promise<void> {
  await brut("chargerEtat", etat);
}
