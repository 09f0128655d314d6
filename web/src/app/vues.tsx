// The screen shown for each screen id. An id missing here shows that it is not in this version.
import type { JSX } from "preact";
import { Admin } from "../admin/Admin";
import { backend, deploiement } from "../backend";
import { EcranAppels } from "../ecrans/appels";
import { EcranAujourdhui } from "../ecrans/aujourdhui";
import { EcranCrm } from "../ecrans/crm";
import { EcranEnAppel } from "../ecrans/en_appel";
import { EcranFicheContact } from "../ecrans/fiche_contact";
import { EcranFramework } from "../ecrans/framework";
import { EcranObjections } from "../ecrans/objections";
import { EcranProfils } from "../ecrans/profils";
import { EcranNouvelAppel } from "../ecrans/nouvel_appel";
import { EcranPretAppel } from "../ecrans/pret_appel";
import { EcranReglages } from "../ecrans/reglages";
import type { Ecran } from "../navigation";

export type Vue = (p: { id: string | null }) => JSX.Element | null;

function VueAdmin(p: { id: string | null }) {
  const { url, cleAnonyme } = deploiement().backend;
  return (
    <Admin
      sb={url}
      anon={cleAnonyme}
      route={p.id ?? undefined}
      jeton={() =>
        backend()
          .jetonValide()
          .catch(() => null)
      }
    />
  );
}

export const VUES: Partial<Record<Ecran, Vue>> = {
  aujourdhui: EcranAujourdhui,
  appels: EcranAppels,
  crm: EcranCrm,
  ficheContact: EcranFicheContact,
  admin: VueAdmin,
  reglages: EcranReglages,
  nouvelAppel: EcranNouvelAppel,
  pretAppel: EcranPretAppel,
  enAppel: EcranEnAppel,
  profils: EcranProfils,
  objections: EcranObjections,
  framework: EcranFramework,
};
