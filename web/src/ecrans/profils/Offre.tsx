// The offer: what is sold, its price and how long a sale usually takes.
import { useState } from "preact/hooks";
import { etat } from "../../etat/store";
import { t } from "../../i18n";
import { Champ, enregistrerOffre, texte, type Erreurs, type SaisieOffre } from "../../materiel";
import { Pied } from "./Entreprise";
import { TEXTES } from "./textes";

function saisie(): SaisieOffre {
  const o = etat.value.entreprise?.offre;
  const r = o && typeof o === "object" ? (o as Record<string, unknown>) : {};
  return { nom: texte(r.nom), description: texte(r.description), prix: texte(r.prix), cycleVente: texte(r.cycleVente) };
}

export function Offre() {
  const [avant, setAvant] = useState(saisie);
  const [s, setS] = useState(avant);
  const [erreurs, setErreurs] = useState<Erreurs>({});
  const [fait, setFait] = useState(false);
  const champ = (k: keyof SaisieOffre, lignes?: number) => (
    <Champ
      prefixe="offre"
      nom={k}
      libelle={t(TEXTES, k)}
      valeur={s[k]}
      lignes={lignes}
      erreur={erreurs[k]}
      changer={(v) => {
        setS({ ...s, [k]: v });
        setFait(false);
      }}
    />
  );
  const envoyer = (e: Event) => {
    e.preventDefault();
    const r = enregistrerOffre(s, avant);
    setErreurs(r.ok ? {} : r.erreurs);
    setFait(r.ok);
    if (r.ok) {
      const lu = saisie();
      setS(lu);
      setAvant(lu);
    }
  };
  return (
    <form class="kv-carte materiel-form" onSubmit={envoyer} noValidate aria-labelledby="titre-offre">
      <h2 id="titre-offre">{t(TEXTES, "titreOffre")}</h2>
      <p class="kv-discret">{t(TEXTES, "introOffre")}</p>
      {champ("nom")}
      {champ("description", 3)}
      <div class="grille">
        {champ("prix")}
        {champ("cycleVente")}
      </div>
      <Pied erreurs={erreurs} fait={fait} />
    </form>
  );
}
