// Live assistance: the payload of a live request, the phases of a call, the per-type instruction of
// each button, the user message and schema of the live tasks and of the silent follow-up, and the
// normalisation of the follow-up answer.
#pragma once

#include <boost/json.hpp>
#include <string>
#include <string_view>

#include "moteur/services/requete.hpp"

namespace kv::moteur::live {

namespace json = boost::json;

json::object payload(Moteur& m, const json::value& entree);

void construire_live(Moteur& m, std::string_view tache, const json::value& payload,
                     requete::Requete& r);
void construire_suivi(Moteur& m, const json::value& payload, requete::Requete& r);

json::object normaliser_suivi(Moteur& m, const json::value& brut, const json::value& options);
json::array normaliser_questions_posees(const json::value& numeros, const json::value& liste);
// The key questions to spot, cleaned against the steps of a process (at most 24).
json::array questions_a_reperer(const json::value& liste, const json::value& process);
constexpr int kMaxQuestionsAReperer = 24;

std::string phase_deduite(Moteur& m, const json::value& etape);
std::string phase_etape(Moteur& m, const json::value& etape, std::string_view type);
std::string phase_en_cours(Moteur& m, const json::value& process, std::string_view type,
                           const json::value& cochees);
std::string consigne_live(Moteur& m, std::string_view tache, std::string_view type);
json::value type_consigne(Moteur& m, std::string_view tache, const json::value& payload);

}  // namespace kv::moteur::live
