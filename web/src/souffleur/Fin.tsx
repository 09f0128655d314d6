// After the call: the end panel (recap, metrics, score, objections), or the save in progress.
import { t } from "../i18n";
import type { EtatSouffleur } from "./contrat";
import { TEXTES } from "./textes";
import type { Agir } from "./vue";

export function FinAppel(p: { fin: NonNullable<EtatSouffleur["fin"]>; agir: Agir }) {
  const { fin, agir } = p;
  const recap = fin.recap && typeof fin.recap === "object" ? (fin.recap as { points?: unknown }) : null;
  const points = Array.isArray(recap?.points) ? recap.points.filter((x): x is string => typeof x === "string") : [];
  return (
    <section
      class="kv-souffleur-fin"
      onMouseEnter={() => agir({ type: "survolFin", actif: true })}
      onMouseLeave={() => agir({ type: "survolFin", actif: false })}
    >
      <header>
        <div>
          <strong>{t(TEXTES, "appelTermine")}</strong>
          {fin.sousTitre && <span class="kv-souffleur-discret"> · {fin.sousTitre}</span>}
        </div>
        {fin.score !== null && (
          <span class="kv-badge kv-souffleur-score" title={t(TEXTES, "score")}>
            {fin.score}/100
          </span>
        )}
      </header>
      {fin.metriques && <p class="kv-souffleur-discret">{fin.metriques}</p>}
      {fin.enCours && (
        <p class="kv-souffleur-progres" role="status">
          {t(TEXTES, "recapEnCours")}
        </p>
      )}
      {fin.erreur && <p class="kv-message erreur">{fin.erreur}</p>}
      {points.length > 0 && (
        <ul class="kv-souffleur-points">
          {points.map((x, i) => (
            <li key={i}>{x}</li>
          ))}
        </ul>
      )}
      {fin.prochaineEtape && (
        <p>
          <span class="kv-souffleur-etiquette">{t(TEXTES, "prochaineEtape")}</span> {fin.prochaineEtape}
        </p>
      )}
      {fin.objections.length > 0 && (
        <p class="kv-souffleur-discret">
          {t(TEXTES, "objections")} : {fin.objections.map((o) => `${o.libelle} (« ${o.extrait} »)`).join(" · ")}
        </p>
      )}
      <div class="kv-souffleur-actions">
        <button type="button" class="kv-bouton principal" onClick={() => agir({ type: "voirAnalyse" })}>
          {t(TEXTES, "voirAnalyse")}
        </button>
        <button type="button" class="kv-bouton" onClick={() => agir({ type: "fermerFin" })}>
          {t(TEXTES, "fermer")}
        </button>
      </div>
    </section>
  );
}
