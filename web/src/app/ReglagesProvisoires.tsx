// What the settings show until their own screen is wired here: the language, the launch options
// and the window settings.
import { ReglagesFenetres } from "../arriere_plan/ReglagesFenetres";
import { langue, t, type Langue } from "../i18n";
import { changerLangue, erreurOptions, options } from "./lancement";

const TEXTES = {
  titre: { fr: "Réglages", en: "Settings" },
  langue: { fr: "Langue", en: "Language" },
  francais: { fr: "Français", en: "French" },
  anglais: { fr: "Anglais", en: "English" },
  options: { fr: "Options de lancement", en: "Launch options" },
  demo: { fr: "Mode démonstration", en: "Demonstration mode" },
  oui: { fr: "oui", en: "yes" },
  non: { fr: "non", en: "no" },
  oubli: { fr: "Délais d'oubli (s)", en: "Forgotten-call timings (s)" },
  aucun: { fr: "aucun", en: "none" },
  chargement: { fr: "Chargement…", en: "Loading…" },
};

export function ReglagesProvisoires() {
  const o = options.value;
  return (
    <section class="kv-reglages-provisoires">
      <h1 class="kv-titre-ecran">{t(TEXTES, "titre")}</h1>
      <div class="kv-carte">
        <label class="kv-champ">
          {t(TEXTES, "langue")}
          <select
            id="langue"
            value={langue.value}
            onChange={(e) => changerLangue((e.currentTarget as HTMLSelectElement).value as Langue)}
          >
            <option value="fr">{t(TEXTES, "francais")}</option>
            <option value="en">{t(TEXTES, "anglais")}</option>
          </select>
        </label>
      </div>
      <div class="kv-carte">
        <h2>{t(TEXTES, "options")}</h2>
        {o ? (
          <dl id="options">
            <dt>{t(TEXTES, "demo")}</dt>
            <dd id="demo">{t(TEXTES, o.demo ? "oui" : "non")}</dd>
            <dt>{t(TEXTES, "oubli")}</dt>
            <dd id="oubli">{o.oubliSecondes ? o.oubliSecondes.join(", ") : t(TEXTES, "aucun")}</dd>
          </dl>
        ) : erreurOptions.value ? (
          <p class="kv-message erreur">{erreurOptions.value}</p>
        ) : (
          <p class="kv-discret">{t(TEXTES, "chargement")}</p>
        )}
      </div>
      <ReglagesFenetres />
    </section>
  );
}
