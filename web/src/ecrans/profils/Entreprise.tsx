// The company sheet: identity, what it brings and against whom; lists are typed one entry per line.
import { useState } from "preact/hooks";
import { etat } from "../../etat/store";
import { t } from "../../i18n";
import { Champ, enLignes, enregistrerEntreprise, texte, type Erreurs, type SaisieEntreprise } from "../../materiel";
import { TEXTES } from "./textes";

function saisie(e: Record<string, unknown>): SaisieEntreprise {
  return {
    nom: texte(e.nom),
    site: texte(e.site),
    secteur: texte(e.secteur),
    description: texte(e.description),
    differenciant: texte(e.differenciant),
    benefices: enLignes(e.benefices),
    preuves: enLignes(e.preuves),
    concurrents: enLignes(e.concurrents),
  };
}

export function Entreprise() {
  const [avant, setAvant] = useState(() => saisie(etat.value.entreprise ?? {}));
  const [s, setS] = useState(avant);
  const [erreurs, setErreurs] = useState<Erreurs>({});
  const [fait, setFait] = useState(false);
  const champ = (k: keyof SaisieEntreprise, lignes?: number, liste = false) => (
    <Champ
      prefixe="entreprise"
      nom={k}
      libelle={t(TEXTES, k)}
      valeur={s[k]}
      lignes={lignes}
      aide={liste ? t(TEXTES, "unParLigne") : undefined}
      erreur={erreurs[k]}
      changer={(v) => {
        setS({ ...s, [k]: v });
        setFait(false);
      }}
    />
  );
  const envoyer = (e: Event) => {
    e.preventDefault();
    const r = enregistrerEntreprise(s, avant);
    setErreurs(r.ok ? {} : r.erreurs);
    setFait(r.ok);
    if (r.ok) {
      const lu = saisie(etat.value.entreprise);
      setS(lu);
      setAvant(lu);
    }
  };
  return (
    <form class="kv-carte materiel-form" onSubmit={envoyer} noValidate aria-labelledby="titre-entreprise">
      <h2 id="titre-entreprise">{t(TEXTES, "titreEntreprise")}</h2>
      <p class="kv-discret">{t(TEXTES, "introEntreprise")}</p>
      <div class="grille">
        {champ("nom")}
        {champ("site")}
        {champ("secteur")}
      </div>
      {champ("description", 3)}
      {champ("differenciant", 2)}
      <div class="grille">
        {champ("benefices", 4, true)}
        {champ("preuves", 4, true)}
        {champ("concurrents", 4, true)}
      </div>
      <Pied erreurs={erreurs} fait={fait} />
    </form>
  );
}

export function Pied(p: { erreurs: Erreurs; fait: boolean; annuler?: () => void }) {
  return (
    <>
      {Object.keys(p.erreurs).length > 0 && (
        <p class="kv-message erreur" role="alert">
          {t(TEXTES, "corriger")}
        </p>
      )}
      <div class="actions">
        <button type="submit" class="kv-bouton principal" data-action="enregistrer">
          {t(TEXTES, "enregistrer")}
        </button>
        {p.annuler && (
          <button type="button" class="kv-bouton" onClick={p.annuler}>
            {t(TEXTES, "annuler")}
          </button>
        )}
        {p.fait && (
          <span class="kv-discret" role="status">
            {t(TEXTES, "enregistre")}
          </span>
        )}
      </div>
    </>
  );
}
