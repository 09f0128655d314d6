/*
 * Picks the panel's monitor from the candidates given, and its top-left point on that monitor.
 */
#include "notifications/placement.hpp"

namespace kv {

std::pair<int, int> ancre_notifications(const cadre::Rect& m, int largeur) {
    // For example, a monitor at x=1920, y=0 with width 2560 and a 372-wide panel gives (4108, 0).
    return {m.x + m.largeur - largeur, m.y};
}

std::optional<cadre::Rect> moniteur_notifications(const ChoixMoniteur& c) {
    if (c.visible && c.propre) return c.propre;
    if (c.pointeur) return c.pointeur;
    if (c.principale) return c.principale;
    if (c.propre) return c.propre;
    return c.primaire;
}

}  // namespace kv
