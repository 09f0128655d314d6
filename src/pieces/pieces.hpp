// Attachments: a local copy in the private temporary folder, opened with the desktop's program.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "cadre/commandes.hpp"
#include "cadre/resultat.hpp"

namespace kv {

struct DemandePiece {
    std::optional<std::string> id, nom, type;  // raw header values
    std::string_view corps;
};

using Ouvreur = std::function<cadre::Fait(const std::filesystem::path&)>;

// True when opened; false when the body is empty and there is no local copy.
cadre::Resultat<bool> ouvrir_piece(const DemandePiece& d, const Ouvreur& ouvrir);

void enregistrer_pieces(cadre::Registre& r);

}  // namespace kv
