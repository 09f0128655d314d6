// Launch at login: an XDG autostart entry that starts the program with "--demarrage".
#pragma once

#include <optional>
#include <string>

#include "cadre/resultat.hpp"

namespace kv::ouverture_session {

// $XDG_CONFIG_HOME/autostart/io.kestrava.windows.desktop, resolved on every call.
std::string chemin_entree();

// The program argument as a desktop entry's Exec line quotes it (reserved characters escaped).
std::string programme_cite(const std::string& executable);
// Whole entry text for this executable; null when the path cannot be written in an entry.
std::optional<std::string> contenu_entree(const std::string& executable);
// Whether the entry text starts this executable (letter case ignored), and is not disabled.
// With no known executable: whether it starts anything.
bool entree_designe(const std::string& contenu, const std::optional<std::string>& executable);

// Path of the running program, when /proc can tell.
cadre::Resultat<std::string> executable_courant();

bool lire();
cadre::Fait regler(bool actif);

}  // namespace kv::ouverture_session
