// After a sign-up that needs it: the e-mail confirmation is awaited, and can be sent again.
import { renvoyerConfirmation } from "../../backend/auth";
import { t } from "../../i18n";
import { EnTete } from "./Formulaire";
import type { Parcours } from "./parcours";
import { fr, remplir, TEXTES } from "./textes";

export function EcranConfirmation({ parcours: x }: { parcours: Parcours }) {
  const email = x.champs.email;
  return (
    <>
      <EnTete titre={t(TEXTES, "confirmationTitre")} aide={remplir(t(TEXTES, "confirmation"), email.trim().toLowerCase())} />
      {x.message}
      <button
        type="button"
        disabled={x.occupe}
        onClick={() =>
          void x.agir(async () => {
            await renvoyerConfirmation(x.client, email);
            x.signalerInfo(fr("renvoye"));
          })
        }
      >
        {t(TEXTES, "renvoyer")}
      </button>
      <button type="button" class="lien" onClick={() => x.aller("connexion")}>
        {t(TEXTES, "retour")}
      </button>
    </>
  );
}
