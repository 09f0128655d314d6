// The coded failures of a capture start ("code|message" once they become a command's answer), and
// what a device failure means for the user, read from its code.
#pragma once

#include <string_view>

#include "cadre/resultat.hpp"

namespace kv::audio {

// A failure with the code the page reads before "|".
cadre::Echec code_erreur(std::string_view code, cadre::Echec message);

// A device failure by its code: access refused, device in use, device missing, or "audio" with the
// device's own message.
cadre::Echec erreur_peripherique(const cadre::Echec& e);

cadre::Echec erreur_micro_absent();
cadre::Echec erreur_sortie_absente();
cadre::Echec erreur_sortie_capte(const cadre::Echec& detail);      // "... : " + detail
cadre::Echec erreur_sortie_construite(const cadre::Echec& codee);  // "... . " + its message
cadre::Echec erreur_format(std::string_view nom_format);
cadre::Echec erreur_demarrage(const cadre::Echec& detail);
cadre::Echec erreur_delai();

}  // namespace kv::audio
