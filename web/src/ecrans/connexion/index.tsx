// The sign-in screen bound to the application's backend client and to the sign-in links the host
// delivers; navigation decides when it is shown.
import { backend, resultatLien } from "../../backend";
import { BlocCompte } from "./BlocCompte";
import { Connexion, type ProprietesConnexion } from "./Connexion";

export function EcranConnexion(p: Omit<ProprietesConnexion, "client" | "lien">) {
  return <Connexion client={backend()} lien={resultatLien.value} {...p} />;
}

export function CompteActuel(p: { surDeconnecte?: () => void }) {
  return <BlocCompte client={backend()} {...p} />;
}

export { BlocCompte, Connexion };
