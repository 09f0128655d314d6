// The deterministic facts of a call read from its transcript: talk shares, questions asked,
// monologues, exchanges. The analysis quotes them to the model and caps scores with them.
#pragma once

#include <boost/json.hpp>
#include <string_view>

namespace kv::moteur::analyse {

namespace json = boost::json;

// The call metrics: dureeSec, partVous, partProspect, questionsVous, plusLongMonologueSec,
// motsParMinute, interruptions, nbEchanges.
json::object metriques(const json::value& transcript, double duree_sec);
// Questions in a text: a sentence with "?" or one that opens like a question (whole words).
int compter_questions(std::string_view texte);

}  // namespace kv::moteur::analyse
