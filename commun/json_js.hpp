// JSON text exactly as JavaScript's JSON.stringify writes it (numbers as Number#toString: 40 not
// 40.0, 1e+21, -0 as 0; non-finite numbers as null), and JavaScript number formatting.
#pragma once

#include <boost/json.hpp>
#include <optional>
#include <string>
#include <string_view>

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

// JSON.stringify(v, null, indentation): members on their own lines, "key": value.
std::string json_js_indente(const boost::json::value& v, int indentation = 2);

// Why a text is not JSON, with the byte offset where reading stopped.
struct ErreurJson {
    enum class Genre {
        fin,
        inattendu,
        chaine_non_fermee,
        controle,
        echappement,
        unicode,
        profondeur
    };
    Genre genre = Genre::inattendu;
    std::size_t position = 0;
    char caractere = 0;
    // Worded like JSON.parse's messages ("Unexpected token 'x' in JSON at position 3").
    std::string message() const;
};

// Reads JSON text as JSON.parse does: numbers are doubles (kept as int64 when the double is an
// integer of at most 2^53), the last of duplicate keys wins at the first one's place, invalid UTF-8
// reads as U+FFFD, a lone surrogate escape is kept as WTF-8 (json_js writes it back escaped).
// Nesting deeper than `profondeur_max` is refused. Values are allocated from `sp`.
std::optional<boost::json::value> lire_json(std::string_view texte, ErreurJson& erreur,
                                            std::size_t profondeur_max = 256,
                                            boost::json::storage_ptr sp = {});
// Same; errors leave `ec` set (syntax, incomplete or too_deep) and return null.
boost::json::value lire_json(std::string_view texte, boost::system::error_code& ec,
                             std::size_t profondeur_max = 256, boost::json::storage_ptr sp = {});

}  // namespace kv
