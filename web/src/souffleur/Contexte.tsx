// The call's context, folded by default so the current card stays in front: the contact card, the
// objective and the brief's key points, and the exchanges with Murmur during this call.
import { t } from "../i18n";
import type { EtatSouffleur } from "./contrat";
import { TEXTES } from "./textes";
import type { Agir } from "./vue";

/** A proposal in one of these states has been decided already. */
const DECIDEES = new Set(["applique", "annule", "ignore", "echec"]);

export function Contexte(p: { e: EtatSouffleur; agir: Agir }) {
  const { e, agir } = p;
  const f = e.fiche;
  const objectif = e.objectifMesurable || e.objectif;
  if (!f && !objectif && e.pointsBrief.length === 0 && e.groupes.length === 0) return null;
  return (
    <details class="kv-souffleur-contexte">
      <summary>
        {t(TEXTES, "contexte")}
        {f && <span class="kv-souffleur-discret"> · {[f.nom, f.societe].filter(Boolean).join(" · ")}</span>}
      </summary>
      {f && (
        <p class="kv-souffleur-discret">
          {[f.poste, f.etape, f.dernierScore !== null ? `${t(TEXTES, "score")} ${f.dernierScore}/100` : ""]
            .filter(Boolean)
            .join(" · ")}
        </p>
      )}
      {f?.ditLaDerniereFois && (
        <p>
          <span class="kv-souffleur-etiquette">{t(TEXTES, "derniereFois")}</span> {f.ditLaDerniereFois}
        </p>
      )}
      {f && (f.budget || f.decideur || f.echeance) && (
        <p class="kv-souffleur-discret">{[f.budget, f.decideur, f.echeance].filter(Boolean).join(" · ")}</p>
      )}
      {objectif && (
        <p>
          <span class="kv-souffleur-etiquette">{t(TEXTES, "objectif")}</span> {objectif}
        </p>
      )}
      {e.pointsBrief.length > 0 && (
        <ul class="kv-souffleur-points">
          {e.pointsBrief.map((x, i) => (
            <li key={i}>{x}</li>
          ))}
        </ul>
      )}
      {e.groupes.map((g) => (
        <div key={g.id} class="kv-souffleur-groupe" aria-busy={g.enCours}>
          <p>
            <strong>« {g.question} »</strong>
            {g.enCours && <span class="kv-souffleur-progres" />}
          </p>
          {g.elements.map((el) => (
            <div key={el.id} class="kv-souffleur-ligne">
              <span>{el.texte}</span>
              {el.genre === "proposition" && !el.enCours && !DECIDEES.has(el.statut) && (
                <span>
                  <button type="button" onClick={() => agir({ type: "murmurDecider", elementId: el.id, valider: true })}>
                    {t(TEXTES, "valider")}
                  </button>
                  <button type="button" onClick={() => agir({ type: "murmurDecider", elementId: el.id, valider: false })}>
                    {t(TEXTES, "refuser")}
                  </button>
                </span>
              )}
            </div>
          ))}
        </div>
      ))}
    </details>
  );
}
