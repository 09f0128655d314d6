// Customer profiles: the list, and one editor at a time for a new or an existing profile.
import { useEffect, useRef, useState } from "preact/hooks";
import { etat, supprimer } from "../../etat/store";
import type { Enregistrement } from "../../etat/types";
import { t } from "../../i18n";
import {
  Champ,
  useRetourFocus,
  enregistrerProfil,
  LISTES_PROFIL,
  saisieProfil,
  texte,
  type Erreurs,
  type SaisieProfil,
} from "../../materiel";
import { Pied } from "./Entreprise";
import { TEXTES } from "./textes";

function Editeur(p: { profil: Enregistrement | null; fermer: () => void }) {
  const [avant] = useState(() => saisieProfil(p.profil));
  const [s, setS] = useState(avant);
  const [erreurs, setErreurs] = useState<Erreurs>({});
  const forme = useRef<HTMLFormElement>(null);
  useEffect(() => forme.current?.querySelector<HTMLElement>("input")?.focus(), []);
  useEffect(() => forme.current?.querySelector<HTMLElement>('[aria-invalid="true"]')?.focus(), [erreurs]);
  const champ = (k: keyof SaisieProfil, lignes?: number) => (
    <Champ
      prefixe="profil"
      nom={k}
      libelle={t(TEXTES, k)}
      valeur={s[k]}
      lignes={lignes}
      aide={lignes ? t(TEXTES, "unParLigne") : undefined}
      erreur={erreurs[k]}
      changer={(v) => setS({ ...s, [k]: v })}
    />
  );
  const envoyer = (e: Event) => {
    e.preventDefault();
    const r = enregistrerProfil(p.profil?.id ?? null, s, avant);
    if (r.ok) p.fermer();
    else setErreurs(r.erreurs);
  };
  const titre = t(TEXTES, p.profil ? "titreEditeur" : "titreEditeurNouveau");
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
      <div class="grille">
        {champ("nom")}
        {champ("typeVente")}
        {champ("role")}
        {champ("secteur")}
        {champ("taille")}
        {champ("maturite")}
      </div>
      <div class="grille">{LISTES_PROFIL.map((k) => champ(k, 4))}</div>
      <Pied erreurs={erreurs} fait={false} annuler={p.fermer} />
    </form>
  );
}

function Carte(p: { profil: Enregistrement; modifier: () => void }) {
  const [confirmer, setConfirmer] = useState(false);
  const oui = useRef<HTMLButtonElement>(null);
  // Asking to confirm moves the keyboard to the answer.
  useEffect(() => {
    if (confirmer) oui.current?.focus();
  }, [confirmer]);
  const douleurs = Array.isArray(p.profil.douleurs)
    ? (p.profil.douleurs as unknown[]).filter((x) => typeof x === "string")
    : [];
  const details = [texte(p.profil.role), texte(p.profil.secteur), texte(p.profil.taille)].filter(Boolean).join(" · ");
  return (
    <li class="kv-carte profil" data-profil={p.profil.id}>
      <h3>{texte(p.profil.nom) || t(TEXTES, "sansNom")}</h3>
      {details && <p class="kv-discret">{details}</p>}
      {douleurs.length > 0 && (
        <ul class="puces">
          {douleurs.slice(0, 3).map((d) => (
            <li key={d as string}>{d as string}</li>
          ))}
        </ul>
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
              onClick={() => supprimer("profilsClients", p.profil.id)}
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

export function Clients() {
  // null: no editor; "nouveau": a new profile; else the id being edited.
  const [edite, setEdite] = useState<string | null>(null);
  const nouveau = useRetourFocus(edite !== null);
  const profils = etat.value.profilsClients;
  const enCours = edite && edite !== "nouveau" ? (profils.find((x) => x.id === edite) ?? null) : null;
  return (
    <section aria-labelledby="titre-clients">
      <div class="entete">
        <div>
          <h2 id="titre-clients">{t(TEXTES, "titreClients")}</h2>
          <p class="kv-discret">{t(TEXTES, "introClients")}</p>
        </div>
        {edite === null && (
          <button
            ref={nouveau}
            type="button"
            class="kv-bouton principal"
            data-action="nouveau"
            onClick={() => setEdite("nouveau")}
          >
            {t(TEXTES, "nouveauProfil")}
          </button>
        )}
      </div>
      {edite !== null && (edite === "nouveau" || enCours) && (
        <Editeur key={edite} profil={enCours} fermer={() => setEdite(null)} />
      )}
      {profils.length === 0 && edite === null ? (
        <p class="kv-vide">{t(TEXTES, "videClients")}</p>
      ) : (
        <ul class="profils">
          {profils.map((x) => (
            <Carte key={x.id} profil={x} modifier={() => setEdite(x.id)} />
          ))}
        </ul>
      )}
    </section>
  );
}
