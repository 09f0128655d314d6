/*
 * Character-level UTF-8 helpers built on the shared decoder and encoder: points decodes with
 * replacement, depuis_points encodes, and reparer is their round trip. Counting, cutting and
 * prefix work on raw bytes by skipping continuation bytes, so they assume valid input. rogner
 * trims Unicode white space from decoded code points.
 */
#include "fichiers/utf8.hpp"

#include "commun/utf8.hpp"

namespace kv::utf8 {

namespace {
const unsigned char* octets(std::string_view s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

bool suite(unsigned char c) {
    // Continuation bytes have the top bits 10, that is 0x80 to 0xBF.
    return (c & 0xC0) == 0x80;
}
}  // namespace

bool valide(std::string_view s) {
    return utf8_valide(s);
}

std::string reparer(std::string_view s) {
    return depuis_points(points(s));
}

std::u32string points(std::string_view s) {
    std::u32string r;
    // The byte count is an upper bound, since each code point takes at least one byte.
    r.reserve(s.size());
    char32_t c;
    int invalide;
    for (const unsigned char *p = octets(s), *fin = p + s.size(); p < fin;) {
        const int n = sequence_utf8(p, fin, c, invalide);
        // When sequence_utf8 returns 0, `invalide` gives how many bytes to skip, and one U+FFFD
        // stands for them.
        r.push_back(n == 0 ? U'\uFFFD' : c);
        p += n == 0 ? invalide : n;
    }
    return r;
}

void ajouter(std::string& o, char32_t c) {
    ajouter_utf8(o, c);
}

std::string depuis_points(std::u32string_view p) {
    std::string r;
    // Only a lower bound: characters above U+007F take more than one byte.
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
        // A new piece starts at the first lead byte after n characters: "aébc" with n 2 gives "aé"
        // and "bc".
        if (caracteres == n) {
            morceaux.push_back(s.substr(debut, i - debut));
            debut = i;
            caracteres = 0;
        }
        ++caracteres;
    }
    // Empty input gives no pieces; otherwise the last, possibly shorter, piece is added here.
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
