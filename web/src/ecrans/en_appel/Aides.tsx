// The help buttons, the objection card, the free question and the answers as they stream in.
import { useState } from "preact/hooks";
import type { Aide, CycleAppel, Tache } from "../../appel/cycle";
import { remplir } from "../../appel/textes";
import { libelle } from "../../etat/catalogue";
import { t } from "../../i18n";
import { horodatage } from "../../transcription";
import { TEXTES } from "./textes";

const BOUTONS: Tache[] = ["objection", "questions", "recap"];
const CLE_TACHE = { objection: "t_objection", questions: "t_questions", recap: "t_recap", libre: "t_libre" } as const;

/** The readable lines of an answer, whatever its shape: texts, lists of texts, `texte` members. */
export function lignes(v: unknown, profondeur = 0): string[] {
  if (typeof v === "string") return v.trim() ? [v.trim()] : [];
  if (profondeur > 3 || !v || typeof v !== "object") return [];
  if (Array.isArray(v)) return v.flatMap((x) => lignes(x, profondeur + 1));
  const o = v as Record<string, unknown>;
  if (typeof o.texte === "string") return lignes(o.texte);
  return Object.entries(o)
    .filter(([k]) => !["qualification", "questionsPosees", "categorie", "id"].includes(k))
    .flatMap(([, x]) => lignes(x, profondeur + 1));
}

function Reponse({ c, a }: { c: CycleAppel; a: Aide }) {
  const contenu = lignes(a.statut === "ok" ? a.resultat : a.partiel);
  return (
    <li class={`en-appel-aide ${a.statut}`}>
      <p class="en-appel-aide-tete">
        <strong>{t(TEXTES, CLE_TACHE[a.tache])}</strong>{" "}
        <span class="kv-discret">
          {horodatage(a.tMs)}
          {a.auto ? ` · ${t(TEXTES, "auto")}` : ""}
        </span>
      </p>
      {a.demande && <p class="kv-discret">« {a.demande} »</p>}
      {a.statut === "erreur" && (
        <p class="kv-message erreur" role="alert">
          {a.erreur}
        </p>
      )}
      {contenu.length > 0 && (
        <ul class="en-appel-aide-lignes">
          {contenu.map((l, i) => (
            <li key={i}>{l}</li>
          ))}
        </ul>
      )}
      {a.statut === "enCours" && !contenu.length && (
        <p class="kv-discret" role="status">
          {t(TEXTES, "enCours")}
        </p>
      )}
      {a.statut === "ok" && !c.demo.value && (
        <p class="en-appel-avis">
          <button type="button" class="kv-bouton" aria-pressed={a.utile === true} onClick={() => c.voter(a.id, true)}>
            {t(TEXTES, "utile")}
          </button>
          <button type="button" class="kv-bouton" aria-pressed={a.utile === false} onClick={() => c.voter(a.id, false)}>
            {t(TEXTES, "pasUtile")}
          </button>
        </p>
      )}
    </li>
  );
}

export function Aides({ c }: { c: CycleAppel }) {
  const [libre, setLibre] = useState("");
  const actif = c.etat.value === "enCours" || c.etat.value === "pause";
  const { reunion, differe } = c.infosAppel;
  const carte = c.carteCourante();
  const envoyerLibre = (e: Event) => {
    e.preventDefault();
    if (!libre.trim()) return;
    void c.demander("libre", libre);
    setLibre("");
  };
  return (
    <section class="kv-carte en-appel-aides" aria-labelledby="en-appel-aides-titre">
      <h2 id="en-appel-aides-titre">{t(TEXTES, "aide")}</h2>
      {carte && (
        <div class="en-appel-objection" role="status">
          <p>{remplir(t(TEXTES, "objectionEntendue"), libelle("CATEGORIES_OBJECTION", carte.categorie))}</p>
          <p class="kv-discret">« {carte.extrait} »</p>
          <button type="button" class="kv-bouton" onClick={() => c.ignorerDetection()}>
            {t(TEXTES, "ignorer")}
          </button>
        </div>
      )}
      <div class="en-appel-boutons">
        {BOUTONS.filter((x) => x === "recap" || !(reunion || differe)).map((x, i) => (
          <button
            key={x}
            type="button"
            class={`kv-bouton${x === "objection" && carte ? " principal" : ""}`}
            disabled={!actif}
            aria-keyshortcuts={`Control+${i + 1}`}
            onClick={() => void c.demander(x)}
          >
            {t(TEXTES, CLE_TACHE[x])} <span class="kv-discret">Ctrl+{i + 1}</span>
          </button>
        ))}
      </div>
      <form class="en-appel-libre" onSubmit={envoyerLibre}>
        <label class="kv-champ">
          <span>{t(TEXTES, "libreEtiquette")}</span>
          <input
            value={libre}
            maxLength={1000}
            placeholder={t(TEXTES, "librePlaceholder")}
            disabled={!actif}
            onInput={(e) => setLibre(e.currentTarget.value)}
          />
        </label>
        <button type="submit" class="kv-bouton" disabled={!actif || !libre.trim()}>
          {t(TEXTES, "demanderLibre")}
        </button>
      </form>
      {c.aides.value.length ? (
        <ul class="en-appel-liste-aides" aria-live="polite">
          {c.aides.value.map((a) => (
            <Reponse key={a.id} c={c} a={a} />
          ))}
        </ul>
      ) : (
        <p class="kv-vide">{t(TEXTES, "aucuneAide")}</p>
      )}
    </section>
  );
}
