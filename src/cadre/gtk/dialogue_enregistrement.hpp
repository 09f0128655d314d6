// The system's save dialog: a native file chooser (portal-aware), modal to a window.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "cadre/fenetres.hpp"

namespace cadre {

struct DemandeEnregistrement {
    std::string titre;
    std::string nom_filtre;  // the filter's label
    std::string motif;       // "*.txt"
    std::optional<std::filesystem::path> dossier;
    std::string nom_propose;
    std::string fenetre;        // parent window
    std::string fenetre_repli;  // parent when `fenetre` does not exist
};

struct ChoixEnregistrement {
    bool sans_parent = false;                     // neither window exists: nothing was asked
    std::optional<std::filesystem::path> chemin;  // nothing when the user cancels
};

// Any thread except the main one: runs the dialog on the main thread and waits for the answer.
// The dialog asks the user before accepting an existing file.
ChoixEnregistrement choisir_enregistrement(Fenetres& fenetres, const DemandeEnregistrement& d);

}  // namespace cadre
