#include "json_js.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kv {

void ajouter_nombre_js(std::string& s, double d) {
    if (std::isnan(d)) {
        s += "NaN";
        return;
    }
    if (std::isinf(d)) {
        s += d < 0 ? "-Infinity" : "Infinity";
        return;
    }
    // This test also catches -0, which is written "0" as JavaScript writes it.
    if (d == 0) {
        s += '0';
        return;
    }
    // Shortest round-trip digits and exponent, then JavaScript's layout rules.
    char buf[64];
    // With no precision given, to_chars gives the shortest digits that read back to the same
    // double. 1234.5 becomes "1.2345e+03".
    auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
    bool negatif = false;
    if (sci.front() == '-') {
        negatif = true;
        sci.remove_prefix(1);
    }
    auto e = sci.find('e');
    std::string chiffres;
    // The digits are kept without the point: "1.2345e+03" gives chiffres "12345" and exponent 3.
    // So k = 5, and n = 4 is the number of digits before the decimal point.
    for (char c : sci.substr(0, e))
        if (c != '.') chiffres += c;
    int exposant = std::atoi(std::string(sci.substr(e + 1)).c_str());
    const int k = static_cast<int>(chiffres.size());
    const int n = exposant + 1;  // position of the decimal point
    if (negatif) s += '-';
    // All digits fall before the point, so zeros are padded on the right. 1e20 gives "1" plus 20
    // zeros. 1e21 has n = 22, which falls through to the exponential form "1e+21".
    if (k <= n && n <= 21) {
        s += chiffres;
        s.append(static_cast<std::size_t>(n - k), '0');
    } else if (0 < n && n <= 21) {
        s += chiffres.substr(0, static_cast<std::size_t>(n));
        s += '.';
        s += chiffres.substr(static_cast<std::size_t>(n));
    } else if (-6 < n && n <= 0) {
        s += "0.";
        s.append(static_cast<std::size_t>(-n), '0');
        s += chiffres;
    } else {
        s += chiffres[0];
        if (k > 1) {
            s += '.';
            s += chiffres.substr(1);
        }
        s += 'e';
        // The exponent sign is always written, so large values read "1e+21" as in JavaScript.
        s += (n - 1) >= 0 ? '+' : '-';
        s += std::to_string(std::abs(n - 1));
    }
}

std::string nombre_js(double d) {
    std::string s;
    ajouter_nombre_js(s, d);
    return s;
}

void ajouter_chaine_json(std::string& s, std::string_view t) {
    static const char* hex = "0123456789abcdef";
    s += '"';
    for (std::size_t i = 0; i < t.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(t[i]);
        // A lone surrogate kept as WTF-8 (ED A0..BF xx) is written escaped, like JSON.stringify.
        if (c == 0xED && i + 2 < t.size() &&
            (static_cast<unsigned char>(t[i + 1]) & 0xE0) == 0xA0) {
            unsigned u = 0xD000 | ((static_cast<unsigned char>(t[i + 1]) & 0x3F) << 6) |
                         (static_cast<unsigned char>(t[i + 2]) & 0x3F);
            s += "\\u";
            // The four hex digits are written high nibble first.
            for (int k = 12; k >= 0; k -= 4) s += hex[(u >> k) & 15];
            i += 2;
            continue;
        }
        switch (c) {
            case '"':
                s += "\\\"";
                break;
            case '\\':
                s += "\\\\";
                break;
            case '\b':
                s += "\\b";
                break;
            case '\f':
                s += "\\f";
                break;
            case '\n':
                s += "\\n";
                break;
            case '\r':
                s += "\\r";
                break;
            case '\t':
                s += "\\t";
                break;
            default:
                if (c < 0x20) {
                    s += "\\u00";
                    s += hex[c >> 4];
                    s += hex[c & 15];
                } else {
                    s += static_cast<char>(c);
                }
        }
    }
    s += '"';
}

void ajouter_json_js(std::string& s, const boost::json::value& v) {
    switch (v.kind()) {
        case boost::json::kind::null:
            s += "null";
            break;
        case boost::json::kind::bool_:
            s += v.get_bool() ? "true" : "false";
            break;
        case boost::json::kind::int64:
            s += std::to_string(v.get_int64());
            break;
        case boost::json::kind::uint64:
            s += std::to_string(v.get_uint64());
            break;
        case boost::json::kind::double_: {
            double d = v.get_double();
            // In a value, NaN and the infinities are written null, whereas nombre_js spells them
            // out.
            if (std::isfinite(d))
                ajouter_nombre_js(s, d);
            else
                s += "null";
            break;
        }
        case boost::json::kind::string:
            ajouter_chaine_json(s, v.get_string());
            break;
        case boost::json::kind::array: {
            s += '[';
            bool premier = true;
            for (auto& e : v.get_array()) {
                if (!premier) s += ',';
                premier = false;
                ajouter_json_js(s, e);
            }
            s += ']';
            break;
        }
        case boost::json::kind::object: {
            s += '{';
            bool premier = true;
            for (auto& m : v.get_object()) {
                if (!premier) s += ',';
                premier = false;
                ajouter_chaine_json(s, m.key());
                s += ':';
                ajouter_json_js(s, m.value());
            }
            s += '}';
            break;
        }
    }
}

namespace {
// A non-empty array or object puts each element on its own line, with `pas` more spaces than its
// parent's margin. The closing bracket goes back to the parent's margin. Empty containers and
// scalars go to ajouter_json_js, so [] and {} stay inline. With pas 2, {"a":[1]} becomes {, then
// "a": [, then     1, then   ], then }, each on its own line.
void indenter(std::string& s, const boost::json::value& v, const std::string& marge, int pas) {
    if (v.is_array() && !v.get_array().empty()) {
        std::string dedans = marge + std::string(static_cast<std::size_t>(pas), ' ');
        s += "[\n";
        bool premier = true;
        for (auto& e : v.get_array()) {
            if (!premier) s += ",\n";
            premier = false;
            s += dedans;
            indenter(s, e, dedans, pas);
        }
        s += '\n';
        s += marge;
        s += ']';
    } else if (v.is_object() && !v.get_object().empty()) {
        std::string dedans = marge + std::string(static_cast<std::size_t>(pas), ' ');
        s += "{\n";
        bool premier = true;
        for (auto& m : v.get_object()) {
            if (!premier) s += ",\n";
            premier = false;
            s += dedans;
            ajouter_chaine_json(s, m.key());
            // In the indented form the key is followed by ": " with a space, not the bare colon of
            // the compact form.
            s += ": ";
            indenter(s, m.value(), dedans, pas);
        }
        s += '\n';
        s += marge;
        s += '}';
    } else {
        ajouter_json_js(s, v);
    }
}
}  // namespace

std::string json_js_indente(const boost::json::value& v, int indentation) {
    std::string s;
    indenter(s, v, "", indentation);
    return s;
}

std::string json_js(const boost::json::value& v) {
    std::string s;
    ajouter_json_js(s, v);
    return s;
}

}  // namespace kv
