import { render } from "preact";
import { Accueil, chargerOptions } from "./ecrans/Accueil";
import { hoteDisponible, invoke } from "./hote";
import { langue, langueEffective } from "./i18n";
import "./style.css";

langue.value = langueEffective();
document.documentElement.lang = langue.value;
langue.subscribe((l) => (document.documentElement.lang = l));

if (hoteDisponible()) {
  invoke("langue_definir", { langue: langue.value }).catch(() => {});
  void chargerOptions();
}

render(<Accueil />, document.getElementById("app")!);
