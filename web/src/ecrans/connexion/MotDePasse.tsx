// The first step: e-mail and password, the ways to the other steps, the provider's sign-in in the
// browser and the demonstration without an account.
import { connexionGoogle, connexionMotDePasse } from "../../backend/auth";
import { t } from "../../i18n";
import { Champ, EnTete, Formulaire } from "./Formulaire";
import type { Parcours } from "./parcours";
import { TEXTES } from "./textes";

export function EcranMotDePasse({ parcours: x }: { parcours: Parcours }) {
  const c = x.client;
  return (
    <>
      <EnTete titre={t(TEXTES, "titre")} aide={t(TEXTES, "sousTitre")} classeAide="sous-titre" />
      <Formulaire
        parcours={x}
        surEnvoi={async () => {
          const r = await connexionMotDePasse(c, x.champs.email, x.champs.motDePasse);
          x.vider("motDePasse");
          x.finirConnexion(r.codeRequis);
        }}
        idBouton="se-connecter"
        bouton={x.occupe ? t(TEXTES, "enCours") : t(TEXTES, "seConnecter")}
      >
        <Champ id="email" libelle={t(TEXTES, "email")} type="email" autocomplete="username" {...x.lier("email")} />
        <Champ
          id="mot-de-passe"
          libelle={t(TEXTES, "motDePasse")}
          type="password"
          autocomplete="current-password"
          {...x.lier("motDePasse")}
        />
      </Formulaire>
      <p class="liens">
        <button type="button" class="lien" onClick={() => x.aller("oubli")}>
          {t(TEXTES, "oubli")}
        </button>
        <button type="button" class="lien" id="vers-inscription" onClick={() => x.aller("inscription")}>
          {t(TEXTES, "creerCompte")}
        </button>
      </p>
      <p class="separateur">{t(TEXTES, "ou")}</p>
      <button
        id="google"
        type="button"
        disabled={x.occupe}
        onClick={() =>
          void x.agir(async () => {
            await connexionGoogle(c);
            x.aller("navigateur");
          })
        }
      >
        {t(TEXTES, "google")}
      </button>
      <button id="demo" type="button" class="secondaire" onClick={x.demonstration}>
        {t(TEXTES, "demo")}
      </button>
    </>
  );
}
