// Local detectors run on every transcript sentence without calling the model: objections by
// category, qualification facts (budget, decision maker, deadline), and dates said in words.
#pragma once

#include <boost/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace kv::moteur {
class Moteur;
}

namespace kv::moteur::detecteur {

namespace json = boost::json;

// The text normalised one character at a time (typographic apostrophes plain, no-break spaces
// plain, œ and æ spelled out, accents removed, lower case), with for each normalised code unit the
// UTF-16 position of the source character it comes from (and the source length at the end).
struct TexteNormalise {
    std::u16string texte;
    std::vector<std::size_t> source;
};
TexteNormalise normaliser(std::u16string_view source);

json::value objection(Moteur& m, std::string_view texte);
json::array qualification(Moteur& m, std::string_view texte, const json::value& options);
// "AAAA-MM-JJ", or "" when no rule applies or the base is invalid.
std::string echeance(Moteur& m, std::string_view texte, std::string_view base);

}  // namespace kv::moteur::detecteur
