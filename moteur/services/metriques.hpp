// Call metrics and the cost model: what a call consumed turned into dollars, euros and usage units.
#pragma once

#include <boost/json.hpp>
#include <string_view>

namespace kv::moteur {
class Moteur;
}

namespace kv::moteur::metriques {

namespace json = boost::json;

// The number of questions in a text (sentences with "?" or opening like a question).
int compter_questions(std::string_view texte);
// The metrics of a transcript; a positive given duration (seconds) wins over the measured one.
json::object calculer(const json::value& transcript, const json::value& duree);

}  // namespace kv::moteur::metriques
