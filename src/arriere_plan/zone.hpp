// The tray icon and its menu (StatusNotifierItem through libayatana-appindicator; an XEmbed icon
// when no StatusNotifier host runs).
#pragma once

#include <string>

#include "cadre/resultat.hpp"

namespace cadre {
class Coquille;
}

namespace kv::zone {

// Main thread, start-up hook: creates the icon with its menu.
cadre::Fait creer(cadre::Coquille& c);
// Main thread: rebuilds the menu in the current language with the current appointment label.
// Nothing happens when the icon does not exist.
void reconstruire_menu();

// What a chosen item does (also used by the tests' menu clicks).
void choisir(const std::string& id);

// The application's icon as a PNG file (written once per run).
cadre::Resultat<std::string> fichier_icone();

}  // namespace kv::zone
