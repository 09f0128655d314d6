// The application's tray icon: its picture, its menu's items and what they do. The shell's tray
// (cadre/gtk/zone) shows it.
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
