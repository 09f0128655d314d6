// File operations that never leave a half-written file in place. Failures are errno values
// (0 = success); echec_errno() gives the system's reason.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "cadre/resultat.hpp"

namespace kv::disque {

// The system's reason as a failure, in each language.
inline cadre::Echec echec_errno(int e) {
    return cadre::raison_systeme(e);
}

// Creates a folder and every missing parent.
int creer_dossiers(const std::filesystem::path& p);

// Writes `contenu` to `transitoire`, flushes it to the device, renames it over `cible`, then
// flushes the folder, so a crash or power loss leaves the old or the new content, never a mix.
// The replaced version's blocks are freed in the background (see attendre_menage).
int remplacer(const std::filesystem::path& cible, const std::filesystem::path& transitoire,
              std::string_view contenu, unsigned mode = 0600);

// Same, through a fresh hidden transient file beside `cible` (".<name>.<random>.tmp"), so
// concurrent writers of one document never remove each other's write in progress.
int remplacer(const std::filesystem::path& cible, std::string_view contenu, unsigned mode = 0600);

// Returns once the replaced versions queued by remplacer() are gone from the disk.
void attendre_menage();

// Same, through a fresh hidden transient file beside `cible`. With `ecraser` false an existing
// `cible` is left alone and the result is EEXIST.
int deposer(const std::filesystem::path& cible, std::string_view contenu, bool ecraser,
            unsigned mode = 0666);

// Writes once, then gives the content the first name of `nom(1)`, `nom(2)`, ... that nobody holds
// at that instant (never replacing a file, even one created meanwhile by another program).
int deposer_premier_libre(const std::filesystem::path& dossier,
                          const std::function<std::string(int)>& nom, std::string_view contenu,
                          std::filesystem::path& choisi, int essais = 10000);

// Renames without ever replacing: EEXIST when `vers` exists.
int renommer_sans_remplacer(const std::filesystem::path& de, const std::filesystem::path& vers);

// The whole file as UTF-8 text; nothing when it does not exist.
cadre::Resultat<std::optional<std::string>> lire_texte(const std::filesystem::path& p);

// Without following a final link: exists at all / is a directory that is not a link.
bool existe(const std::filesystem::path& p);

}  // namespace kv::disque
