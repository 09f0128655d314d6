// The active space: one relative folder for the whole process, joined onto both data roots.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kv {

// A copy of the active space folder ("" at start: the roots themselves).
std::string espace_actif();
void definir_espace_actif(std::string dossier);

// Joins a space folder onto a root, component by component ("" and "." add nothing).
std::filesystem::path joindre_espace(const std::filesystem::path& racine, std::string_view dossier);

}  // namespace kv
