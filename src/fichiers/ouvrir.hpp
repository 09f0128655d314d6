// Opens a file or folder with the desktop's default program for its type (no shell involved).
#pragma once

#include <filesystem>

#include "fichiers/resultat.hpp"

namespace kv {

// Nothing on success, the system's text otherwise.
Echec ouvrir_avec_programme(const std::filesystem::path& p);

}  // namespace kv
