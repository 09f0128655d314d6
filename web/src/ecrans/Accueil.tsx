import { signal } from "@preact/signals";
import { invoke } from "../hote";
import { langue, memoriserLangue, t, type Langue } from "../i18n";

const TEXTES = {
  sousTitre: { fr: "Votre assistant pendant les appels", en: "Your assistant during calls" },
  version: { fr: "Version", en: "Version" },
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

export interface OptionsLancement {
  demo: boolean;
  oubliSecondes: [number, number, number] | null;
}

export const options = signal<OptionsLancement | null>(null);
export const erreurOptions = signal<string | null>(null);

export async function chargerOptions(): Promise<void> {
  try {
    options.value = await invoke("lancement_options");
  } catch (e) {
    erreurOptions.value = e instanceof Error ? e.message : String(e);
  }
}

export function changerLangue(l: Langue): void {
  memoriserLangue(l);
  invoke("langue_definir", { langue: l }).catch(() => {});
}

export function Accueil() {
  const o = options.value;
  return (
    <main class="accueil">
      <h1>Kestrava</h1>
      <p class="sous-titre">{t(TEXTES, "sousTitre")}</p>
      <dl>
        <dt>{t(TEXTES, "version")}</dt>
        <dd id="version">{__KV_VERSION__}</dd>
        <dt>{t(TEXTES, "langue")}</dt>
        <dd>
          <select
            id="langue"
            value={langue.value}
            onChange={(e) => changerLangue((e.currentTarget as HTMLSelectElement).value as Langue)}
          >
            <option value="fr">{t(TEXTES, "francais")}</option>
            <option value="en">{t(TEXTES, "anglais")}</option>
          </select>
        </dd>
      </dl>
      <h2>{t(TEXTES, "options")}</h2>
      {o ? (
        <dl id="options">
          <dt>{t(TEXTES, "demo")}</dt>
          <dd id="demo">{t(TEXTES, o.demo ? "oui" : "non")}</dd>
          <dt>{t(TEXTES, "oubli")}</dt>
          <dd id="oubli">{o.oubliSecondes ? o.oubliSecondes.join(", ") : t(TEXTES, "aucun")}</dd>
        </dl>
      ) : erreurOptions.value ? (
        <p class="erreur">{erreurOptions.value}</p>
      ) : (
        <p class="attente">{t(TEXTES, "chargement")}</p>
      )}
    </main>
  );
}
