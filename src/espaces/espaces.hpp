// Spaces: the active space and the file operations the web application uses inside the two data
// roots to create, arrange, back up and remove spaces. Messages are final (bilingual) texts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cadre/commandes.hpp"
#include "cadre/resultat.hpp"

namespace kv {

// Creates the space under both roots, then makes it the active space.
cadre::Fait activer_espace(std::string_view dossier);

cadre::Reponse espaces_fs(std::string_view op, std::string_view racine, std::string_view chemin,
                          const std::optional<std::string>& vers,
                          const std::optional<std::string>& contenu);

void enregistrer_espaces(cadre::Registre& r);

}  // namespace kv
