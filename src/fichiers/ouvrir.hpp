// Opens a file or folder with the desktop's default program for its type (no shell involved).
#pragma once

#include <filesystem>

#include "cadre/resultat.hpp"

namespace kv {

// Nothing on success, the system's text otherwise.
cadre::Fait ouvrir_avec_programme(const std::filesystem::path& p);

}  // namespace kv
