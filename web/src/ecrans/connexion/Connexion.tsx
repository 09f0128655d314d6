// Sign-in screens: e-mail and password, sign-up, password recovery, the second-factor code, the
// provider's sign-in in the browser, and the way into the demonstration without an account. One
// component per step; this one holds what they share and shows the current one.
import type { JSX } from "preact";
import { langue } from "../../i18n";
import { EcranCode } from "./Code";
import { EcranConfirmation } from "./Confirmation";
import { EcranHorsLigne } from "./HorsLigne";
import { EcranInscription } from "./Inscription";
import { EcranMotDePasse } from "./MotDePasse";
import { EcranNavigateur } from "./Navigateur";
import { EcranNouveauMotDePasse } from "./NouveauMotDePasse";
import { EcranOubli } from "./Oubli";
import { useParcours, type Etape, type Parcours, type ProprietesConnexion } from "./parcours";
import "./connexion.css";

export type { Etape, ProprietesConnexion, ResultatLienEcran } from "./parcours";

const ECRANS: Record<Etape, (p: { parcours: Parcours }) => JSX.Element> = {
  connexion: EcranMotDePasse,
  inscription: EcranInscription,
  confirmation: EcranConfirmation,
  oubli: EcranOubli,
  nouveau: EcranNouveauMotDePasse,
  code: EcranCode,
  navigateur: EcranNavigateur,
};

export function Connexion(p: ProprietesConnexion) {
  const parcours = useParcours(p);
  void langue.value; // re-render on a language change

  if (!p.client.configure()) return <EcranHorsLigne surDemonstration={parcours.demonstration} />;
  const Ecran = ECRANS[parcours.etape];
  return (
    <main class="connexion">
      <Ecran parcours={parcours} />
    </main>
  );
}
