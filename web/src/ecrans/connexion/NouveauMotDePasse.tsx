// After a recovery link: the new password, typed twice.
import { changerMotDePasse } from "../../backend/auth";
import { ErreurBackend } from "../../backend/erreurs";
import { M } from "../../backend/messages";
import { t } from "../../i18n";
import { Champ, EnTete, Formulaire } from "./Formulaire";
import type { Parcours } from "./parcours";
import { fr, TEXTES } from "./textes";

export function EcranNouveauMotDePasse({ parcours: x }: { parcours: Parcours }) {
  const { motDePasse, confirmation } = x.champs;
  return (
    <>
      <EnTete titre={t(TEXTES, "nouveauTitre")} />
      <Formulaire
        parcours={x}
        surEnvoi={async () => {
          if (motDePasse.length < 8) throw new ErreurBackend("auth", "weak_password", M.motDePasseFaible);
          if (motDePasse !== confirmation) {
            x.signalerErreur(fr("differents"));
            return;
          }
          await changerMotDePasse(x.client, motDePasse);
          x.vider("motDePasse", "confirmation");
          x.connecte();
        }}
        idBouton="enregistrer"
        bouton={t(TEXTES, "enregistrer")}
      >
        <Champ
          id="mot-de-passe"
          libelle={t(TEXTES, "nouveau")}
          type="password"
          autocomplete="new-password"
          {...x.lier("motDePasse")}
        />
        <Champ
          id="confirmation"
          libelle={t(TEXTES, "confirmer")}
          type="password"
          autocomplete="new-password"
          {...x.lier("confirmation")}
        />
      </Formulaire>
    </>
  );
}
