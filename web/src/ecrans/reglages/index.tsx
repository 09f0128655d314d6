// The settings screen: one tab at a time, the tab being the screen's id in the address.
import { remplacer } from "../../navigation";
import { t } from "../../i18n";
import { OngletAudio } from "./Audio";
import { OngletAPropos, OngletCompte, OngletDonnees, OngletFenetres, OngletGeneral } from "./Onglets";
import { TEXTES } from "./textes";
import "./reglages.css";

export const ONGLETS = ["general", "audio", "fenetres", "compte", "donnees", "a-propos"] as const;
export type Onglet = (typeof ONGLETS)[number];

const TITRES: Record<Onglet, keyof typeof TEXTES> = {
  general: "ongletGeneral",
  audio: "ongletAudio",
  fenetres: "ongletFenetres",
  compte: "ongletCompte",
  donnees: "ongletDonnees",
  "a-propos": "ongletAPropos",
};

const CONTENUS: Record<Onglet, (p: Record<string, never>) => preact.JSX.Element> = {
  general: OngletGeneral,
  audio: OngletAudio,
  fenetres: OngletFenetres,
  compte: OngletCompte,
  donnees: OngletDonnees,
  "a-propos": OngletAPropos,
};

export function ongletDe(id: string | null): Onglet {
  return (ONGLETS as readonly string[]).includes(id ?? "") ? (id as Onglet) : "general";
}

function choisir(o: Onglet, focus = false): void {
  remplacer("reglages", o);
  if (focus) requestAnimationFrame(() => document.getElementById(`reglages-onglet-${o}`)?.focus());
}

/** Arrow keys, Home and End move between tabs (and select them), as in a desktop tab bar. */
function clavier(e: KeyboardEvent, courant: Onglet): void {
  const i = ONGLETS.indexOf(courant);
  const n = ONGLETS.length;
  const cible =
    e.key === "ArrowRight" || e.key === "ArrowDown"
      ? ONGLETS[(i + 1) % n]
      : e.key === "ArrowLeft" || e.key === "ArrowUp"
        ? ONGLETS[(i + n - 1) % n]
        : e.key === "Home"
          ? ONGLETS[0]
          : e.key === "End"
            ? ONGLETS[n - 1]
            : null;
  if (!cible) return;
  e.preventDefault();
  choisir(cible, true);
}

export function EcranReglages(p: { id: string | null }) {
  const courant = ongletDe(p.id);
  const Contenu = CONTENUS[courant];
  return (
    <div class="kv-reglages">
      <h1 class="kv-titre-ecran">{t(TEXTES, "titre")}</h1>
      <div class="kv-reglages-onglets" role="tablist" aria-label={t(TEXTES, "titre")} aria-orientation="vertical">
        {ONGLETS.map((o) => (
          <button
            key={o}
            id={`reglages-onglet-${o}`}
            type="button"
            role="tab"
            aria-selected={o === courant}
            aria-controls="reglages-panneau"
            tabIndex={o === courant ? 0 : -1}
            class={o === courant ? "actif" : ""}
            onClick={() => choisir(o)}
            onKeyDown={(e) => clavier(e, courant)}
          >
            {t(TEXTES, TITRES[o])}
          </button>
        ))}
      </div>
      <section
        id="reglages-panneau"
        class="kv-reglages-panneau"
        role="tabpanel"
        aria-labelledby={`reglages-onglet-${courant}`}
        data-onglet={courant}
      >
        <Contenu />
      </section>
    </div>
  );
}
