/*
 * Converts UTF-8 (with WTF-8 surrogates) to and from UTF-16, and measures, cuts, trims and
 * case-maps UTF-8 text the way JavaScript does. Every byte walk decodes through lire_point, so
 * invalid bytes count and compare as U+FFFD everywhere. Counting and prefix cuts walk the bytes
 * and return slices of the input, while suffix cuts and slices convert the whole text to UTF-16,
 * cut it, and convert back. Trims and mots return views into their argument, which must outlive
 * them. Case mapping takes an ASCII path when it can and otherwise goes through ICU via par_icu.
 */
#include "moteur/exact/texte.hpp"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <stdexcept>

#include "commun/utf8.hpp"

namespace kv::exact {

namespace {

// Next code point of WTF-8 text (surrogates included); invalid bytes give U+FFFD and advance by
// the maximal invalid subpart, as a text decoder does.
char32_t lire_point(const unsigned char*& p, const unsigned char* fin) {
    // p must be below fin on entry; n is the byte length of a valid sequence, or 0 when the bytes
    // are invalid.
    char32_t cp;
    int invalide;
    const int n = sequence_utf8(p, fin, cp, invalide, true);
    if (n == 0) {
        p += invalide;
        return 0xFFFD;
    }
    p += n;
    return cp;
}

void ecrire_point(std::string& s, char32_t cp) {
    ajouter_utf8(s, cp);
}

bool haut(char16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool bas(char16_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

const unsigned char* octets(std::string_view s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

}  // namespace

std::u16string vers_utf16(std::string_view s) {
    std::u16string r;
    // Each byte yields at most one code unit (four bytes give two), so s.size() is an upper bound
    // on the result.
    r.reserve(s.size());
    const unsigned char* p = octets(s);
    const unsigned char* fin = p + s.size();
    while (p < fin) {
        char32_t cp = lire_point(p, fin);
        // A supplementary code point splits into a pair: U+1F600 minus 0x10000 is 0xF600, giving
        // 0xD83D and 0xDE00. Lone surrogates from WTF-8 stay single units.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            r += static_cast<char16_t>(0xD800 + (cp >> 10));
            r += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            r += static_cast<char16_t>(cp);
        }
    }
    return r;
}

std::string depuis_utf16(std::u16string_view s) {
    std::string r;
    r.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char16_t u = s[i];
        // Only a high unit followed by a low one is combined; any other surrogate is written
        // alone, as WTF-8.
        if (haut(u) && i + 1 < s.size() && bas(s[i + 1])) {
            ecrire_point(
                r, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (s[i + 1] - 0xDC00));
            ++i;
        } else {
            ecrire_point(r, u);
        }
    }
    return r;
}

std::size_t longueur(std::string_view s) {
    std::size_t n = 0;
    const unsigned char* p = octets(s);
    const unsigned char* fin = p + s.size();
    while (p < fin) {
        // ASCII bytes skip the decoder. Other code points count 2 units from U+10000 up and 1
        // otherwise, invalid bytes included.
        if (*p < 0x80) {
            ++p;
            ++n;
            continue;
        }
        n += lire_point(p, fin) >= 0x10000 ? 2 : 1;
    }
    return n;
}

std::string couper(std::string_view s, std::size_t n) {
    std::size_t unites = 0;
    const unsigned char* debut = octets(s);
    const unsigned char* p = debut;
    const unsigned char* fin = p + s.size();
    while (p < fin) {
        const unsigned char* q = p;
        std::size_t u = lire_point(q, fin) >= 0x10000 ? 2 : 1;
        // Stops before a code point that would pass n: "a😀" cut at 2 gives "a". The result is a
        // byte slice of s, so invalid bytes are kept as they were.
        if (unites + u > n) break;
        unites += u;
        p = q;
    }
    if (p == fin) return std::string(s);
    return std::string(s.substr(0, static_cast<std::size_t>(p - debut)));
}

std::string garder_fin(std::string_view s, std::size_t n) {
    std::size_t total = longueur(s);
    // Only this early return keeps the bytes as given; below, the text is re-encoded and invalid
    // bytes become U+FFFD.
    if (n >= total) return std::string(s);
    std::u16string u = vers_utf16(s);
    std::size_t d = u.size() - n;
    // A start on the low half of a pair skips that half, so the last 1 unit of "a😀" is empty. With
    // n = 0, d equals the size and the result is empty.
    if (d > 0 && d < u.size() && bas(u[d]) && haut(u[d - 1])) ++d;
    return depuis_utf16(std::u16string_view(u).substr(d));
}

std::string tranche(std::string_view s, long debut, long fin) {
    std::u16string u = vers_utf16(s);
    const long n = static_cast<long>(u.size());
    // Works as slice does: negative indices count from the end and clamp at 0, and large ones
    // clamp at the length. With a length of 5, -2 gives 3 and 10 gives 5.
    auto borne = [n](long i) { return i < 0 ? std::max(0L, n + i) : std::min(i, n); };
    long d = borne(debut), f = borne(fin);
    if (f <= d) return {};
    // A bound that falls inside a pair moves back before it: slice(1, 2) of "😀" gives the whole
    // pair, while slice(0, 1) moves fin to 0 and gives "".
    if (d > 0 && d < n && bas(u[d]) && haut(u[d - 1])) --d;
    if (f > 0 && f < n && bas(u[f]) && haut(u[f - 1])) --f;
    if (f <= d) return {};
    return depuis_utf16(std::u16string_view(u).substr(d, f - d));
}

std::string tranche(std::string_view s, long debut) {
    // longueur supplies the end, as slice does with one argument.
    return tranche(s, debut, static_cast<long>(longueur(s)));
}

bool espace_js(char32_t c) {
    switch (c) {
        case 0x09:
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D:
        case 0x20:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
        case 0xFEFF:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

std::string_view rogner_debut(std::string_view s) {
    const unsigned char* p = octets(s);
    const unsigned char* fin = p + s.size();
    while (p < fin) {
        const unsigned char* q = p;
        // Invalid bytes read as U+FFFD, which is not white space, so they end the trim.
        if (!espace_js(lire_point(q, fin))) break;
        p = q;
    }
    return s.substr(static_cast<std::size_t>(p - octets(s)));
}

std::string_view rogner_fin(std::string_view s) {
    // Walk forwards and remember where the last non-space ended (UTF-8 cannot be read backwards
    // safely when it may hold invalid bytes).
    const unsigned char* debut = octets(s);
    const unsigned char* p = debut;
    const unsigned char* fin = p + s.size();
    const unsigned char* garde = p;
    while (p < fin) {
        char32_t c = lire_point(p, fin);
        // garde moves past each non-space, so the white space after it is dropped; an all-space
        // text gives an empty view.
        if (!espace_js(c)) garde = p;
    }
    return s.substr(0, static_cast<std::size_t>(garde - debut));
}

std::string_view rogner(std::string_view s) {
    return rogner_fin(rogner_debut(s));
}

std::vector<std::string_view> mots(std::string_view s) {
    std::vector<std::string_view> r;
    const unsigned char* debut = octets(s);
    const unsigned char* p = debut;
    const unsigned char* fin = p + s.size();
    const unsigned char* mot = nullptr;
    while (p < fin) {
        const unsigned char* q = p;
        // A word starts at its first non-space code point and ends at p, the start of the white
        // space that follows. Empty or all-space text gives no words.
        bool blanc = espace_js(lire_point(q, fin));
        if (blanc && mot) {
            r.push_back(
                s.substr(static_cast<std::size_t>(mot - debut), static_cast<std::size_t>(p - mot)));
            mot = nullptr;
        } else if (!blanc && !mot) {
            mot = p;
        }
        p = q;
    }
    if (mot) r.push_back(s.substr(static_cast<std::size_t>(mot - debut)));
    return r;
}

std::string espaces_simples(std::string_view s) {
    std::string r;
    for (auto m : mots(s)) {
        if (!r.empty()) r += ' ';
        r += m;
    }
    return r;
}

namespace {
template <class F>
std::string par_icu(std::string_view s, F f) {
    std::u16string u = vers_utf16(s);
    // The first try leaves 16 units of room over the input, since full mappings can lengthen text
    // (ß upper-cases to SS).
    std::u16string sortie(u.size() + 16, u'\0');
    UErrorCode err = U_ZERO_ERROR;
    int32_t n = f(sortie.data(), static_cast<int32_t>(sortie.size()), u.data(),
                  static_cast<int32_t>(u.size()), &err);
    // On overflow ICU returns the length it needs, and the call is repeated with exactly that
    // room.
    if (err == U_BUFFER_OVERFLOW_ERROR) {
        sortie.assign(static_cast<std::size_t>(n), u'\0');
        err = U_ZERO_ERROR;
        n = f(sortie.data(), n, u.data(), static_cast<int32_t>(u.size()), &err);
    }
    // Any other ICU failure throws std::runtime_error with ICU's error name.
    if (U_FAILURE(err)) throw std::runtime_error(u_errorName(err));
    sortie.resize(static_cast<std::size_t>(n));
    return depuis_utf16(sortie);
}

bool ascii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}
}  // namespace

std::string minuscules(std::string_view s) {
    // Pure ASCII is mapped byte by byte; otherwise the empty locale gives ICU's root mappings.
    if (ascii(s)) {
        std::string r(s);
        for (auto& c : r)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        return r;
    }
    return par_icu(s, [](UChar* d, int32_t cap, const UChar* src, int32_t n, UErrorCode* e) {
        return u_strToLower(d, cap, src, n, "", e);
    });
}

std::string majuscules(std::string_view s) {
    if (ascii(s)) {
        std::string r(s);
        for (auto& c : r)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        return r;
    }
    return par_icu(s, [](UChar* d, int32_t cap, const UChar* src, int32_t n, UErrorCode* e) {
        return u_strToUpper(d, cap, src, n, "", e);
    });
}

std::string sans_accents(std::string_view s) {
    if (ascii(s)) return std::string(s);
    UErrorCode err = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(err);
    if (U_FAILURE(err)) throw std::runtime_error(u_errorName(err));
    std::u16string u = vers_utf16(s);
    // The UnicodeString aliases u's buffer read-only, so u must live until normalize returns.
    icu::UnicodeString src(false, u.data(), static_cast<int32_t>(u.size()));
    icu::UnicodeString d = nfd->normalize(src, err);
    if (U_FAILURE(err)) throw std::runtime_error(u_errorName(err));
    std::u16string r;
    r.reserve(static_cast<std::size_t>(d.length()));
    for (int32_t i = 0; i < d.length(); ++i) {
        char16_t c = d.charAt(i);
        // NFD splits an accented letter into its base plus combining marks, and this range drops
        // the marks: é becomes e followed by U+0301, then just e.
        if (c >= 0x0300 && c <= 0x036F) continue;
        r += c;
    }
    return depuis_utf16(r);
}

std::string apostrophes_droites(std::string_view s) {
    std::string r;
    r.reserve(s.size());
    const unsigned char* p = octets(s);
    const unsigned char* fin = p + s.size();
    while (p < fin) {
        const unsigned char* q = p;
        char32_t c = lire_point(q, fin);
        if (c == 0x2018 || c == 0x2019 || c == 0x02BC)
            r += '\'';
        else
            r.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(q - p));
        p = q;
    }
    return r;
}

std::string aplatir(std::string_view s) {
    // Accents come off first, then case, then apostrophes, then white space, whose step also
    // trims.
    return espaces_simples(apostrophes_droites(minuscules(sans_accents(s))));
}

}  // namespace kv::exact
