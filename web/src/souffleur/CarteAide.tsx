// The latest help answer, large enough to read at a glance; streamed answers show as they arrive.
// Model answers are shown as text only.
import { t } from "../i18n";
import type { AideSouffleur } from "./contrat";
import { TEXTES } from "./textes";
import type { Agir } from "./vue";

type Objet = Record<string, unknown>;
const objet = (x: unknown): Objet => (x && typeof x === "object" && !Array.isArray(x) ? (x as Objet) : {});
const texte = (o: Objet, cle: string): string => (typeof o[cle] === "string" ? (o[cle] as string).trim() : "");
const textes = (o: Objet, cle: string): string[] =>
  Array.isArray(o[cle]) ? (o[cle] as unknown[]).filter((x): x is string => typeof x === "string" && !!x.trim()) : [];

const TITRES = { objection: "objection", questions: "questions", recap: "recap", libre: "libre" } as const;

function Contenu(p: { a: AideSouffleur; r: Objet }) {
  const { a, r } = p;
  switch (a.tache) {
    case "objection": {
      const aDire = texte(r, "aDire");
      const relance = texte(r, "relance");
      return (
        <>
          {aDire && <p class="kv-souffleur-grand">{aDire}</p>}
          {texte(r, "direction") && <p class="kv-souffleur-discret">{texte(r, "direction")}</p>}
          {relance && (
            <p>
              <span class="kv-souffleur-etiquette">{t(TEXTES, "relance")}</span> {relance}
            </p>
          )}
        </>
      );
    }
    case "questions": {
      const qs = Array.isArray(r.questions) ? (r.questions as unknown[]).map(objet) : [];
      return (
        <ol class="kv-souffleur-questions">
          {qs.map((q, i) =>
            texte(q, "question") ? (
              <li key={i}>
                <span class="kv-souffleur-grand">{texte(q, "question")}</span>
                {a.pour?.[i] && <span class="kv-badge">{a.pour[i]}</span>}
                {texte(q, "but") && <span class="kv-souffleur-discret"> — {texte(q, "but")}</span>}
              </li>
            ) : null,
          )}
        </ol>
      );
    }
    case "recap": {
      const ouverts = textes(r, "pointsOuverts");
      const suite = texte(r, "prochaineEtape");
      return (
        <>
          <ul class="kv-souffleur-points">
            {textes(r, "points").map((x, i) => (
              <li key={i}>{x}</li>
            ))}
          </ul>
          {ouverts.length > 0 && (
            <p class="kv-souffleur-discret">
              {t(TEXTES, "ouverts")} : {ouverts.join(" · ")}
            </p>
          )}
          {suite && (
            <p>
              <span class="kv-souffleur-etiquette">{t(TEXTES, "prochaineEtape")}</span> {suite}
            </p>
          )}
        </>
      );
    }
    default: {
      const aDire = texte(r, "aDire");
      return (
        <>
          {texte(r, "reponse") && <p class="kv-souffleur-grand">{texte(r, "reponse")}</p>}
          {aDire && (
            <p>
              <span class="kv-souffleur-etiquette">{t(TEXTES, "aDire")}</span> {aDire}
            </p>
          )}
        </>
      );
    }
  }
}

export function CarteAide(p: { a: AideSouffleur; avis: boolean; agir: Agir }) {
  const { a, avis, agir } = p;
  const tache = TITRES[a.tache as keyof typeof TITRES] ?? "libre";
  const enCours = a.statut === "enCours";
  const r = objet(enCours ? a.partiel : a.resultat);
  return (
    <section class="kv-souffleur-aide" aria-live="polite" aria-busy={enCours}>
      <header>
        <span class="kv-souffleur-etiquette">{t(TEXTES, tache)}</span>
        {a.demande && <span class="kv-souffleur-discret">« {a.demande} »</span>}
        {enCours && <span class="kv-souffleur-progres">{t(TEXTES, "enCoursAide")}</span>}
      </header>
      {a.citation && (
        <blockquote class="kv-souffleur-citation">
          <strong>{a.citation.qui}</strong> : « {a.citation.texte} »
        </blockquote>
      )}
      {a.statut === "erreur" ? <p class="kv-message erreur">{a.erreur}</p> : <Contenu a={a} r={r} />}
      {avis && a.statut === "ok" && (
        <div class="kv-souffleur-avis">
          <button
            type="button"
            aria-pressed={a.utile === true}
            title={t(TEXTES, "utile")}
            aria-label={t(TEXTES, "utile")}
            onClick={() => agir({ type: "voter", aideId: a.id, utile: true })}
          >
            +1
          </button>
          <button
            type="button"
            aria-pressed={a.utile === false}
            title={t(TEXTES, "pasUtile")}
            aria-label={t(TEXTES, "pasUtile")}
            onClick={() => agir({ type: "voter", aideId: a.id, utile: false })}
          >
            −1
          </button>
        </div>
      )}
    </section>
  );
}
