// The form of address in French ("tu" or "vous"): detected from the transcript, remembered on the
// contact, forced by the salesperson, and written into the prompts.
#pragma once

#include <boost/json.hpp>
#include <string>
#include <string_view>

namespace kv::moteur {
class Moteur;
}

namespace kv::moteur::registre {

namespace json = boost::json;

constexpr double kSeuil = 0.6;
constexpr double kSeuilRetourVous = 0.75;

json::object detecter(Moteur& m, const json::value& transcript, std::string_view langue);
bool sure(const json::value& detection);
json::object effectif(const json::value& options);
json::object libelle(Moteur& m, const json::value& effectif);
json::value fusionner(const json::value& memoire, const json::value& detection,
                      const json::value& options);
json::value choisir(const json::value& memoire, std::string_view choix);
json::value apres_appel(Moteur& m, std::string_view appel_id);
json::object infos(Moteur& m);

// "REGISTRE AVEC LE PROSPECT : ..." for a request, empty when the effective register has no value.
// `cible`: what is said or written to the prospect; `avec_transcript`: the request carries the
// transcript (the default "vous" then allows switching when the transcript shows "tu").
std::string consigne(Moteur& m, const json::value& effectif, std::string_view cible,
                     bool avec_transcript, std::string_view langue_appel);

// The effective register of a request: the payload's `registre` when valid, else a detection over
// the payload's transcript; the memory of the context's contact; the context's default.
json::object pour_requete(Moteur& m, const json::value& payload, const json::value& contexte);

}  // namespace kv::moteur::registre
