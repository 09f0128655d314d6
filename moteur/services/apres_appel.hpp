// The pieces shared by the post-call requests (analysis, manager's summary, meeting report,
// follow-ups): the system block, the cut transcript, the call context as the analysis reads it, the
// follow-up block and the schemas two requests share.
#pragma once

#include <boost/json.hpp>
#include <string>
#include <string_view>

namespace kv::moteur {
class Moteur;
}

namespace kv::moteur::taches::apres_appel {

namespace json = boost::json;

// The system block of a post-call request: its text with the dimensions and the shared rules.
std::string systeme(Moteur& m, std::string_view modele);
// The transcript of a payload, cut from its start to its last `max` characters.
std::string transcript(Moteur& m, const json::value& p, std::size_t max,
                       std::string_view titre_complet, std::string_view titre_coupe);
json::object schema_relances(Moteur& m);
json::object schema_synthese(Moteur& m);
// The block of a request that asks for follow-ups (analysis and relances).
std::string bloc_relances(Moteur& m, const json::value& rel, const json::value& ctx);
// The payload's context completed from its call and its process.
json::value contexte_analyse(Moteur& m, const json::value& p);

}  // namespace kv::moteur::taches::apres_appel
