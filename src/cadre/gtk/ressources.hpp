// The application's assets, compiled into the executable as a GResource bundle.
#pragma once

#include <optional>
#include <string>

#include "cadre/gtk/coquille.hpp"

namespace cadre {

// Looks `chemin` up under `prefixe` in the registered resources.
std::optional<Ressource> ressource_compilee(const std::string& prefixe, const std::string& chemin);
std::string type_mime(const std::string& chemin);

}  // namespace cadre
