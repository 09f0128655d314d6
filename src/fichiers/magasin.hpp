// The file store of the data folder: JSON documents of the active space, read whole, replaced
// safely, set aside when unreadable. Messages are final (bilingual) texts.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "cadre/commandes.hpp"
#include "cadre/resultat.hpp"

namespace kv::magasin {

// Checks the name, creates the active space's folder under the data root, joins the name.
cadre::Resultat<std::filesystem::path> chemin_document(std::string_view nom);

// The text, or nothing when the document does not exist.
cadre::Resultat<std::optional<std::string>> lire(std::string_view nom);
cadre::Fait ecrire(std::string_view nom, std::string_view contenu);
// `secondes`: the clock at the time of the call (seconds since 1970).
cadre::Fait mettre_de_cote(std::string_view nom, std::uint64_t secondes);
std::uint64_t secondes_maintenant();
cadre::Fait ouvrir_dossier();

}  // namespace kv::magasin

namespace kv {
void enregistrer_fichiers(cadre::Registre& r);
}
