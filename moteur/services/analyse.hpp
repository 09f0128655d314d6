// The post-call analysis: the model's answer turned into the stored analysis (normalised, caps,
// process share), its effects on the contact, the payloads of the analysis and of the meeting
// report, the manager's summary, the express score and the demonstration analysis.
#pragma once

#include <boost/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::moteur {
class Moteur;
}

namespace kv::moteur::analyse {

namespace json = boost::json;

constexpr int kMaxQuestionsEtape = 8;

// What the normaliser needs besides the raw answer.
struct Cadre {
    json::value process;  // the process narrowed to the call type (null without one)
    std::string type;
    json::value relances;  // what the follow-up rules know of the call
    json::value appel;     // detections, transcript, aides, id, contactId, qualification
};
Cadre cadre(Moteur& m, const json::value& process, std::string_view type,
            const json::value& relances, const json::value& appel);

json::object normaliser(Moteur& m, const json::value& brut, const Cadre& c);
json::object plafonds(Moteur& m, const json::value& analyse, const json::value& metriques);
json::object part_framework(Moteur& m, const json::value& analyse, const Cadre& c);
json::object finaliser(Moteur& m, const json::value& brut, const json::value& metriques,
                       const Cadre& c);

json::object methode(Moteur& m, const json::value& brut, const json::value& process);
std::optional<double> score_methode(const json::value& etapes);
json::array questions_qui_marchent(const json::value& l, const json::value& process);
json::object issue(const json::value& brut);
json::value synthese_manager(const json::value& brut);
json::object compte_rendu(Moteur& m, const json::value& brut);
bool echeance_datee(std::string_view echeance);
json::value score_qualification(const json::value& grille,
                                const std::vector<std::string>& manquants,
                                const std::vector<std::string>& appris);
json::object score_avec_framework(const json::value& options);
double score_express(const json::value& metriques, const json::value& detections,
                     const json::value& aides, const json::value& moments);

// The stored analysis applied to the mirror: `contact` and `interactions`, or null.
json::value effets(Moteur& m, std::string_view appel_id, const json::value& analyse,
                   const json::value& options);
json::value fusionner_qualification(Moteur& m, const json::value& existant,
                                    const json::value& appris, const json::value& options);
json::value fusionner_profil_acheteur(Moteur& m, const json::value& actuel,
                                      const json::value& detecte, const json::value& options);

json::object payload(Moteur& m, std::string_view appel_id, const json::value& process);
json::object payload_compte_rendu(Moteur& m, std::string_view appel_id);
json::object demo(Moteur& m, const json::value& appel);

}  // namespace kv::moteur::analyse
