// The "Cycle" tab: the sales process in force with its call flows, its qualification scorecard
// ("qualification") and the pitch ("argumentaire", "argumentaire:x"), not in this version yet.
import { catalogue, libelle } from "../../etat/catalogue";
import { etat, statutEtat } from "../../etat/store";
import { t } from "../../i18n";
import { processEnVigueur, SousOnglets, type EtapeLue, type ProcessLu } from "../../materiel";
import { aller } from "../../navigation";
import "../profils/profils.css";
import "./framework.css";
import { TEXTES } from "./textes";

type Vue = "process" | "qualification" | "argumentaire";

function vueDe(id: string | null): Vue {
  if (id === "qualification") return "qualification";
  if (id === "argumentaire" || id?.startsWith("argumentaire:")) return "argumentaire";
  return "process";
}

const VUES: { vue: Vue; cle: keyof typeof TEXTES; id: string | null }[] = [
  { vue: "process", cle: "ongletProcess", id: null },
  { vue: "qualification", cle: "ongletQualification", id: "qualification" },
  { vue: "argumentaire", cle: "ongletArgumentaire", id: "argumentaire" },
];

function Etapes(p: { etapes: EtapeLue[] }) {
  return (
    <ol class="etapes">
      {p.etapes.map((e) => (
        <li key={e.id} class="kv-carte etape">
          <h4>
            {e.nom}
            {e.poids !== null && (
              <span class="kv-badge" title={t(TEXTES, "poids")}>
                {e.poids} %
              </span>
            )}
          </h4>
          {e.objectif && <p class="kv-discret">{e.objectif}</p>}
          {e.typesAppel.length > 0 && (
            <p class="kv-discret types">
              {t(TEXTES, "typesAppel")} {e.typesAppel.map((x) => libelle("TYPES_APPEL", x)).join(", ")}
            </p>
          )}
          {e.criteres.length > 0 && (
            <>
              <h5>{t(TEXTES, "criteres")}</h5>
              <ul class="puces">
                {e.criteres.map((c, i) => (
                  <li key={i}>{c}</li>
                ))}
              </ul>
            </>
          )}
          {e.questions.length > 0 && (
            <>
              <h5>{t(TEXTES, "questions")}</h5>
              <ul class="puces">
                {e.questions.map((c, i) => (
                  <li key={i}>{c}</li>
                ))}
              </ul>
            </>
          )}
        </li>
      ))}
    </ol>
  );
}

function Process(p: { process: ProcessLu }) {
  return (
    <section aria-labelledby="titre-process">
      <h3 id="titre-process">
        {p.process.nom}{" "}
        <span class="kv-badge">{t(TEXTES, p.process.origine === "process" ? "origineProcess" : "origineMethode")}</span>
      </h3>
      {p.process.description && <p>{p.process.description}</p>}
      <h4>{t(TEXTES, "etapes")}</h4>
      <Etapes etapes={p.process.etapes} />
      {p.process.deroules.length > 0 && (
        <>
          <h4>{t(TEXTES, "deroules")}</h4>
          {p.process.deroules.map((d) => (
            <details key={d.type} class="deroule" data-type={d.type}>
              <summary>{libelle("TYPES_APPEL", d.type)}</summary>
              <Etapes etapes={d.etapes} />
            </details>
          ))}
        </>
      )}
    </section>
  );
}

function Grille(p: { process: ProcessLu }) {
  const g = p.process.grille;
  if (!g || !g.items.length) return <p class="kv-vide">{t(TEXTES, "grilleVide")}</p>;
  return (
    <section aria-labelledby="titre-grille">
      <h3 id="titre-grille">{g.nom}</h3>
      <ul class="items">
        {g.items.map((i) => (
          <li key={i.id} class="kv-carte item" data-item={i.id}>
            <h4>
              {i.sigle && <span class="kv-badge">{i.sigle}</span>} {i.nom}
            </h4>
            {i.pourquoi && <p class="kv-discret">{i.pourquoi}</p>}
            {i.questions.length > 0 && (
              <ul class="puces">
                {i.questions.map((q, n) => (
                  <li key={n}>{q}</li>
                ))}
              </ul>
            )}
          </li>
        ))}
      </ul>
    </section>
  );
}

export function EcranFramework(p: { id: string | null }) {
  const vue = vueDe(p.id);
  const process = statutEtat.value === "pret" ? processEnVigueur(etat.value, catalogue.value) : null;
  return (
    <div class="ecran-materiel ecran-framework">
      <SousOnglets />
      <h2>{t(TEXTES, "titre")}</h2>
      <div
        class="vues"
        role="tablist"
        aria-label={t(TEXTES, "ongletsCycle")}
        onKeyDown={(e) => {
          const pas = e.key === "ArrowRight" ? 1 : e.key === "ArrowLeft" ? -1 : 0;
          if (!pas) return;
          e.preventDefault();
          const i = (VUES.findIndex((v) => v.vue === vue) + pas + VUES.length) % VUES.length;
          aller("framework", VUES[i].id);
          e.currentTarget.querySelector<HTMLElement>(`[data-vue="${VUES[i].vue}"]`)?.focus();
        }}
      >
        {VUES.map((v) => (
          <button
            key={v.vue}
            type="button"
            role="tab"
            aria-selected={v.vue === vue}
            tabIndex={v.vue === vue ? 0 : -1}
            data-vue={v.vue}
            class={v.vue === vue ? "actif" : undefined}
            onClick={() => aller("framework", v.id)}
          >
            {t(TEXTES, v.cle)}
          </button>
        ))}
      </div>
      <div role="tabpanel">
        {statutEtat.value !== "pret" ? (
          <p class="kv-discret" role="status">
            {t(TEXTES, "chargement")}
          </p>
        ) : vue === "argumentaire" ? (
          <p class="kv-vide">{t(TEXTES, "argumentaireAVenir")}</p>
        ) : !process ? (
          <div class="kv-vide">
            <p>{t(TEXTES, "aucun")}</p>
            <button type="button" class="kv-bouton" onClick={() => aller("reglages")}>
              {t(TEXTES, "reglages")}
            </button>
          </div>
        ) : (
          <>
            {vue === "qualification" ? <Grille process={process} /> : <Process process={process} />}
            <p class="kv-discret">{t(TEXTES, "lectureSeule")}</p>
          </>
        )}
      </div>
    </div>
  );
}
