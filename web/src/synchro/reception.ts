// Applying one answer of the server: acknowledging what was sent, the refusals, then the changes
// received, collection by collection in their order. Works on the bookkeeping `s` in place and
// returns the changes for the state document, applied by the caller in one step.
import type { ModifDistante } from "../etat/distant";
import type { Enregistrement, Etat } from "../etat/types";
import type { Lot } from "./lot";
import {
  CHAMPS_SERVEUR_ENTREPRISE,
  comparerMajLe,
  empreinte,
  LOCALES,
  ORDRE_RECEPTION,
  type ColServeur,
  type EtatSynchro,
} from "./modele";

export interface Reponse {
  changements: Record<string, unknown[]>;
  refuses: { collection: string; id: string; raison: string }[];
  prochain_depuis: string;
  complet: boolean;
}

const objet = (v: unknown): Record<string, unknown> =>
  v && typeof v === "object" && !Array.isArray(v) ? (v as Record<string, unknown>) : {};

/** The answer checked; null when it is not one. */
export function lireReponse(v: unknown): Reponse | null {
  const o = objet(v);
  if (typeof o.prochain_depuis !== "string" && typeof o.prochain_depuis !== "number") return null;
  const changements: Record<string, unknown[]> = {};
  for (const [col, l] of Object.entries(objet(o.changements))) if (Array.isArray(l)) changements[col] = l;
  const refuses = (Array.isArray(o.refuses) ? o.refuses : [])
    .map(objet)
    .filter((r) => typeof r.id === "string" && typeof r.collection === "string")
    .map((r) => ({ collection: String(r.collection), id: String(r.id), raison: String(r.raison ?? "") }));
  return { changements, refuses, prochain_depuis: String(o.prochain_depuis), complet: o.complet !== false };
}

/** What was sent is now known to the server. */
export function accuser(s: EtatSynchro, lot: Lot, maintenant: string): void {
  for (const [col, ids] of Object.entries(lot.envoyes)) {
    const connus = (s.connus[col] ??= {});
    const supp = (s.suppressions[col] ??= {});
    const tombes = lot.tombes[col];
    for (const [id, majLe] of Object.entries(ids)) {
      if (tombes?.has(id)) {
        delete connus[id];
        // Only the deletion that was sent: a restore and a new deletion since stay pending.
        if (supp[id] === majLe) delete supp[id];
      } else {
        connus[id] = majLe;
        if (col === "appels" && s.pointsAppels[id]) s.pointsAppels[id] = maintenant;
      }
    }
  }
  if (lot.entreprise) {
    s.entrepriseSynchro = { ...lot.entreprise };
    if (s.entrepriseLocale) {
      if (s.entrepriseLocale.empreinte === lot.entreprise.empreinte) delete s.entrepriseLocale;
      // Changed again while the batch travelled: a new change, noticed now.
      else s.entrepriseLocale = { ...s.entrepriseLocale, majLe: maintenant };
    }
  }
}

export interface Effets {
  modifs: ModifDistante[];
  entreprise?: Record<string, unknown>;
  /** Calls deleted past the retention, for their recordings. */
  appelsPurges: Enregistrement[];
  recus: number;
  /** The deletion was refused: only the team's managers may delete. */
  suppressionReservee: boolean;
}

const RECHARGEABLES = new Set(["frameworks", "offres", "profils_clients", "objections_lib"]);

/** Refusals: bookkeeping and local effects. */
export function traiterRefus(e: Etat, s: EtatSynchro, rep: Reponse, maintenant: string, effets: Effets): void {
  for (const r of rep.refuses) {
    s.refus.push({ ...r, le: maintenant });
    const col = r.collection;
    switch (r.raison) {
      case "appel_d_un_autre_membre":
        if (!s.autres.includes(r.id)) s.autres.push(r.id);
        break;
      case "conservation_depassee": {
        const appel = e.appels.find((a) => a.id === r.id);
        if (appel) effets.appelsPurges.push(appel);
        effets.modifs.push({ col: "appels", retirer: [r.id] });
        delete s.connus.appels?.[r.id];
        delete s.suppressions.appels?.[r.id];
        delete s.pointsAppels[r.id];
        break;
      }
      case "suppression_reservee":
        effets.suppressionReservee = true;
        // The record is still the team's: a complete reload brings it back.
        if (col in LOCALES && !s.aRecharger.includes(col)) s.aRecharger.push(col);
        break;
      default:
        if (
          RECHARGEABLES.has(col) &&
          (col === "frameworks" || r.raison === "reserve_gestionnaire") &&
          !s.aRecharger.includes(col)
        )
          s.aRecharger.push(col);
    }
  }
  if (s.refus.length > 50) s.refus.splice(0, s.refus.length - 50);
}

