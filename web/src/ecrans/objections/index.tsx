// The objection-answer library, grouped by category in the catalogue's order; search over the
// objection, its answers and its category.
import { useEffect, useRef, useState } from "preact/hooks";
import { catalogue, libelle } from "../../etat/catalogue";
import { etat, statutEtat, supprimer } from "../../etat/store";
import type { Enregistrement } from "../../etat/types";
import { t } from "../../i18n";
import {
  Champ,
  useRetourFocus,
  chercherObjections,
  enLignes,
  enregistrerObjection,
  saisieObjection,
  SousOnglets,
  texte,
  type Erreurs,
  type SaisieObjection,
} from "../../materiel";
import "../profils/profils.css";
import "./objections.css";
import { TEXTES } from "./textes";

function categories(): { id: string; label: string }[] {
  const v = catalogue.value?.CATEGORIES_OBJECTION;
  return Array.isArray(v)
    ? v.filter((x) => x && typeof x.id === "string").map((x) => ({ id: x.id as string, label: texte(x.label) || x.id }))
    : [];
}

function Editeur(p: { objection: Enregistrement | null; fermer: () => void }) {
  const cats = categories();
  const [s, setS] = useState(() => {
    const r = saisieObjection(p.objection, cats[0]?.id ?? "");
    // A category the catalogue no longer has would sit behind a select showing another one.
    if (cats.length && !cats.some((c) => c.id === r.categorie))
      r.categorie = cats.find((c) => c.id === "autre")?.id ?? cats[0].id;
    return r;
  });
  const [avant] = useState(() => saisieObjection(p.objection, ""));
  const [erreurs, setErreurs] = useState<Erreurs>({});
  const forme = useRef<HTMLFormElement>(null);
  useEffect(() => forme.current?.querySelector<HTMLElement>("select")?.focus(), []);
  useEffect(() => forme.current?.querySelector<HTMLElement>('[aria-invalid="true"]')?.focus(), [erreurs]);
  const envoyer = (e: Event) => {
    e.preventDefault();
    const r = enregistrerObjection(
      p.objection?.id ?? null,
      s,
      cats.map((c) => c.id),
      avant,
    );
    if (r.ok) p.fermer();
    else setErreurs(r.erreurs);
  };
  const champ = (k: keyof SaisieObjection, lignes: number, aide?: string) => (
    <Champ
      prefixe="objection"
      nom={k}
      libelle={t(TEXTES, k)}
      valeur={s[k]}
      lignes={lignes}
      aide={aide}
      erreur={erreurs[k]}
      changer={(v) => setS({ ...s, [k]: v })}
    />
  );
  const titre = t(TEXTES, p.objection ? "titreModifier" : "titreNouvelle");
  return (
    <form
      ref={forme}
      class="kv-carte materiel-form"
      aria-label={titre}
      onSubmit={envoyer}
      onKeyDown={(e) => e.key === "Escape" && p.fermer()}
      noValidate
    >
      <h2>{titre}</h2>
      <label class="kv-champ" for="objection-categorie">
        <span>{t(TEXTES, "categorie")}</span>
        <select
          id="objection-categorie"
          data-champ="categorie"
          value={s.categorie}
          aria-invalid={!!erreurs.categorie}
          onChange={(e) => setS({ ...s, categorie: e.currentTarget.value })}
        >
          {cats.map((c) => (
            <option key={c.id} value={c.id}>
              {c.label}
            </option>
          ))}
        </select>
        {erreurs.categorie && <span class="kv-erreur-champ">{t({ m: erreurs.categorie }, "m")}</span>}
      </label>
      {champ("libelle", 2)}
      {champ("reponse", 4)}
      {champ("autresReponses", 3, t(TEXTES, "unParLigne"))}
      {Object.keys(erreurs).length > 0 && (
        <p class="kv-message erreur" role="alert">
          {t(TEXTES, "corriger")}
        </p>
      )}
      <div class="actions">
        <button type="submit" class="kv-bouton principal" data-action="enregistrer">
          {t(TEXTES, "enregistrer")}
        </button>
        <button type="button" class="kv-bouton" onClick={p.fermer}>
          {t(TEXTES, "annuler")}
        </button>
      </div>
    </form>
  );
}

