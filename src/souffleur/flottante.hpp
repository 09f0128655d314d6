// What the prompter and the notification panel share: an undecorated window kept above the
// others, that takes no focus when shown, with a transparent background where the desktop
// composites windows.
#pragma once

#include <string>

#include "cadre/gtk/coquille.hpp"

namespace kv {

cadre::ConfigFenetre config_flottante(std::string label, std::string titre, int largeur,
                                      int hauteur);

// Main thread: creates the window (hidden) and sets up what the configuration cannot say.
GtkWindow* creer_flottante(cadre::Coquille& c, const cadre::ConfigFenetre& config);

}  // namespace kv
