// No backend configured: the demonstration without an account is the only way in.
import { t } from "../../i18n";
import { EnTete } from "./Formulaire";
import { TEXTES } from "./textes";

export function EcranHorsLigne(p: { surDemonstration: () => void }) {
  return (
    <main class="connexion">
      <EnTete titre={t(TEXTES, "modeDemo")} aide={t(TEXTES, "horsLigne")} />
      <button id="demo" type="button" onClick={() => p.surDemonstration()}>
        {t(TEXTES, "demo")}
      </button>
    </main>
  );
}
