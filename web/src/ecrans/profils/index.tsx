// "Mon écosystème": the company sheet (no id), the customer profiles ("clients") and the offer ("offre").
import { statutEtat } from "../../etat/store";
import { t } from "../../i18n";
import { SousOnglets } from "../../materiel";
import { Clients } from "./Clients";
import { Entreprise } from "./Entreprise";
import { Offre } from "./Offre";
import "./profils.css";
import { TEXTES } from "./textes";

export function EcranProfils(p: { id: string | null }) {
  return (
    <div class="ecran-materiel">
      <SousOnglets />
      {statutEtat.value !== "pret" ? (
        <p class="kv-discret" role="status">
          {t(TEXTES, "chargement")}
        </p>
      ) : p.id === "clients" ? (
        <Clients />
      ) : p.id === "offre" ? (
        <Offre key="offre" />
      ) : (
        <Entreprise key="entreprise" />
      )}
    </div>
  );
}
