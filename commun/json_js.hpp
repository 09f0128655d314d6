// JSON text exactly as JavaScript's JSON.stringify writes it (numbers as Number#toString: 40 not
// 40.0, 1e+21, -0 as 0; non-finite numbers as null), and JavaScript number formatting.
#pragma once

#include <boost/json.hpp>
#include <string>

namespace kv {

// Number#toString for a double (NaN and infinities included, as JavaScript writes them).
std::string nombre_js(double d);
void ajouter_nombre_js(std::string& sortie, double d);

// JSON.stringify of a value, without indentation. Object members keep their order.
std::string json_js(const boost::json::value& v);
void ajouter_json_js(std::string& sortie, const boost::json::value& v);
// A JSON string literal as JSON.stringify writes it (lone surrogates are not representable in
// UTF-8 input, so only the escapes differ from Boost's).
void ajouter_chaine_json(std::string& sortie, std::string_view s);

// Parses JSON text with bounded nesting (TODO: exact number reading, see lire_json tests). Errors leave `ec` set.
boost::json::value lire_json(std::string_view texte, boost::system::error_code& ec,
                             std::size_t profondeur_max = 256);

}  // namespace kv