function Carte(p: { objection: Enregistrement; modifier: () => void }) {
  const [confirmer, setConfirmer] = useState(false);
  const oui = useRef<HTMLButtonElement>(null);
  // Asking to confirm moves the keyboard to the answer.
  useEffect(() => {
    if (confirmer) oui.current?.focus();
  }, [confirmer]);
  const autres = enLignes(p.objection.autresReponses).split("\n").filter(Boolean);
  return (
    <li class="kv-carte objection" data-objection={p.objection.id}>
      <p class="libelle">{t(TEXTES, "guillemets").replace("{x}", texte(p.objection.libelle))}</p>
      <p>{texte(p.objection.reponse)}</p>
      {autres.length > 0 && (
        <details>
          <summary>
            {t(TEXTES, "autresReponses")} ({autres.length})
          </summary>
          <ul class="puces">
            {autres.map((a) => (
              <li key={a}>{a}</li>
            ))}
          </ul>
        </details>
      )}
      <div class="actions">
        <button type="button" class="kv-bouton" data-action="modifier" onClick={p.modifier}>
          {t(TEXTES, "modifier")}
        </button>
        {confirmer ? (
          <>
            <button
              ref={oui}
              type="button"
              class="kv-bouton danger"
              data-action="confirmer"
              onClick={() => supprimer("objections", p.objection.id)}
            >
              {t(TEXTES, "oui")}
            </button>
            <button type="button" class="kv-bouton" onClick={() => setConfirmer(false)}>
              {t(TEXTES, "annuler")}
            </button>
          </>
        ) : (
          <button type="button" class="kv-bouton" data-action="supprimer" onClick={() => setConfirmer(true)}>
            {t(TEXTES, "supprimer")}
          </button>
        )}
      </div>
    </li>
  );
}

export function EcranObjections(_p: { id: string | null }) {
  const [q, setQ] = useState("");
  const [edite, setEdite] = useState<string | null>(null);
  const nouveau = useRetourFocus(edite !== null);
  if (statutEtat.value !== "pret")
    return (
      <div class="ecran-materiel">
        <SousOnglets />
        <p class="kv-discret" role="status">
          {t(TEXTES, "chargement")}
        </p>
      </div>
    );
  const toutes = etat.value.objections;
  const trouvees = chercherObjections(toutes, q, (id) => libelle("CATEGORIES_OBJECTION", id));
  const cats = categories();
  // Categories in the catalogue's order, then any unknown category kept as stored.
  const ordre = [...cats.map((c) => c.id)];
  for (const o of trouvees) if (!ordre.includes(texte(o.categorie))) ordre.push(texte(o.categorie));
  const enCours = edite && edite !== "nouvelle" ? (toutes.find((x) => x.id === edite) ?? null) : null;
  return (
    <div class="ecran-materiel ecran-objections">
      <SousOnglets />
      <div class="entete">
        <div>
          <h2>{t(TEXTES, "titre")}</h2>
          <p class="kv-discret">{t(TEXTES, "intro")}</p>
        </div>
        {edite === null && (
          <button
            ref={nouveau}
            type="button"
            class="kv-bouton principal"
            data-action="nouvelle"
            onClick={() => setEdite("nouvelle")}
          >
            {t(TEXTES, "nouvelle")}
          </button>
        )}
      </div>
      {edite !== null && (edite === "nouvelle" || enCours) && (
        <Editeur key={edite} objection={enCours} fermer={() => setEdite(null)} />
      )}
      {toutes.length === 0 ? (
        edite === null && <p class="kv-vide">{t(TEXTES, "vide")}</p>
      ) : (
        <>
          <input
            type="search"
            class="recherche"
            data-champ="recherche"
            aria-label={t(TEXTES, "chercher")}
            placeholder={t(TEXTES, "chercher")}
            value={q}
            onInput={(e) => setQ(e.currentTarget.value)}
          />
          {trouvees.length === 0 && (
            <p class="kv-vide" role="status">
              {t(TEXTES, "aucunResultat").replace("{q}", q.trim())}
            </p>
          )}
          {ordre.map((c) => {
            const liste = trouvees.filter((o) => texte(o.categorie) === c);
            if (!liste.length) return null;
            return (
              <section key={c} class="categorie" data-categorie={c} aria-labelledby={`cat-${c}`}>
                <h3 id={`cat-${c}`}>
                  {libelle("CATEGORIES_OBJECTION", c) || c} <span class="kv-badge">{liste.length}</span>
                </h3>
                <ul class="objections">
                  {liste.map((o) => (
                    <Carte key={o.id} objection={o} modifier={() => setEdite(o.id)} />
                  ))}
                </ul>
              </section>
            );
          })}
        </>
      )}
    </div>
  );
}
