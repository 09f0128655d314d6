import { render } from "preact";
import { roleAdministrateur } from "./admin/Admin";
import { App } from "./app/App";
import { appel, definirVitesseDemo } from "./appel";
import { brancherAppel } from "./app/appel";
import { chargerOptions } from "./app/lancement";
import { ecouterRaccourcis } from "./app/raccourcis";
import { intercepterFermeture } from "./arriere_plan/fermeture";
import { ecouterMenu } from "./arriere_plan/menu";
import { definirAvantDeconnexion, demarrerBackend } from "./backend";
import { etat } from "./etat";
import { demarrerApplication, viderSauvegarde } from "./etat/vie";
import { ecouter, emettre, emettreVers, fenetreCourante, hoteDisponible, invoke, invokeBrut, service } from "./hote";
import { langue, langueEffective, suivreLangueDesAutresFenetres } from "./i18n";
import { cycleMaj, etatMaj } from "./maj";
import { aller, definirAppelConnu, demarrer, suivreCompact } from "./navigation";
import { demarrerPanneau, Panneau } from "./notifications/Panneau";
import { arrierePlanActif } from "./reglages";
import { demarrerSouffleur, Souffleur } from "./souffleur/Souffleur";
import { avantDeconnexion, brancherSynchro } from "./synchro";
import "./ui/theme.css";
import "./style.css";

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
    vitesseDemo: definirVitesseDemo,
    appel,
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
  // An address naming a call starts its analysis only for a call of this state.
  definirAppelConnu((id) => etat.value.appels.some((a) => a.id === id));
  demarrer();
  ecouterRaccourcis();
  const { compact } = suivreCompact();
  if (hoteDisponible()) {
    void chargerOptions();
    cycleMaj.demarrer();
    const avantDeQuitter = async () => {
      await viderSauvegarde().catch(() => {});
      if (etatMaj.value === "pret") await service("maj_installer").catch(() => {});
    };
    ecouterMenu({
      nouvelAppel: () => aller("nouvelAppel"),
      reglages: () => aller("reglages"),
      agenda: () => aller("agenda"),
      avantDeQuitter,
    });
    void intercepterFermeture({
      arrierePlan: () => arrierePlanActif(),
      sauvegarder: viderSauvegarde,
      avantDeQuitter,
    }).catch(() => {});
  }
  // The state's life: session, space, document, the Engine's mirror and catalogue. Outside the
  // desktop host only the session is restored.
  brancherAppel();
  if (hoteDisponible()) {
    void demarrerApplication();
    brancherSynchro();
    definirAvantDeconnexion(avantDeconnexion);
  } else void demarrerBackend();
  render(<App compact={compact} />, racine);
}
