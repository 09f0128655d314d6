/*
 * Checks names and paths without touching any file. nom_espace_valide accepts a bare space name,
 * and dossier_espace_valide accepts the root itself or one folder under "Espaces/" whose name
 * passes that check. composants_chemin splits a relative path and accepts it only when every
 * component is plain and the first is one of five fixed top-level entries.
 */
#include "espaces/regles.hpp"

namespace kv {

bool nom_espace_valide(std::string_view nom) {
    if (nom.empty() || nom.size() > 80 || nom == "Sauvegardes") return false;
    for (char c : nom)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '_'))
            return false;
    return true;
}

bool dossier_espace_valide(std::string_view dossier) {
    if (dossier.empty() || dossier == ".") return true;
    constexpr std::string_view prefixe = "Espaces/";
    // Only one level is allowed: "Espaces/a/b" fails because "/" is not a name character.
    return dossier.starts_with(prefixe) && nom_espace_valide(dossier.substr(prefixe.size()));
}

std::optional<std::vector<std::string>> composants_chemin(std::string_view chemin) {
    if (chemin.empty() || chemin.size() > 400) return std::nullopt;
    // The explicit length of 3 keeps the NUL in the set; a view built from the literal alone would
    // stop at it.
    if (chemin.find_first_of(std::string_view("\\:\0", 3)) != std::string_view::npos)
        return std::nullopt;
    std::vector<std::string> parts;
    std::string_view reste = chemin;
    while (true) {
        auto barre = reste.find('/');
        std::string_view c = reste.substr(0, barre);
        // A leading, trailing or doubled slash yields an empty component, so "Espaces/" and
        // "/etat.json" are both refused.
        if (c.empty() || c == "." || c == "..") return std::nullopt;
        parts.emplace_back(c);
        if (barre == std::string_view::npos) break;
        reste.remove_prefix(barre + 1);
    }
    const std::string& premier = parts.front();
    if (premier != "etat.json" && premier != "synchro.json" && premier != "compte.json" &&
        premier != "Enregistrements" && premier != "Espaces")
        return std::nullopt;
    return parts;
}

}  // namespace kv
