/*
 * Pure name rules with no file access: checking store document names, building set-aside and
 * numbered names, cleaning names for Downloads, and choosing the save-dialog target.
 * nettoyer_nom_fichier works on decoded code points, so invalid bytes become U+FFFD before the
 * replacement and the trimming.
 */
#include "fichiers/noms.hpp"

#include "fichiers/utf8.hpp"

namespace kv {

bool nom_document_valide(std::string_view nom) {
    // The lower bound of 5 is exactly the length of ".json", so that name with an empty stem
    // passes this test and the character loop.
    if (nom.size() < 5 || nom.size() > 64 || !nom.ends_with(".json")) return false;
    if (nom.find("..") != std::string_view::npos) return false;
    for (char c : nom)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'))
            return false;
    return true;
}

std::string nom_mis_de_cote(std::string_view nom, std::uint64_t secondes, int rang) {
    // Example: "notes.json", secondes 42, rang 2 gives "notes-illisible-42-2.json"; a rang of 1 or
    // less adds no number.
    std::string_view tige = nom.ends_with(".json") ? nom.substr(0, nom.size() - 5) : nom;
    std::string r(tige);
    r += "-illisible-" + std::to_string(secondes);
    if (rang > 1) r += "-" + std::to_string(rang);
    return r + ".json";
}

std::string nettoyer_nom_fichier(std::string_view nom) {
    std::u32string p = utf8::points(nom);
    for (char32_t& c : p) {
        if (c < 32 || (c >= 127 && c <= 159) ||
            std::u32string_view(U"\\/:*?\"<>|").find(c) != std::u32string_view::npos)
            c = U' ';
    }
    return utf8::depuis_points(utf8::rogner(p));
}

bool type_telechargement_permis(std::string_view nom) {
    std::string bas(nom);
    for (char& c : bas)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (std::string_view fin : {".csv", ".xlsx"})
        if (bas.size() > fin.size() && bas.ends_with(fin)) return true;
    return false;
}

std::string nom_numerote(std::string_view nom, int rang) {
    if (rang <= 1) return std::string(nom);
    // rfind takes the last dot, so "a.b.csv" with rang 3 gives "a.b 3.csv"; a name with no dot
    // gets the number at its end.
    auto point = nom.rfind('.');
    std::string_view tige = point == std::string_view::npos ? nom : nom.substr(0, point);
    std::string_view ext = point == std::string_view::npos ? "" : nom.substr(point);
    return std::string(tige) + " " + std::to_string(rang) + std::string(ext);
}

CibleEnregistrement cible_enregistrement(const std::filesystem::path& choisi) {
    // An extension the user typed is kept as it is, even one other than .txt.
    if (choisi.has_extension()) return {choisi, true};
    auto p = choisi;
    p += ".txt";
    return {p, false};
}

}  // namespace kv
