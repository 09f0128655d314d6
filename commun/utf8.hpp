// The one UTF-8 decoder and encoder of the host and the Engine.
#pragma once

#include <string>
#include <string_view>

namespace kv {

// Decodes the sequence at p (p < fin): returns its length and sets `point`, or returns 0 and sets
// `invalide` to the length of the maximal invalid subpart, which a text decoder replaces by one
// U+FFFD. Strict UTF-8 refuses overlong forms, encoded surrogates and anything above U+10FFFF;
// with `wtf8`, encoded surrogates are accepted (a lone surrogate survives in the Engine's text).
inline int sequence_utf8(const unsigned char* p, const unsigned char* fin, char32_t& point,
                         int& invalide, bool wtf8 = false) {
    const unsigned char c = *p;
    if (c < 0x80) {
        point = c;
        return 1;
    }
    int n;
    unsigned char bas = 0x80, haut = 0xBF;
    char32_t cp;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        cp = c & 0x0F;
        if (c == 0xE0) bas = 0xA0;
        if (c == 0xED && !wtf8) haut = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        cp = c & 0x07;
        if (c == 0xF0) bas = 0x90;
        if (c == 0xF4) haut = 0x8F;
    } else {
        invalide = 1;
        return 0;
    }
    int i = 1;
    for (; i < n; ++i) {
        if (p + i >= fin) break;
        const unsigned char d = p[i];
        if (i == 1 ? (d < bas || d > haut) : (d < 0x80 || d > 0xBF)) break;
        cp = (cp << 6) | (d & 0x3F);
    }
    if (i < n) {
        invalide = i;
        return 0;
    }
    point = cp;
    return n;
}

// Strict UTF-8 throughout (no encoded surrogate): what a file or another program can read back.
inline bool utf8_valide(std::string_view s) {
    char32_t c;
    int invalide;
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    for (const auto* fin = p + s.size(); p < fin;) {
        const int n = sequence_utf8(p, fin, c, invalide);
        if (n == 0) return false;
        p += n;
    }
    return true;
}

// Appends a code point; surrogates are written as such (WTF-8) so that a lone one round-trips.
inline void ajouter_utf8(std::string& s, char32_t cp) {
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (cp >> 18));
        s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace kv
