/*
 * Tests two launch helpers that take possibly-null C strings. langue_lancement picks a forced
 * interface language, and oubli_secondes reads three durations that are enabled only by a "1"
 * flag.
 */
#include "lib/lancement.hpp"

#include <gtest/gtest.h>

TEST(Lancement, LangueForcee) {
    struct Cas {
        const char* langue;
        const char* demo;
        const char* attendu;  // nullptr: nothing forced
    };
    const Cas cas[] = {
        {"EN-us", nullptr, "en"}, {"Français", nullptr, "fr"}, {"de", nullptr, nullptr},
        {nullptr, "1", "fr"},     {"de", "1", "fr"},           {nullptr, "true", nullptr},
        {"en", "1", "en"},        {"", nullptr, nullptr},
    };
    for (const auto& c : cas) {
        auto l = kv::langue_lancement(c.langue, c.demo);
        if (c.attendu)
            EXPECT_EQ(l.value_or("-"), c.attendu) << (c.langue ? c.langue : "(null)");
        else
            EXPECT_FALSE(l.has_value()) << (c.langue ? c.langue : "(null)");
    }
}

TEST(Lancement, OubliSecondes) {
    using A = std::array<double, 3>;
    // Spaces around entries are trimmed, and unparsable or negative entries are dropped. The
    // result must contain exactly three values, and a zero or an infinity rejects the whole list,
    // as do fewer than three values, a null list or a flag other than "1".
    EXPECT_EQ(kv::oubli_secondes("1", "30, 60 ,x,900"), (A{30, 60, 900}));
    EXPECT_FALSE(kv::oubli_secondes("1", "30,60").has_value());
    EXPECT_EQ(kv::oubli_secondes("1", "30,-5,60,900"), (A{30, 60, 900}));
    EXPECT_EQ(kv::oubli_secondes("1", "0.5,1e2,7"), (A{0.5, 100, 7}));
    EXPECT_FALSE(kv::oubli_secondes("1", "30,0,60").has_value());
    EXPECT_FALSE(kv::oubli_secondes("1", "inf,30,60").has_value());
    EXPECT_FALSE(kv::oubli_secondes(nullptr, "30,60,900").has_value());
    EXPECT_FALSE(kv::oubli_secondes("true", "30,60,900").has_value());
    EXPECT_FALSE(kv::oubli_secondes("1", nullptr).has_value());
}
