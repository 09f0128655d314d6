// Files put in front of the user outside the data folder: spreadsheets dropped into Downloads, and
// texts saved where the user chooses through the save dialog. Messages are final (bilingual) texts.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cadre/commandes.hpp"
#include "cadre/resultat.hpp"

namespace kv {

// Writes into Downloads under the cleaned name, or the first free numbered name; never replaces.
cadre::Resultat<std::filesystem::path> enregistrer_telechargement(std::string_view nom,
                                                                  std::string_view octets);

// The system's save dialog. It asks the user before accepting an existing file.
class DialogueEnregistrement {
  public:
    virtual ~DialogueEnregistrement() = default;
    // The chosen path, nothing when the user cancels, or the reason the dialog could not open.
    virtual cadre::Resultat<std::optional<std::filesystem::path>> choisir(
        const std::string& titre, const std::string& filtre,
        const std::optional<std::filesystem::path>& dossier, const std::string& nom_propose) = 0;
};

// Asks for a path and writes the text there; nothing when the user cancels.
cadre::Resultat<std::optional<std::filesystem::path>> enregistrer_sous(
    DialogueEnregistrement& dialogue, std::string_view nom, std::string_view contenu,
    const std::string& titre, const std::string& filtre);

// The GTK dialog, run on the main thread, modal to the window `fenetre`.
std::unique_ptr<DialogueEnregistrement> dialogue_gtk(cadre::Fenetres& fenetres,
                                                     std::string fenetre);

void enregistrer_telechargements(cadre::Registre& r);

}  // namespace kv
