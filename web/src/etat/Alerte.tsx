// The state's message (document set aside, saving failed) where the shell places it.
import { t } from "../i18n";
import { alerteEtat } from "./store";
import { TEXTES_VIE } from "./textes";
import { fermerAlerteEtat } from "./vie";

export function AlerteEtat() {
  const m = alerteEtat.value;
  if (!m) return null;
  return (
    <div class="kv-message erreur" role="alert">
      <p id="alerte-etat">{m}</p>
      <button type="button" class="kv-bouton" onClick={fermerAlerteEtat}>
        {t(TEXTES_VIE, "fermer")}
      </button>
    </div>
  );
}
