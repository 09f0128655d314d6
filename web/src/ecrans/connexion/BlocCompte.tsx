// The account line with its sign-out button, or the demonstration mark.
import { deconnexion } from "../../backend/auth";
import type { ClientBackend } from "../../backend/client";
import { langue, t } from "../../i18n";
import { remplir, TEXTES } from "./textes";
import "./connexion.css";

export function BlocCompte(p: { client: ClientBackend; surDeconnecte?: () => void }) {
  const s = p.client.session.value;
  void langue.value;
  if (!s) return <p class="compte demo">{t(TEXTES, "modeDemo")}</p>;
  return (
    <p class="compte">
      <span>{remplir(t(TEXTES, "connecteComme"), s.utilisateur.email)}</span>{" "}
      <button id="deconnexion" type="button" onClick={() => void deconnexion(p.client).then(() => p.surDeconnecte?.())}>
        {t(TEXTES, "deconnexion")}
      </button>
    </p>
  );
}
