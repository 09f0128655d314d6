// JavaScript's tolerant reads over JSON values: a missing member is undefined (read here as null),
// `a || b` defaults, truthiness, String() and Number() of any value.
#pragma once

#include <boost/json.hpp>
#include <string>
#include <string_view>

namespace kv::exact {

namespace json = boost::json;

// The null value returned for anything missing.
const json::value& rien();

// v?.[cle]: the member, or null when v is not an object or has no such member.
const json::value& membre(const json::value& v, std::string_view cle);
// v?.[i]: the element, or null when v is not an array or i is out of range.
const json::value& element(const json::value& v, std::size_t i);
// Array.isArray(v) ? v : []
const json::array& liste(const json::value& v);
// A plain object (not null, not an array), or nullptr.
const json::object* objet(const json::value& v);

// Boolean(v): false for null, false, 0, -0, NaN and "".
bool vrai(const json::value& v);
// a || b
const json::value& ou(const json::value& a, const json::value& b);
// Number(v): null 0, booleans 0/1, strings by Number(), arrays through their String(), objects NaN.
double en_nombre(const json::value& v);
// The value as a double when it is a JSON number, else nullopt (typeof v === "number").
bool est_nombre(const json::value& v);
// String(v): "null", "true", numbers as JavaScript writes them, arrays joined with ",", objects
// "[object Object]".
std::string chaine(const json::value& v);
// typeof v === "string" ? v : ""
std::string_view texte(const json::value& v);
// String(v ?? ""): null gives "", anything else its String().
std::string texte_ou_vide(const json::value& v);
// String(v || ""): any falsy value gives "".
std::string texte_si_vrai(const json::value& v);

}  // namespace kv::exact
