// Which space folders and which paths inside the data roots are allowed (no file access here).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// 1 to 80 ASCII letters, digits, "-" or "_", and not "Sauvegardes" (the backups folder).
bool nom_espace_valide(std::string_view nom);

// "", "." or "Espaces/" + a valid space name.
bool dossier_espace_valide(std::string_view dossier);

// The components of a relative path inside a root, or nothing when the path is refused: 1 to 400
// bytes, no backslash, colon or NUL, plain names only (no empty, "." or ".." component), starting
// with one of the top-level entries the spaces use.
std::optional<std::vector<std::string>> composants_chemin(std::string_view chemin);

}  // namespace kv
