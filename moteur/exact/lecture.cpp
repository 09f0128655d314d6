/*
 * Mirrors JavaScript's lenient reads over Boost.JSON values: lookups that fall back to one shared
 * static null instead of failing, truthiness, `||`, and String() and Number() conversions. chaine
 * and en_nombre call each other for arrays, whose number is read from their joined text.
 */
#include "moteur/exact/lecture.hpp"

#include <cmath>
#include <limits>

#include "commun/json_js.hpp"
#include "moteur/exact/nombres.hpp"

namespace kv::exact {

const json::value& rien() {
    // A function-local static, so the reference returned for anything missing stays valid after
    // every call.
    static const json::value v;
    return v;
}

const json::value& membre(const json::value& v, std::string_view cle) {
    if (auto* o = v.if_object())
        if (auto* m = o->if_contains(cle)) return *m;
    return rien();
}

const json::value& membre(const json::object& o, std::string_view cle) {
    if (auto* m = o.if_contains(cle)) return *m;
    return rien();
}

const json::value& element(const json::value& v, std::size_t i) {
    if (auto* a = v.if_array())
        if (i < a->size()) return (*a)[i];
    return rien();
}

const json::array& liste(const json::value& v) {
    // A static empty array, for the same reason: it gives a lasting reference to return when v is
    // not an array.
    static const json::array vide;
    if (auto* a = v.if_array()) return *a;
    return vide;
}

const json::object* objet(const json::value& v) {
    return v.if_object();
}

namespace {
double en_double(const json::value& v) {
    switch (v.kind()) {
        case json::kind::int64:
            return static_cast<double>(v.get_int64());
        case json::kind::uint64:
            return static_cast<double>(v.get_uint64());
        case json::kind::double_:
            return v.get_double();
        default:
            // Non-numeric kinds read as 0, though every caller reaches this switch only with a
            // number.
            return 0;
    }
}
}  // namespace

bool vrai(const json::value& v) {
    switch (v.kind()) {
        case json::kind::null:
            return false;
        case json::kind::bool_:
            return v.get_bool();
        case json::kind::int64:
        case json::kind::uint64:
        case json::kind::double_: {
            double d = en_double(v);
            // NaN compares unequal to 0, so it is tested separately; -0 equals 0 and is falsy.
            return d != 0 && !std::isnan(d);
        }
        case json::kind::string:
            return !v.get_string().empty();
        default:
            // Arrays and objects, even empty ones, are truthy as in JavaScript.
            return true;
    }
}

const json::value& ou(const json::value& a, const json::value& b) {
    return vrai(a) ? a : b;
}

bool est_nombre(const json::value& v) {
    return v.is_number();
}

double en_nombre(const json::value& v) {
    switch (v.kind()) {
        case json::kind::null:
            return 0;
        case json::kind::bool_:
            return v.get_bool() ? 1 : 0;
        case json::kind::string:
            return exact::nombre(std::string_view(v.get_string()));
        case json::kind::array:
            // Example: [5] becomes "5" then 5, [] becomes "" then 0, and [1,2] becomes "1,2" then
            // NaN.
            return exact::nombre(chaine(v));
        case json::kind::object:
            return std::numeric_limits<double>::quiet_NaN();
        default:
            return en_double(v);
    }
}

std::string chaine(const json::value& v) {
    switch (v.kind()) {
        case json::kind::null:
            return "null";
        case json::kind::bool_:
            return v.get_bool() ? "true" : "false";
        case json::kind::string:
            return std::string(v.get_string());
        case json::kind::array: {
            std::string s;
            bool premier = true;
            for (auto& e : v.get_array()) {
                if (!premier) s += ',';
                premier = false;
                // Null elements contribute nothing, so [1,null,2] gives "1,,2".
                if (!e.is_null()) s += chaine(e);
            }
            return s;
        }
        case json::kind::object:
            return "[object Object]";
        default:
            // Integers and doubles alike become a double first, so a large uint64 is printed after
            // rounding to double.
            return nombre_js(en_double(v));
    }
}

std::string_view texte(const json::value& v) {
    if (auto* s = v.if_string()) return *s;
    // An empty view for non-strings; the returned view points into v, so v must outlive it.
    return {};
}

std::string texte_ou_vide(const json::value& v) {
    return v.is_null() ? std::string() : chaine(v);
}

std::string texte_si_vrai(const json::value& v) {
    return vrai(v) ? chaine(v) : std::string();
}

}  // namespace kv::exact
