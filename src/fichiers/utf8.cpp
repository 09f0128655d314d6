#include "fichiers/utf8.hpp"

namespace kv::utf8 {

namespace {
// Length of the valid sequence starting at s[i], or 0 with `invalide` = bytes of the maximal
// invalid subpart.
std::size_t sequence(std::string_view s, std::size_t i, std::size_t& invalide) {
    const auto o = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = o(i);
    invalide = 1;
    if (c < 0x80) return 1;
    std::size_t n;
    unsigned char bas = 0x80, haut = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0) bas = 0xA0;
        if (c == 0xED) haut = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0) bas = 0x90;
        if (c == 0xF4) haut = 0x8F;
    } else {
        return 0;
    }
    for (std::size_t k = 1; k < n; ++k) {
        if (i + k >= s.size()) {
            invalide = k;
            return 0;
        }
        const unsigned char b = o(i + k);
        const unsigned char min = k == 1 ? bas : 0x80, max = k == 1 ? haut : 0xBF;
        if (b < min || b > max) {
            invalide = k;
            return 0;
        }
    }
    return n;
}

char32_t decoder(std::string_view s, std::size_t i, std::size_t n) {
    const auto o = [&](std::size_t k) {
        return static_cast<char32_t>(static_cast<unsigned char>(s[k]));
    };
    switch (n) {
        case 1:
            return o(i);
        case 2:
            return ((o(i) & 0x1F) << 6) | (o(i + 1) & 0x3F);
        case 3:
            return ((o(i) & 0x0F) << 12) | ((o(i + 1) & 0x3F) << 6) | (o(i + 2) & 0x3F);
        default:
            return ((o(i) & 0x07) << 18) | ((o(i + 1) & 0x3F) << 12) | ((o(i + 2) & 0x3F) << 6) |
                   (o(i + 3) & 0x3F);
    }
}

bool suite(unsigned char c) {
    return (c & 0xC0) == 0x80;
}
}  // namespace

bool valide(std::string_view s) {
    std::size_t invalide;
    for (std::size_t i = 0; i < s.size();) {
        auto n = sequence(s, i, invalide);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string reparer(std::string_view s) {
    return depuis_points(points(s));
}

std::u32string points(std::string_view s) {
    std::u32string r;
    r.reserve(s.size());
    std::size_t invalide;
    for (std::size_t i = 0; i < s.size();) {
        auto n = sequence(s, i, invalide);
        if (n == 0) {
            r.push_back(U'\uFFFD');
            i += invalide;
        } else {
            r.push_back(decoder(s, i, n));
            i += n;
        }
    }
    return r;
}

void ajouter(std::string& o, char32_t c) {
    if (c < 0x80) {
        o.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        o.push_back(static_cast<char>(0xC0 | (c >> 6)));
        o.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        o.push_back(static_cast<char>(0xE0 | (c >> 12)));
        o.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        o.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        o.push_back(static_cast<char>(0xF0 | (c >> 18)));
        o.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        o.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        o.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::string depuis_points(std::u32string_view p) {
    std::string r;
    r.reserve(p.size());
    for (char32_t c : p) ajouter(r, c);
    return r;
}

std::size_t compter(std::string_view s) {
    std::size_t n = 0;
    for (char c : s)
        if (!suite(static_cast<unsigned char>(c))) ++n;
    return n;
}

std::vector<std::string_view> decouper(std::string_view s, std::size_t n) {
    std::vector<std::string_view> morceaux;
    std::size_t debut = 0, caracteres = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (suite(static_cast<unsigned char>(s[i]))) continue;
        if (caracteres == n) {
            morceaux.push_back(s.substr(debut, i - debut));
            debut = i;
            caracteres = 0;
        }
        ++caracteres;
    }
    if (debut < s.size()) morceaux.push_back(s.substr(debut));
    return morceaux;
}

std::string_view prefixe_octets(std::string_view s, std::size_t octets) {
    if (s.size() <= octets) return s;
    std::size_t fin = octets;
    while (fin > 0 && suite(static_cast<unsigned char>(s[fin]))) --fin;
    return s.substr(0, fin);
}

bool espace_blanc(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

std::u32string_view rogner(std::u32string_view s) {
    while (!s.empty() && espace_blanc(s.front())) s.remove_prefix(1);
    while (!s.empty() && espace_blanc(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace kv::utf8
