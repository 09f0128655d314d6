import { render } from "preact";
import { demarrerBackend } from "./backend";
import { Accueil, chargerOptions } from "./ecrans/Accueil";
import { ecouter, fenetreCourante, hoteDisponible, invoke, invokeBrut, service } from "./hote";
import { cycleMaj } from "./maj";
import { langue, langueEffective } from "./i18n";
import { initialiserMoteur } from "./moteur";
import "./style.css";

langue.value = langueEffective();
document.documentElement.lang = langue.value;
langue.subscribe((l) => (document.documentElement.lang = l));

if (hoteDisponible()) {
  invoke("langue_definir", { langue: langue.value }).catch(() => {});
  void chargerOptions();
  // The Engine outlives the page: push the language again (the state follows once it is loaded).
  initialiserMoteur(langue.value).catch(() => {});
}

if (hoteDisponible() && fenetreCourante() === "principale") cycleMaj.demarrer();

// Restores the session from the vault and starts listening for sign-in links.
void demarrerBackend();

// Builds made for tests expose the bridge to the WebDriver tests.
if (window.__KV_HOTE?.automatisation) {
  (window as unknown as { __kv: unknown }).__kv = { invoke, invokeBrut, ecouter, service };
}

render(<Accueil />, document.getElementById("app")!);
