// The end of the call: its length, the quick recap and the objections heard.
import type { CycleAppel } from "../../appel/cycle";
import { remplir } from "../../appel/textes";
import { libelle } from "../../etat/catalogue";
import { t } from "../../i18n";
import { horodatage } from "../../transcription";
import { TEXTES } from "./textes";

export function Fin({ c, voirAnalyse, fermer }: { c: CycleAppel; voirAnalyse: () => void; fermer: () => void }) {
  const r = c.recap.value;
  return (
    <section class="kv-carte en-appel-fin" aria-labelledby="en-appel-fin-titre">
      <h2 id="en-appel-fin-titre">{t(TEXTES, "recap")}</h2>
      <p>{remplir(t(TEXTES, "duree"), horodatage(c.secondes.value * 1000))}</p>
      {r?.enCours && (
        <p role="status" class="kv-discret">
          {t(TEXTES, "recapEnCours")}
        </p>
      )}
      {r?.erreur && <p class="kv-message erreur">{r.erreur}</p>}
      {!!r?.points.length && (
        <ul>
          {r.points.map((p, i) => (
            <li key={i}>{p}</li>
          ))}
        </ul>
      )}
      {!!r?.objections.length && (
        <>
          <h3>{t(TEXTES, "objections")}</h3>
          <ul>
            {r.objections.map((o) => (
              <li key={o.tMs}>
                <strong>{libelle("CATEGORIES_OBJECTION", o.categorie)}</strong> — « {o.extrait} »
              </li>
            ))}
          </ul>
        </>
      )}
      <div class="en-appel-boutons">
        <button type="button" class="kv-bouton principal" onClick={voirAnalyse}>
          {t(TEXTES, "voirAnalyse")}
        </button>
        <button type="button" class="kv-bouton" onClick={fermer}>
          {t(TEXTES, "fermer")}
        </button>
      </div>
    </section>
  );
}
