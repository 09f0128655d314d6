// Where the floating windows go, in logical pixels. Plain code, tested without a display.
#pragma once

#include <optional>
#include <utility>

#include "cadre/gtk/services_fenetre.hpp"

namespace kv {

inline constexpr int kSouffleurLargeur = 560;
inline constexpr int kSouffleurHauteur = 120;
inline constexpr int kSouffleurMarge = 24;
inline constexpr int kNotificationsLargeur = 372;
inline constexpr int kNotificationsHauteur = 200;

// Top-right of the monitor, 24 in from the right edge and 24 down from the top.
std::optional<std::pair<int, int>> position_souffleur(const std::optional<cadre::Rect>& moniteur);

// Flush against the monitor's top-right corner.
std::pair<int, int> ancre_notifications(const cadre::Rect& moniteur, int largeur);

// The panel's monitor: its own while it is visible; otherwise the one under the pointer, then the
// main window's, then its own, then the primary one.
struct ChoixMoniteur {
    bool visible = false;
    std::optional<cadre::Rect> propre, pointeur, principale, primaire;
};
std::optional<cadre::Rect> moniteur_notifications(const ChoixMoniteur& c);

}  // namespace kv
