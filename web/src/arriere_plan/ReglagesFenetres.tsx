// Settings of the floating windows and of the session: launch at login and discreet mode, with
// what discreet mode can and cannot do on this system.
import { signal } from "@preact/signals";
import { useEffect } from "preact/hooks";
import { t } from "../i18n";
import { changerDiscretSouffleur } from "../souffleur/controle";
import "./reglages.css";
import { demarrageActif, demarrageMessage, lireDemarrage, reglerDemarrage, TEXTES_DEMARRAGE } from "./demarrage";

const TEXTES = {
  ...TEXTES_DEMARRAGE,
  titre: { fr: "Fenêtres et session", en: "Windows and session" },
  discret: { fr: "Mode discret du souffleur et des notifications", en: "Discreet mode for Murmur and notifications" },
  avisDiscret: {
    fr: "Le mode discret retire ces fenêtres des enregistrements et captures d'écran faits par Kestrava. Sur ce système, les autres programmes (partage d'écran, outils de capture) peuvent toujours les voir.",
    en: "Discreet mode keeps these windows out of the recordings and screenshots Kestrava makes. On this system, other programs (screen sharing, capture tools) can still see them.",
  },
};

/** The discreet setting (the state document's `discret`, on by default). */
export const discret = signal(true);

export function ReglagesFenetres() {
  useEffect(() => void lireDemarrage(), []);
  const m = demarrageMessage.value;
  return (
    <section class="reglages-fenetres">
      <h2>{t(TEXTES, "titre")}</h2>
      <label>
        <input
          id="demarrage"
          type="checkbox"
          checked={!!demarrageActif.value}
          disabled={demarrageActif.value === null}
          onChange={(e) => void reglerDemarrage((e.currentTarget as HTMLInputElement).checked)}
        />{" "}
        {t(TEXTES, "libelle")}
      </label>
      {m && (
        <p id="demarrage-message" class={m.genre === "erreur" ? "erreur" : "confirmation"}>
          {m.genre === "erreur" ? t(TEXTES, "refus").replace("{0}", m.texte) : t(TEXTES, m.texte as "active" | "desactive")}
        </p>
      )}
      <label>
        <input
          id="discret"
          type="checkbox"
          checked={discret.value}
          onChange={(e) => {
            discret.value = (e.currentTarget as HTMLInputElement).checked;
            changerDiscretSouffleur(discret.value).catch(() => {});
          }}
        />{" "}
        {t(TEXTES, "discret")}
      </label>
      <p class="avis">{t(TEXTES, "avisDiscret")}</p>
    </section>
  );
}
