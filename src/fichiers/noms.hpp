// Name rules of the data folder, of Downloads and of the save dialog (no file access here).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace kv {

// The only document names the file store accepts: 5 to 64 bytes of a-z, 0-9, "-" and ".",
// ending with ".json", without "..".
bool nom_document_valide(std::string_view nom);

// Name of a document set aside: stem-illisible-SECONDS.json, then stem-illisible-SECONDS-2.json,
// ... when several are set aside within the same second.
std::string nom_mis_de_cote(std::string_view nom, std::uint64_t secondes, int rang);

// Control characters and \ / : * ? " < > | become spaces, then white space is trimmed.
std::string nettoyer_nom_fichier(std::string_view nom);

// Downloads accept spreadsheets only: a cleaned name ending with .csv or .xlsx (any case) that is
// longer than its ending.
bool type_telechargement_permis(std::string_view nom_nettoye);

// "rapport.csv", then "rapport 2.csv", "rapport 3.csv", ...
std::string nom_numerote(std::string_view nom, int rang);

// Save dialog: the file to write for the path the user chose. A chosen name without extension
// gets ".txt"; that file was not the one the user confirmed, so it must not replace anything.
struct CibleEnregistrement {
    std::filesystem::path chemin;
    bool confirmee;  // the dialog confirmed this very path (and its replacement if it exists)
};
CibleEnregistrement cible_enregistrement(const std::filesystem::path& choisi);

}  // namespace kv
