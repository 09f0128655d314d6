// The second factor: the 6-digit code of the authenticator app, or back to the first step signed out.
import { deconnexion, facteurVerifie, verifierCode } from "../../backend/auth";
import { ErreurBackend } from "../../backend/erreurs";
import { M } from "../../backend/messages";
import { t } from "../../i18n";
import { Champ, EnTete, Formulaire } from "./Formulaire";
import type { Parcours } from "./parcours";
import { TEXTES } from "./textes";

export function EcranCode({ parcours: x }: { parcours: Parcours }) {
  const c = x.client;
  return (
    <>
      <EnTete titre={t(TEXTES, "codeTitre")} aide={t(TEXTES, "codeAide")} />
      <Formulaire
        parcours={x}
        surEnvoi={async () => {
          const facteur = facteurVerifie(c.session.value);
          if (!facteur) throw new ErreurBackend("auth", "mfa_factor_not_found", M.facteurAbsent);
          await verifierCode(c, facteur, x.champs.code);
          x.vider("code");
          x.connecte();
        }}
        idBouton="verifier"
        bouton={t(TEXTES, "verifier")}
      >
        <Champ id="code" libelle={t(TEXTES, "code")} autocomplete="one-time-code" inputMode="numeric" {...x.lier("code")} />
      </Formulaire>
      <button
        type="button"
        class="lien"
        onClick={() =>
          void x.agir(async () => {
            await deconnexion(c);
            x.aller("connexion");
          })
        }
      >
        {t(TEXTES, "annuler")}
      </button>
    </>
  );
}
