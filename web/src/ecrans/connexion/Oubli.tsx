// Password recovery: a link to choose a new password is sent to the e-mail given.
import { recuperation } from "../../backend/auth";
import { t } from "../../i18n";
import { Champ, EnTete, Formulaire } from "./Formulaire";
import type { Parcours } from "./parcours";
import { fr, TEXTES } from "./textes";

export function EcranOubli({ parcours: x }: { parcours: Parcours }) {
  const email = x.champs.email;
  return (
    <>
      <EnTete titre={t(TEXTES, "oubliTitre")} aide={t(TEXTES, "oubliAide")} />
      <Formulaire
        parcours={x}
        surEnvoi={async () => {
          await recuperation(x.client, email);
          x.signalerInfo(`${fr("lienEnvoye")}\u0000${email.trim().toLowerCase()}`);
        }}
        idBouton="envoyer-lien"
        bouton={t(TEXTES, "envoyerLien")}
      >
        <Champ id="email" libelle={t(TEXTES, "email")} type="email" autocomplete="username" {...x.lier("email")} />
      </Formulaire>
      <button type="button" class="lien" onClick={() => x.aller("connexion")}>
        {t(TEXTES, "retour")}
      </button>
    </>
  );
}
