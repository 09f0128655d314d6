import { render } from "preact";
import { demarrerBackend } from "./backend";
import { Accueil, chargerOptions } from "./ecrans/Accueil";
import { ecouter, hoteDisponible, invoke } from "./hote";
import { langue, langueEffective } from "./i18n";
import "./style.css";

langue.value = langueEffective();
document.documentElement.lang = langue.value;
langue.subscribe((l) => (document.documentElement.lang = l));

if (hoteDisponible()) {
  invoke("langue_definir", { langue: langue.value }).catch(() => {});
  void chargerOptions();
}

// Restores the session from the vault and starts listening for sign-in links.
void demarrerBackend();

// Builds made for tests expose the bridge to the WebDriver tests.
if (window.__KV_HOTE?.automatisation) {
  (window as unknown as { __kv: unknown }).__kv = { invoke, ecouter };
}

render(<Accueil />, document.getElementById("app")!);
