// The small sync indicator of the sidebar: up to date, syncing, waiting n, offline, error with its
// message. A button: it opens the details when the shell gives it somewhere to go.
import type { Signal } from "@preact/signals";
import { traduire } from "../backend/dictionnaire";
import { langue, t } from "../i18n";
import type { StatutSynchro } from "./service";
import { TEXTES } from "./textes";
import "./synchro.css";

export function libelleStatut(s: StatutSynchro): string {
  if (s.etat === "premierChargement" && s.progression) return `${t(TEXTES, "premierChargement")} (${s.progression})`;
  return t(TEXTES, s.etat);
}

export function libelleAttente(n: number): string {
  return n === 1 ? t(TEXTES, "enAttenteUn") : t(TEXTES, "enAttente").replace("{0}", String(n));
}

export function IndicateurSynchro(p: { statut: Signal<StatutSynchro>; surClic?: () => void }) {
  const s = p.statut.value;
  // Read so the texts follow the interface language.
  void langue.value;
  const attente = s.enAttente > 0 && s.etat !== "inactive" && s.etat !== "attenteDecision";
  const message = (s.etat === "erreur" || s.etat === "horsLigne") && s.message ? traduire(s.message) : null;
  return (
    <button
      type="button"
      class="kv-synchro-indicateur"
      data-etat={s.etat}
      aria-live="polite"
      title={message ?? undefined}
      onClick={p.surClic}
    >
      <span class="kv-synchro-point" aria-hidden="true" />
      <span class="kv-synchro-libelle">{libelleStatut(s)}</span>
      {attente && <span class="kv-badge kv-synchro-attente">{libelleAttente(s.enAttente)}</span>}
      {message && <span class="kv-synchro-message">{message}</span>}
    </button>
  );
}
