// A screen that is not in this version: said plainly, with a way back to the day's screen.
import { Hourglass } from "lucide-preact";
import { t } from "../i18n";
import { aller, type Ecran } from "../navigation";
import { NOMS_ECRANS, TEXTES } from "./textes";

export function PasEncore(p: { ecran: Ecran }) {
  return (
    <section class="kv-pas-encore" id="pas-encore" data-ecran={p.ecran}>
      <h1 class="kv-titre-ecran">{t(NOMS_ECRANS, p.ecran)}</h1>
      <div class="kv-carte kv-vide">
        <Hourglass size={28} aria-hidden="true" />
        <h2>{t(TEXTES, "pasEncore")}</h2>
        <p>{t(TEXTES, "pasEncoreTexte")}</p>
        {p.ecran !== "aujourdhui" && (
          <button type="button" class="kv-bouton" onClick={() => aller("aujourdhui")}>
            {t(TEXTES, "allerAujourdhui")}
          </button>
        )}
      </div>
    </section>
  );
}
