// The contact's history (newest first, with a note to add) and its calls, each leading to its sheet.
import { useState } from "preact/hooks";
import { ajouterNote, appelsDe, interactionsDe, type Message } from "../../etat/contacts";
import { libelle } from "../../etat/catalogue";
import type { Etat } from "../../etat/types";
import { langue, t } from "../../i18n";
import { aller } from "../../navigation";
import { momentLisible, remplir } from "../crm/textes";
import { TEXTES } from "./textes";

export function Chronologie(p: { etat: Etat; contactId: string }) {
  const [note, setNote] = useState("");
  const [erreur, setErreur] = useState<Message | null>(null);
  const interactions = interactionsDe(p.etat, p.contactId);
  const envoyer = (e: Event) => {
    e.preventDefault();
    const r = ajouterNote(p.contactId, note);
    if (r.ok) {
      setNote("");
      setErreur(null);
    } else setErreur(Object.values(r.erreurs)[0] ?? null);
  };
  return (
    <section class="kv-carte chronologie" aria-labelledby="titre-historique">
      <h2 id="titre-historique">{t(TEXTES, "historique")}</h2>
      <form class="ajout-note" onSubmit={envoyer}>
        <label class="kv-champ">
          <span>{t(TEXTES, "nouvelleNote")}</span>
          <textarea
            data-champ="note"
            rows={2}
            value={note}
            aria-invalid={!!erreur}
            onInput={(e) => setNote(e.currentTarget.value)}
            onKeyDown={(e) => {
              // Ctrl+Enter adds the note without leaving the keyboard.
              if (e.key === "Enter" && (e.ctrlKey || e.metaKey)) envoyer(e);
            }}
          />
          {erreur && (
            <span class="kv-erreur-champ" role="alert">
              {erreur[langue.value]}
            </span>
          )}
        </label>
        <button type="submit" class="kv-bouton" data-action="ajouter-note">
          {t(TEXTES, "ajouterNote")}
        </button>
      </form>
      {interactions.length === 0 ? (
        <p class="kv-discret">{t(TEXTES, "aucuneInteraction")}</p>
      ) : (
        <ol class="fil">
          {interactions.map((i) => (
            <li key={i.id} data-interaction={i.id} data-type={i.type}>
              <p class="entete-fil">
                <span class="kv-badge">{libelle("TYPES_INTERACTION", i.type)}</span>
                <time dateTime={i.date}>{momentLisible(i.date)}</time>
              </p>
              {i.titre && <p class="titre">{i.titre}</p>}
              {i.resume && <p class="resume">{i.resume}</p>}
              {i.appelId && (
                <button type="button" class="kv-bouton" onClick={() => aller("ficheAppel", i.appelId)}>
                  {t(TEXTES, "voirAppel")}
                </button>
              )}
            </li>
          ))}
        </ol>
      )}
    </section>
  );
}

const duree = (s: number | undefined) => {
  if (!s || s < 0) return "";
  const m = Math.floor(s / 60);
  return `${m} min ${String(Math.round(s % 60)).padStart(2, "0")} s`;
};

export function Appels(p: { etat: Etat; contactId: string }) {
  const appels = appelsDe(p.etat, p.contactId);
  return (
    <section class="kv-carte appels" aria-labelledby="titre-appels">
      <h2 id="titre-appels">{t(TEXTES, "appels")}</h2>
      {appels.length === 0 ? (
        <p class="kv-discret">{t(TEXTES, "aucunAppel")}</p>
      ) : (
        <ul>
          {appels.map((a) => (
            <li key={a.id}>
              <button type="button" class="ligne-appel" data-appel={a.id} onClick={() => aller("ficheAppel", a.id)}>
                <span class="titre">{a.titre || libelle("TYPES_APPEL", a.type) || t(TEXTES, "appelSansTitre")}</span>
                <span class="kv-discret">
                  {momentLisible(a.debut)}
                  {a.duree ? ` · ${duree(a.duree)}` : ""}
                </span>
                {a.statut === "en_cours" ? (
                  <span class="kv-badge">{t(TEXTES, "enCours")}</span>
                ) : (
                  typeof a.analyse?.score === "number" && (
                    <span class="kv-badge">{remplir(t(TEXTES, "score"), { n: a.analyse.score })}</span>
                  )
                )}
              </button>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
