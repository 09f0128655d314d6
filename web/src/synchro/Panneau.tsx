// The sync details of the settings: status, last success, "sync now", the first-link decision,
// and the refusals of the server.
import type { Signal } from "@preact/signals";
import { traduire } from "../backend/dictionnaire";
import { langue, t } from "../i18n";
import { libelleAttente, libelleStatut } from "./Indicateur";
import type { RefusVu } from "./modele";
import type { StatutSynchro } from "./service";
import { TEXTES } from "./textes";
import "./synchro.css";

export interface ActionsSynchro {
  executerMaintenant(): Promise<void>;
  decider(choix: "garder" | "zero"): Promise<void>;
}

function texteRaison(raison: string): string {
  if (raison in TEXTES) return t(TEXTES, raison as keyof typeof TEXTES);
  return t(TEXTES, "autreRaison").replace("{0}", raison);
}

function texteCollection(col: string): string {
  const cle = `col_${col}`;
  return cle in TEXTES ? t(TEXTES, cle as keyof typeof TEXTES) : col;
}

function date(iso: string): string {
  const d = new Date(iso);
  return Number.isFinite(d.getTime()) ? d.toLocaleString(langue.value === "en" ? "en-GB" : "fr-FR") : iso;
}

export function PanneauSynchro(p: { statut: Signal<StatutSynchro>; refus: Signal<RefusVu[]>; actions: ActionsSynchro }) {
  const s = p.statut.value;
  void langue.value;
  const refus = [...p.refus.value].reverse();
  const occupe = s.etat === "enCours" || s.etat === "premierChargement";
  const decision = s.etat === "attenteDecision" && s.decision;
  return (
    <section class="kv-synchro-panneau kv-carte" aria-labelledby="kv-synchro-titre">
      <h2 id="kv-synchro-titre">{t(TEXTES, "titrePanneau")}</h2>
      <p role="status" data-etat={s.etat}>
        {libelleStatut(s)}
        {s.enAttente > 0 && s.etat !== "attenteDecision" ? ` · ${libelleAttente(s.enAttente)}` : ""}
      </p>
      {s.message && (s.etat === "erreur" || s.etat === "horsLigne" || s.etat === "inactive") && (
        <p class="kv-message erreur">{traduire(s.message)}</p>
      )}
      {s.suppressionReservee && <p class="kv-message erreur">{t(TEXTES, "suppressionReservee")}</p>}
      <p class="kv-discret">
        {s.derniereReussite ? t(TEXTES, "derniere").replace("{0}", date(s.derniereReussite)) : t(TEXTES, "jamais")}
      </p>
      {decision ? (
        <div class="kv-synchro-decision">
          <h3>{t(TEXTES, "decisionTitre")}</h3>
          <p>{t(TEXTES, "decisionTexte").replace(/\{(\w+)\}/g, (_, k: string) => String(decision[k] ?? 0))}</p>
          <div class="kv-synchro-actions">
            <button type="button" class="kv-bouton principal" onClick={() => void p.actions.decider("garder")}>
              {t(TEXTES, "garder")}
            </button>
            <button type="button" class="kv-bouton" onClick={() => void p.actions.decider("zero")}>
              {t(TEXTES, "zero")}
            </button>
          </div>
        </div>
      ) : (
        s.etat !== "inactive" && (
          <div class="kv-synchro-actions">
            <button type="button" class="kv-bouton" disabled={occupe} onClick={() => void p.actions.executerMaintenant()}>
              {t(TEXTES, "maintenant")}
            </button>
          </div>
        )
      )}
      <h3>{t(TEXTES, "refusTitre")}</h3>
      {refus.length === 0 ? (
        <p class="kv-vide">{t(TEXTES, "aucunRefus")}</p>
      ) : (
        <ul>
          {refus.map((r, i) => (
            <li key={`${r.collection}-${r.id}-${i}`}>
              <span>
                {texteCollection(r.collection)} <span class="kv-discret">{r.id}</span>
              </span>
              <span>{texteRaison(r.raison)}</span>
              <span class="kv-discret">{date(r.le)}</span>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
