// Window services of the host as the floating windows and the main window use them. Positions and
// sizes are logical pixels.
import { ecouter, service, type Evenement } from "../hote";

export interface Point {
  x: number;
  y: number;
}

export interface Rect extends Point {
  largeur: number;
  hauteur: number;
}

export interface Moniteur {
  nom: string;
  position: Point;
  taille: { largeur: number; hauteur: number };
  travail: Rect;
  echelle: number;
  principal: boolean;
}

export interface EtatFenetre {
  position: Point;
  taille: { largeur: number; hauteur: number };
  echelle: number;
  visible: boolean;
  focus: boolean;
  minimisee: boolean;
}

/** Target: another window's label (main window only), or this window when absent. */
type Cible = { label?: string };

export const fenetre = {
  etat: (c: Cible = {}) => service<EtatFenetre | null>("fenetre_etat", c),
  moniteur: (c: Cible = {}) => service<Moniteur | null>("fenetre_moniteur", c),
  position: (x: number, y: number, c: Cible = {}) => service("fenetre_position", { ...c, x, y }),
  taille: (largeur: number, hauteur: number, c: Cible = {}) => service("fenetre_taille", { ...c, largeur, hauteur }),
  montrer: (c: Cible = {}) => service("fenetre_montrer", c),
  cacher: (c: Cible = {}) => service("fenetre_cacher", c),
  focus: (c: Cible = {}) => service("fenetre_focus", c),
  restaurer: (c: Cible = {}) => service("fenetre_restaurer", c),
  detruire: (c: Cible = {}) => service("fenetre_detruire", c),
  intercepterFermeture: (actif: boolean) => service("fenetre_intercepter_fermeture", { actif }),
};

/** Un-minimises, shows and focuses the main window. */
export async function montrerPrincipale(): Promise<void> {
  const c = { label: "principale" };
  await fenetre.restaurer(c).catch(() => {});
  await fenetre.montrer(c).catch(() => {});
  await fenetre.focus(c).catch(() => {});
}

/**
 * Listens to an event only when it comes from `source` (a window label, or "" for the host). The
 * host stamps every event with its sender's label, so a window cannot pass for another.
 */
export function ecouterDepuis<T>(nom: string, source: string, f: (charge: T) => void): () => void {
  return ecouter<T>(nom, (e: Evenement<T>) => {
    if (e.source === source) f(e.charge);
  });
}