/** Changes received, in their order. `recharges`: collections reloaded whole by this answer. */
export function recevoir(
  e: Etat,
  s: EtatSynchro,
  rep: Reponse,
  lot: Lot,
  recharges: Set<string>,
  compteId: string,
  effets: Effets,
): void {
  for (const col of ORDRE_RECEPTION) {
    const recus = rep.changements[col];
    const recharge = recharges.has(col);
    if (!recus && !recharge) continue;
    if (col === "entreprises_profil") {
      recevoirEntreprise(s, recus ?? [], effets);
      continue;
    }
    recevoirCollection(e, s, col, recus ?? [], lot, recharge, compteId, effets);
  }
}

function recevoirEntreprise(s: EtatSynchro, recus: unknown[], effets: Effets): void {
  for (const brut of recus) {
    const r = objet(brut);
    effets.recus++;
    if (r.supprimeLe) continue;
    // A newer local change waits to be sent: it wins.
    if (s.entrepriseLocale && comparerMajLe(s.entrepriseLocale.majLe, r.majLe) > 0) continue;
    const profil: Record<string, unknown> = { ...r };
    for (const k of CHAMPS_SERVEUR_ENTREPRISE) delete profil[k];
    effets.entreprise = profil;
    s.entrepriseSynchro = { empreinte: empreinte(profil), majLe: String(r.majLe ?? ""), creeLe: String(r.creeLe ?? "") };
    delete s.entrepriseLocale;
  }
}

function recevoirCollection(
  e: Etat,
  s: EtatSynchro,
  col: Exclude<ColServeur, "entreprises_profil">,
  recus: unknown[],
  lot: Lot,
  recharge: boolean,
  compteId: string,
  effets: Effets,
): void {
  const nomLocal = LOCALES[col];
  const liste = Array.isArray(e[nomLocal]) ? (e[nomLocal] as Enregistrement[]) : [];
  const locaux = new Map<string, Enregistrement>();
  for (const r of liste) if (r && typeof r.id === "string") locaux.set(r.id, r);
  const connus = (s.connus[col] ??= {});
  const supp = (s.suppressions[col] ??= {});
  const envoyes = lot.envoyes[col] ?? {};
  const mettre: Enregistrement[] = [];
  const retirer: string[] = [];
  const renvoyes = new Set<string>();
  for (const brut of recus) {
    const r = objet(brut);
    if (typeof r.id !== "string" || !r.id) continue;
    const id = r.id;
    effets.recus++;
    renvoyes.add(id);
    if (r.supprimeLe) {
      // A deletion wins, even over a newer local edit not sent yet.
      if (locaux.has(id)) retirer.push(id);
      delete connus[id];
      delete supp[id];
      if (col === "appels") {
        const i = s.autres.indexOf(id);
        if (i >= 0) s.autres.splice(i, 1);
      }
      continue;
    }
    if (id in supp) {
      if (comparerMajLe(r.majLe, supp[id]) <= 0) continue;
      delete supp[id];
    }
    const local = locaux.get(id);
    const majLocal = local?.majLe;
    // "Just sent" holds only while the local copy is still the one sent: an edit made while the
    // batch travelled must not be overwritten by the server's echo of the older copy.
    const justeEnvoye = id in envoyes && majLocal === envoyes[id];
    const applique =
      !local ||
      justeEnvoye ||
      (recharge && (majLocal === connus[id] || comparerMajLe(r.majLe, majLocal) >= 0)) ||
      comparerMajLe(r.majLe, majLocal) > 0;
    if (!applique) continue;
    const rec = { ...r } as Enregistrement;
    if (col === "appels" && local?.enregistrement && !rec.enregistrement) rec.enregistrement = local.enregistrement;
    mettre.push(rec);
    connus[id] = String(r.majLe ?? "");
    if (
      col === "appels" &&
      typeof r.compteId === "string" &&
      r.compteId &&
      r.compteId !== compteId &&
      !s.autres.includes(id)
    )
      s.autres.push(id);
  }
  if (recharge) {
    // The server's copy is the whole collection: local records it did not return go, unless they
    // changed here since they were last sent or acknowledged.
    for (const [id, r] of locaux) {
      if (renvoyes.has(id)) continue;
      if (r.majLe === connus[id] || r.majLe === envoyes[id]) {
        retirer.push(id);
        delete connus[id];
      }
    }
  }
  if (mettre.length || retirer.length) effets.modifs.push({ col: nomLocal, mettre, retirer });
}
