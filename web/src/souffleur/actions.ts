// The main window's side of "souffleur:action": each action is taken only from the prompter window,
// checked member by member, then carried out through `ActionsSouffleur`. Anything else changes nothing.
import type { ActionsSouffleur, TacheAide } from "./contrat";

export type Issue = "pret" | "faite" | "sansEffet" | "refusee";

const TACHES: readonly TacheAide[] = ["objection", "questions", "recap", "libre"];
/** Longest text taken from the prompter (a typed question or note). */
export const TEXTE_MAX = 4000;

type Charge = Record<string, unknown>;
const texte = (c: Charge, cle: string, requis: boolean): string | null => {
  const v = c[cle] ?? (requis ? undefined : "");
  if (typeof v !== "string" || v.length > TEXTE_MAX) return null;
  const t = v.trim();
  return requis && !t ? null : t;
};
const id = (c: Charge, cle: string): string | null => {
  const v = c[cle];
  return typeof v === "string" && v.length > 0 && v.length <= 200 ? v : null;
};
const booleen = (c: Charge, cle: string): boolean | null => (typeof c[cle] === "boolean" ? (c[cle] as boolean) : null);

const SANS_ARGUMENT = {
  pause: "pause",
  reprendre: "reprendre",
  terminer: "terminer",
  moment: "marquerMoment",
  ignorerDetection: "ignorerDetection",
  effacerErreur: "effacerErreur",
  voirAnalyse: "voirAnalyse",
  fermerFin: "fermerFin",
  ouvrirApp: "ouvrirApp",
  ouvrirPage: "ouvrirPage",
  masquer: "masquer",
  preparer: "preparer",
  oubliContinuer: "oubliContinuer",
  oubliTerminer: "oubliTerminer",
  basculerGuidage: "basculerGuidage",
} as const satisfies Record<string, keyof ActionsSouffleur>;

/** Accepted, with nothing to do in this version. */
const SANS_EFFET = new Set(["visitePasser", "joindreRessource", "ressourcePlusTard", "prospection"]);

/** The call to make for a checked action, or null when the action is refused. */
function appel(c: Charge): ((a: ActionsSouffleur) => unknown) | null {
  const type = c.type as string;
  if (Object.hasOwn(SANS_ARGUMENT, type)) {
    const m = SANS_ARGUMENT[type as keyof typeof SANS_ARGUMENT];
    return (a) => a[m]();
  }
  switch (type) {
    case "demander": {
      const tache = TACHES.find((x) => x === c.tache);
      const t = texte(c, "texte", tache === "libre");
      return tache && t !== null ? (a) => a.demander(tache, t) : null;
    }
    case "note":
    case "murmur": {
      const t = texte(c, "texte", true);
      if (t === null) return null;
      return type === "note" ? (a) => a.ajouterNote(t) : (a) => a.murmur(t);
    }
    case "voter": {
      const aide = id(c, "aideId");
      const utile = booleen(c, "utile");
      return aide !== null && utile !== null ? (a) => a.voter(aide, utile) : null;
    }
    case "accepterQualification":
    case "ignorerQualification": {
      const p = id(c, "id");
      if (p === null) return null;
      return type === "accepterQualification" ? (a) => a.accepterQualification(p) : (a) => a.ignorerQualification(p);
    }
    case "murmurDecider": {
      const el = id(c, "elementId");
      const valider = booleen(c, "valider");
      return el !== null && valider !== null ? (a) => a.murmurDecider(el, valider) : null;
    }
    case "survolFin": {
      const actif = booleen(c, "actif");
      return actif !== null ? (a) => a.survolFin(actif) : null;
    }
  }
  return null;
}

/**
 * Handles one "souffleur:action" event. `pret` is the publisher's: the prompter wants the state now.
 * A failing action is reported on the console by its error only (texts typed in the prompter may
 * quote the call).
 */
export function traiterActionSouffleur(charge: unknown, source: string, actions: ActionsSouffleur, pret: () => void): Issue {
  if (source !== "souffleur" || !charge || typeof charge !== "object" || Array.isArray(charge)) return "refusee";
  const c = charge as Charge;
  if (typeof c.type !== "string") return "refusee";
  if (c.type === "pret") {
    pret();
    return "pret";
  }
  if (SANS_EFFET.has(c.type)) return "sansEffet";
  const f = appel(c);
  if (!f) return "refusee";
  try {
    const r = f(actions);
    if (r instanceof Promise) r.catch((err: unknown) => console.error(`souffleur:action ${c.type}:`, nomErreur(err)));
  } catch (err) {
    console.error(`souffleur:action ${c.type}:`, nomErreur(err));
  }
  return "faite";
}

function nomErreur(err: unknown): string {
  return err instanceof Error ? err.name : typeof err;
}
