// Where the notification panel goes, in logical pixels. Plain code, tested without a display.
#pragma once

#include <optional>
#include <utility>

#include "cadre/geometrie.hpp"

namespace kv {

inline constexpr int kNotificationsLargeur = 372;
inline constexpr int kNotificationsHauteur = 200;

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
