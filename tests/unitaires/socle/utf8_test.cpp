/*
 * Tests kv::sequence_utf8, which decodes one UTF-8 sequence. It returns the sequence length and
 * the code point, or 0 and the length of the maximal ill-formed subpart. The tests also round-trip
 * kv::ajouter_utf8 output through the decoder, with WTF-8 mode letting surrogates through.
 */
#include "commun/utf8.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One decoder input with its expected outcome. wtf8 makes encoded surrogates acceptable.
struct Cas {
    std::string octets;
    bool wtf8;
    int longueur;    // 0: ill-formed
    char32_t point;  // when well-formed
    int invalide;    // when ill-formed
};

TEST(DecodeurUtf8, SequencesEtSousPartiesMaximales) {
    // "\xE2\x82" reports 2 because both bytes form one cut-short sequence, and "\xF0\x9F\x98A"
    // reports 3, the bytes before 'A'. Overlong, surrogate, out-of-range and F5 leads report 1,
    // since the first byte or its successor already rules the sequence out.
    const std::vector<Cas> cas{
        {"A", false, 1, U'A', 0},
        {"\xC3\xA9", false, 2, U'\u00E9', 0},
        {"\xE2\x82\xAC", false, 3, U'\u20AC', 0},
        {"\xF0\x9F\x98\x80", false, 4, U'\U0001F600', 0},
        {"\xC0\xAF", false, 0, 0, 1},          // overlong lead
        {"\xE0\x80\x80", false, 0, 0, 1},      // overlong three bytes
        {"\xED\xA0\x80", false, 0, 0, 1},      // surrogate, strict
        {"\xED\xA0\x80", true, 3, 0xD800, 0},  // surrogate, WTF-8
        {"\xF4\x90\x80\x80", false, 0, 0, 1},  // above U+10FFFF
        {"\xF5", false, 0, 0, 1},
        {"\xE2\x82", false, 0, 0, 2},  // cut short
        {"\xF0\x9F\x98"
         "A",
         false, 0, 0, 3},  // broken at the fourth byte
        {"\x80", false, 0, 0, 1},
    };
    for (const auto& c : cas) {
        const auto* p = reinterpret_cast<const unsigned char*>(c.octets.data());
        char32_t point = 0;
        int invalide = 0;
        const int n = kv::sequence_utf8(p, p + c.octets.size(), point, invalide, c.wtf8);
        SCOPED_TRACE(c.octets);
        EXPECT_EQ(n, c.longueur);
        if (n)
            EXPECT_EQ(point, c.point);
        else
            EXPECT_EQ(invalide, c.invalide);
    }
}

TEST(DecodeurUtf8, EncodageAllerRetour) {
    // 0xD800 decodes only because wtf8 is passed as true, and U+10FFFF is the largest valid code
    // point.
    for (char32_t c : {U'A', U'\u00E9', U'\u20AC', char32_t{0xD800}, U'\U0010FFFF'}) {
        std::string s;
        kv::ajouter_utf8(s, c);
        const auto* p = reinterpret_cast<const unsigned char*>(s.data());
        char32_t lu = 0;
        int invalide = 0;
        EXPECT_EQ(kv::sequence_utf8(p, p + s.size(), lu, invalide, true),
                  static_cast<int>(s.size()));
        EXPECT_EQ(lu, c);
    }
}

}  // namespace
