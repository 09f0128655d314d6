// Sign-up: name, company, e-mail and password; then signed in at once or asked to confirm the e-mail.
import { inscription } from "../../backend/auth";
import { ErreurBackend } from "../../backend/erreurs";
import { M } from "../../backend/messages";
import { t } from "../../i18n";
import { Champ, EnTete, Formulaire } from "./Formulaire";
import type { Parcours } from "./parcours";
import { TEXTES } from "./textes";

export function EcranInscription({ parcours: x }: { parcours: Parcours }) {
  const { email, motDePasse, nom, entreprise } = x.champs;
  return (
    <>
      <EnTete titre={t(TEXTES, "inscriptionTitre")} />
      <Formulaire
        parcours={x}
        surEnvoi={async () => {
          if (motDePasse.length < 8) throw new ErreurBackend("auth", "weak_password", M.motDePasseFaible);
          const r = await inscription(x.client, { email, motDePasse, nom, entreprise, source: "application" });
          x.vider("motDePasse");
          if (r === "connecte") x.connecte();
          else x.aller("confirmation");
        }}
        idBouton="inscrire"
        bouton={t(TEXTES, "inscrire")}
      >
        <Champ id="nom" libelle={t(TEXTES, "nom")} autocomplete="name" {...x.lier("nom")} />
        <Champ id="entreprise" libelle={t(TEXTES, "entreprise")} autocomplete="organization" {...x.lier("entreprise")} />
        <Champ id="email" libelle={t(TEXTES, "email")} type="email" autocomplete="email" {...x.lier("email")} />
        <Champ
          id="mot-de-passe"
          libelle={t(TEXTES, "motDePasse")}
          type="password"
          autocomplete="new-password"
          {...x.lier("motDePasse")}
        />
      </Formulaire>
      <button type="button" class="lien" onClick={() => x.aller("connexion")}>
        {t(TEXTES, "retour")}
      </button>
    </>
  );
}
