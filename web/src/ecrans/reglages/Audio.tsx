// The audio tab: which sources a call captures, and the pre-call check with its live meters.
import { signal } from "@preact/signals";
import { Vumetres } from "../../audio/Vumetres";
import { ouvrirParametres, type Page } from "../../audio/verification";
import { t } from "../../i18n";
import {
  etatEssai,
  lancerEssai,
  parametresEssai,
  reglerSourceAudio,
  sourceAudio,
  type SourceAudio,
  type Verdict,
  type VerdictSource,
} from "../../reglages";
import { remplir, TEXTES } from "./textes";

const CHOIX: { valeur: SourceAudio; libelle: keyof typeof TEXTES; aide: keyof typeof TEXTES }[] = [
  { valeur: "micro+onglet", libelle: "sourceMicroOrdinateur", aide: "sourceMicroOrdinateurAide" },
  { valeur: "micro", libelle: "sourceMicro", aide: "sourceMicroAide" },
];

const EXPLICATIONS: Record<"micro" | "ordinateur", Partial<Record<Verdict, keyof typeof TEXTES>>> = {
  micro: { ok: "microOk", silencieux: "microSilencieux", bloque: "microBloque", absent: "microAbsent" },
  ordinateur: {
    ok: "ordinateurOk",
    silencieux: "ordinateurSilencieux",
    absent: "ordinateurAbsent",
    "non-verifie": "ordinateurNonVerifie",
  },
};

/** The desktop settings page that can fix a verdict, if any. */
function pageDe(source: "micro" | "ordinateur", v: Verdict): Page | null {
  if (source === "micro" && v === "bloque") return "micro";
  if (v === "absent" || (source === "micro" && v === "silencieux")) return "son";
  return null;
}

const erreurParametres = signal<string | null>(null);

function LigneVerdict(p: { source: "micro" | "ordinateur"; v: VerdictSource }) {
  const cle = EXPLICATIONS[p.source][p.v.verdict];
  const page = pageDe(p.source, p.v.verdict);
  return (
    <li class={`kv-reglages-verdict ${p.v.verdict}`} data-source={p.source} data-verdict={p.v.verdict}>
      <strong>{t(TEXTES, p.source)}</strong> <span class="kv-badge">{t(TEXTES, `v_${p.v.verdict}`)}</span>
      <p>{p.v.message ?? (cle ? t(TEXTES, cle) : "")}</p>
      {page && (
        <button
          type="button"
          class="kv-bouton"
          onClick={() =>
            ouvrirParametres(page).then(
              () => (erreurParametres.value = null),
              (e: unknown) => (erreurParametres.value = e instanceof Error ? e.message : String(e)),
            )
          }
        >
          {t(TEXTES, page === "micro" ? "ouvrirMicro" : "ouvrirSon")}
        </button>
      )}
    </li>
  );
}

export function OngletAudio() {
  const source = sourceAudio();
  const sources: 1 | 2 = source === "micro" ? 1 : 2;
  const e = etatEssai.value;
  const restant = Math.ceil((parametresEssai.dureeMs - e.ecouleMs) / 1000);
  return (
    <>
      <fieldset class="kv-carte kv-reglages-source">
        <legend>{t(TEXTES, "source")}</legend>
        {CHOIX.map((c) => (
          <label key={c.valeur}>
            <input
              type="radio"
              name="source-audio"
              value={c.valeur}
              checked={source === c.valeur}
              disabled={e.enCours}
              onChange={() => reglerSourceAudio(c.valeur)}
            />{" "}
            {t(TEXTES, c.libelle)}
            <span class="kv-discret">{t(TEXTES, c.aide)}</span>
          </label>
        ))}
      </fieldset>
      <div class="kv-carte kv-reglages-essai">
        <h2>{t(TEXTES, "essai")}</h2>
        <p class="kv-discret">{t(TEXTES, "essaiAide")}</p>
        <Vumetres sources={sources} />
        {e.enCours ? (
          <div id="essai-progression" role="status">
            <progress max={parametresEssai.dureeMs} value={e.ecouleMs} />{" "}
            {remplir(t(TEXTES, "essaiEnCours"), String(Math.max(restant, 0)))}
          </div>
        ) : (
          <button id="essai-lancer" type="button" class="kv-bouton principal" onClick={() => void lancerEssai(sources)}>
            {t(TEXTES, e.resultat ? "essaiRelancer" : "essaiLancer")}
          </button>
        )}
        {e.resultat && !e.enCours && (
          <ul id="essai-resultat" class="kv-reglages-verdicts" aria-live="polite">
            <LigneVerdict source="micro" v={e.resultat.micro} />
            {e.resultat.ordinateur && <LigneVerdict source="ordinateur" v={e.resultat.ordinateur} />}
          </ul>
        )}
        {erreurParametres.value && (
          <p class="kv-message erreur" role="alert">
            {erreurParametres.value}
          </p>
        )}
      </div>
    </>
  );
}
