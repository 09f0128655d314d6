// Geometry of the prompter, in logical pixels (the host's unit for every window call).

/** New left edge that keeps the window's centre when its width changes. */
export function gaucheRecentree(gauche: number, ancienneLargeur: number, nouvelleLargeur: number): number {
  return gauche + (ancienneLargeur - nouvelleLargeur) / 2;
}

/** Room under the window's top edge down to the bottom of the work area (or of the monitor). */
export function placeEnDessous(
  haut: number,
  moniteur: { position: { y: number }; taille: { hauteur: number }; travail?: { y: number; hauteur: number } | null },
): number {
  const t = moniteur.travail;
  const bas = t && t.hauteur > 0 ? t.y + t.hauteur : moniteur.position.y + moniteur.taille.hauteur;
  return Math.round(bas - haut);
}
