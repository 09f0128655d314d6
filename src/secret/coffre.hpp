// The credential vault: a short family of keys, long values split into pieces with the marker
// written last and erased first. Messages are final (bilingual) texts.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "cadre/commandes.hpp"
#include "cadre/resultat.hpp"
#include "secret/trousseau.hpp"

namespace kv::coffre {

inline constexpr std::size_t kTailleMorceau = 1000;
// Sessions and verifiers are a few kilobytes; the vault is not general storage.
inline constexpr std::size_t kMorceauxMax = 64;

// "session", "session." + an account id, "pkce", "pkce.google".
bool cle_permise(std::string_view cle);

// N when `valeur` is the marker "morceaux:" + N (an optional "+" before the digits).
std::optional<std::size_t> marqueur(std::string_view valeur);

cadre::Resultat<std::optional<std::string>> lire(Trousseau& t, std::string_view cle);
cadre::Fait ecrire(Trousseau& t, std::string_view cle, std::string_view valeur);
cadre::Fait effacer(Trousseau& t, std::string_view cle);

}  // namespace kv::coffre

namespace kv {
void enregistrer_secret(cadre::Registre& r);
}
