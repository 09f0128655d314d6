// The main window's navigation: one instance over the page's own address.
import { creerNavigation } from "./navigation";

export * from "./ecrans";
export { compactSuivant, suivreCompact } from "./compact";
export { adresseFenetre, creerNavigation, HISTORIQUE_MAX, type AdressePage, type Navigation } from "./navigation";
export { sectionsBarre, type Section } from "./sections";

export const navigation = creerNavigation();
export const {
  ecranCourant,
  idCourant,
  peutRevenir,
  sectionCourante,
  aller,
  remplacer,
  retour,
  reinitialiser,
  enregistrerAnalyse,
  definirAppelConnu,
  demarrer,
  gererRaccourci,
} = navigation;
