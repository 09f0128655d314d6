import { render } from "preact";
import { Admin, roleAdministrateur } from "./admin/Admin";
import { ReglagesFenetres } from "./arriere_plan/ReglagesFenetres";
import { intercepterFermeture } from "./arriere_plan/fermeture";
import { ecouterMenu } from "./arriere_plan/menu";
import { backend, deploiement, demarrerBackend } from "./backend";
import { Accueil, chargerOptions } from "./ecrans/Accueil";
import { AlerteEtat } from "./etat/Alerte";
import { demarrerApplication, viderSauvegarde } from "./etat/vie";
import { EcranReglages } from "./ecrans/reglages";
import { arrierePlanActif } from "./reglages";
import { ecouter, emettre, emettreVers, fenetreCourante, hoteDisponible, invoke, invokeBrut, service } from "./hote";
import { langue, langueEffective, suivreLangueDesAutresFenetres } from "./i18n";
import { demarrer as demarrerNavigation, idCourant } from "./navigation";
import { cycleMaj, etatMaj } from "./maj";
import { demarrerPanneau, Panneau } from "./notifications/Panneau";
import { demarrerSouffleur, Souffleur } from "./souffleur/Souffleur";
import "./style.css";
// The design system, until the shell imports it.
import "./ui/theme.css";

langue.value = langueEffective();
suivreLangueDesAutresFenetres();
document.documentElement.lang = langue.value;
langue.subscribe((l) => (document.documentElement.lang = l));

if (hoteDisponible()) invoke("langue_definir", { langue: langue.value }).catch(() => {});

// Builds made for tests expose the bridge to the WebDriver tests.
if (window.__KV_HOTE?.automatisation) {
  (window as unknown as { __kv: unknown }).__kv = {
    invoke,
    invokeBrut,
    ecouter,
    service,
    emettre,
    emettreVers,
    roleAdministrateur,
  };
}

// Every window loads this page and renders according to its label.
const racine = document.getElementById("app")!;
const fenetre = fenetreCourante();
if (fenetre === "souffleur") {
  demarrerSouffleur();
  render(<Souffleur />, racine);
} else if (fenetre === "notifications") {
  demarrerPanneau();
  render(<Panneau />, racine);
} else {
  if (hoteDisponible()) {
    void chargerOptions();
    cycleMaj.demarrer();
    // Until the screens that own them exist, the tray's items only show the window (the settings
    // item opens the settings), and closing the window follows the background-mode setting.
    // Quitting installs an update that is ready.
    const avantDeQuitter = async () => {
      await viderSauvegarde();
      if (etatMaj.value === "pret") await service("maj_installer").catch(() => {});
    };
    const reglages = () => void (location.hash = "#/reglages/general");
    ecouterMenu({ nouvelAppel: () => {}, reglages, agenda: () => {}, avantDeQuitter });
    void intercepterFermeture({ arrierePlan: () => arrierePlanActif(), sauvegarder: viderSauvegarde, avantDeQuitter }).catch(
      () => {},
    );
  }
  if (hoteDisponible()) void demarrerApplication();
  else void demarrerBackend();
  // Until the shell shows every screen: the settings on their own address.
  let navigationDemarree = false;
  const Reglages = () => {
    if (!navigationDemarree) {
      navigationDemarree = true;
      demarrerNavigation();
    }
    return <EcranReglages id={idCourant.value} />;
  };
  const Principale = () =>
    location.hash.startsWith("#/reglages") ? (
      <Reglages />
    ) : location.hash.startsWith("#/admin") ? (
      <Admin
        sb={deploiement().backend.url}
        anon={deploiement().backend.cleAnonyme}
        jeton={() =>
          backend()
            .jetonValide()
            .catch(() => null)
        }
      />
    ) : (
      <>
        <AlerteEtat />
        <Accueil />
        <ReglagesFenetres />
      </>
    );
  render(<Principale />, racine);
  window.addEventListener("hashchange", () => render(<Principale />, racine));
}
