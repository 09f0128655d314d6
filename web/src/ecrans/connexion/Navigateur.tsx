// While the provider's sign-in runs in the browser: the sign-in link brings the user back.
import { t } from "../../i18n";
import { EnTete } from "./Formulaire";
import type { Parcours } from "./parcours";
import { TEXTES } from "./textes";

export function EcranNavigateur({ parcours: x }: { parcours: Parcours }) {
  return (
    <>
      <EnTete titre={t(TEXTES, "navigateurTitre")} aide={t(TEXTES, "navigateur")} />
      {x.message}
      <button type="button" class="lien" onClick={() => x.aller("connexion")}>
        {t(TEXTES, "annuler")}
      </button>
    </>
  );
}
