// Where the user's data lives. Resolved on every call (never cached), so the environment of the
// moment decides, tests included.
#pragma once

#include <filesystem>
#include <string_view>

#include "cadre/resultat.hpp"

namespace kv {

inline constexpr std::string_view kIdentifiant = "io.kestrava.windows";

// Documents and the space registry (roaming data).
cadre::Resultat<std::filesystem::path> racine_donnees();
// Recordings and deferred audio (local data).
cadre::Resultat<std::filesystem::path> racine_locale();
// The user's Downloads folder.
cadre::Resultat<std::filesystem::path> dossier_telechargements();
// A private folder of this user only (created on demand with mode 0700), for transient copies.
cadre::Resultat<std::filesystem::path> dossier_temporaire();

// "donnees" or "local" to its root; anything else is not a root.
std::optional<cadre::Resultat<std::filesystem::path>> racine_nommee(std::string_view nom);

}  // namespace kv
