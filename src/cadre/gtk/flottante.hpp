// What the prompter and the notification panel share: an undecorated window kept above the
// others, that takes no focus when shown, with a transparent background where the desktop
// composites windows.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "cadre/gtk/coquille.hpp"

namespace cadre {

ConfigFenetre config_flottante(std::string label, std::string titre, int largeur, int hauteur);

// Main thread: creates the window (hidden) and sets up what the configuration cannot say.
GtkWindow* creer_flottante(Coquille& c, const ConfigFenetre& config);

// From a worker thread, on the main thread: when the window `label` exists, shows it if
// `montrer_existante`; otherwise runs `creer`. Returns why `creer` failed (it threw).
std::optional<Echec> ouvrir_ou_montrer(Coquille& c, std::string_view label, bool montrer_existante,
                                       const std::function<void()>& creer);

}  // namespace cadre
