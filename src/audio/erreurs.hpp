// Coded start errors ("code|message") and the classification of a raw device error text.
#pragma once

#include <string>
#include <string_view>

namespace kv::audio {

// "code|message" in the interface language of the moment.
std::string code_erreur(std::string_view code, std::string_view message);

// Classifies a device error text: access refused, device in use, device missing, or "audio" with
// the text as received.
std::string classer_erreur(std::string_view texte);

// The part after the first "|" (all of it when there is none).
std::string_view apres_code(std::string_view texte);

std::string erreur_micro_absent();
std::string erreur_sortie_absente();
std::string erreur_sortie_capte(std::string_view detail);        // "... : " + detail
std::string erreur_sortie_construite(std::string_view classee);  // "... . " + message part
std::string erreur_format(std::string_view nom_format);
std::string erreur_demarrage(std::string_view detail);
std::string erreur_delai();

}  // namespace kv::audio
