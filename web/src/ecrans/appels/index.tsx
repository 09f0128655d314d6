// Every call, newest first: search, filters, counts, and a window of rows that grows on demand so
// that a state with thousands of calls stays quick.
import { useMemo, useState } from "preact/hooks";
import { statutEtat } from "../../etat";
import { appelsTries } from "../../etat/derives";
import { filtrerAppels } from "../../etat/selecteurs";
import { t } from "../../i18n";
import { aller } from "../../navigation";
import { BoutonEffacer, Filtres } from "./Filtres";
import { filtresActifs, filtresAppels } from "./choixFiltres";
import { useJour } from "./format";
import { Tableau } from "./Tableau";
import { TEXTES } from "./textes";
import "./appels.css";

/** Rows rendered at once; "show more" adds as many. */
export const FENETRE = 200;

const nAppels = (n: number) =>
  n === 0 ? t(TEXTES, "zeroAppel") : n === 1 ? t(TEXTES, "unAppel") : t(TEXTES, "nAppels").replace("{n}", String(n));

export function EcranAppels(_: { id: string | null }) {
  const jour = useJour();
  const tous = appelsTries.value;
  const f = filtresAppels.value;
  const filtres = useMemo(() => filtrerAppels(tous, f, jour), [tous, f, jour]);
  // The window belongs to the filters it was grown for: new filters start from the first window.
  const [fenetre, setFenetre] = useState({ f, n: FENETRE });
  const visibles = fenetre.f === f ? fenetre.n : FENETRE;

  if (statutEtat.value === "chargement") {
    return (
      <p class="kv-vide" role="status">
        {t(TEXTES, "chargement")}
      </p>
    );
  }
  const reste = filtres.length - visibles;
  return (
    <div class="kv-appels">
      <header class="kv-appels-tete">
        <h1 class="kv-titre-ecran">
          {t(TEXTES, "titre")}{" "}
          <span class="kv-appels-compte" id="compte-appels" aria-live="polite">
            {filtresActifs(f)
              ? t(TEXTES, "surTotal").replace("{n}", String(filtres.length)).replace("{total}", nAppels(tous.length))
              : nAppels(tous.length)}
          </span>
        </h1>
        <button type="button" class="kv-bouton principal" onClick={() => aller("nouvelAppel")}>
          {t(TEXTES, "nouvelAppel")}
        </button>
      </header>
      {tous.length === 0 ? (
        <div class="kv-vide kv-carte">
          <p>
            <strong>{t(TEXTES, "vide")}</strong>
          </p>
          <p>{t(TEXTES, "videAide")}</p>
        </div>
      ) : (
        <>
          <Filtres lignes={tous} />
          {filtres.length === 0 ? (
            <div class="kv-vide kv-carte">
              <p>{t(TEXTES, "aucunResultat")}</p>
              <BoutonEffacer />
            </div>
          ) : (
            <div class="kv-carte kv-appels-liste">
              <Tableau lignes={filtres.slice(0, visibles)} jour={jour} />
              {reste > 0 ? (
                <button
                  type="button"
                  class="kv-bouton kv-appels-plus"
                  id="plus-appels"
                  onClick={() => setFenetre({ f, n: visibles + FENETRE })}
                >
                  {t(TEXTES, "plus").replace("{n}", String(Math.min(FENETRE, reste)))}{" "}
                  <span class="kv-discret">{t(TEXTES, "restants").replace("{n}", String(reste))}</span>
                </button>
              ) : null}
            </div>
          )}
        </>
      )}
    </div>
  );
}
