// Cases of the exactness helpers that matter most to the Engine (the broad comparison with
// JavaScript is in reference_node_test.cpp).
#include "moteur/exact/exact.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace kv::exact;

// Lengths and cut points count UTF-16 code units, as JavaScript strings do: the emoji counts two,
// so "a😀b" has length 4 and a cut at 2 falls inside the emoji and drops it whole.
TEST(Texte, LongueursEtCoupesEnUnitesUtf16) {
    EXPECT_EQ(longueur("été"), 3u);
    EXPECT_EQ(longueur("a😀b"), 4u);
    EXPECT_EQ(couper("a😀b", 2), "a");  // never half an emoji
    EXPECT_EQ(couper("a😀b", 3), "a😀");
    // garder_fin keeps the last n units, and tranche with a negative start counts back from the
    // end, like slice(-1).
    EXPECT_EQ(garder_fin("a😀b", 2), "b");
    EXPECT_EQ(tranche("a😀b", -1), "b");
    EXPECT_EQ(couper("\xED\xA0\x80z", 1), "\xED\xA0\x80");  // a lone surrogate is one unit
}

// rogner and mots use JavaScript's definition of white space, which takes in the non-ASCII
// separators in these strings as well as ordinary spaces and newlines.
TEST(Texte, EspacesDeJavaScript) {
    EXPECT_EQ(rogner("\xC2\xA0\xE2\x80\xAF prix \xEF\xBB\xBF\n"), "prix");
    auto m = mots(
        "un\xC2\xA0"
        "deux\xE3\x80\x80trois  ");
    // Runs of separators and the trailing spaces yield no empty words, so exactly three remain.
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[2], "trois");
    EXPECT_EQ(rogner("\xE2\x80\x8B"
                     "a"),
              "\xE2\x80\x8B"
              "a");  // U+200B is not white space
}

// Case mapping follows full Unicode rules rather than byte-wise ASCII, so it can change the length
// of the text, as with ß becoming two letters.
TEST(Texte, CasseEtAccents) {
    EXPECT_EQ(minuscules("ΟΔΥΣΣΕΥΣ"), "οδυσσευς");  // final sigma
    EXPECT_EQ(minuscules("İ"), "i\xCC\x87");
    EXPECT_EQ(majuscules("ß"), "SS");
    // sans_accents removes marks from letters but leaves ligatures such as œ; aplatir also
    // lowercases, trims, collapses inner runs of space and turns the typographic apostrophe into
    // an ASCII one.
    EXPECT_EQ(sans_accents("Élodie, ça coûte, œuvre"), "Elodie, ca coute, œuvre");
    EXPECT_EQ(aplatir("  L’ÉTÉ\xC2\xA0 à Paris "), "l'ete a paris");
}

// arrondi rounds halves toward positive infinity like Math.round: 2.5 gives 3 but -2.5 gives -2,
// and -0.4 keeps the negative sign of zero.
TEST(Nombres, ArrondisEtTextes) {
    EXPECT_EQ(texte_nombre(arrondi(2.5)), "3");
    EXPECT_EQ(texte_nombre(arrondi(-2.5)), "-2");
    EXPECT_TRUE(std::signbit(arrondi(-0.4)));
    // The largest double below one half must give 0; adding 0.5 and flooring would round the sum
    // up to 1.0 and give 1.
    EXPECT_EQ(texte_nombre(arrondi(0.49999999999999994)), "0");
    EXPECT_EQ(fixe(1.005, 2), "1.00");  // the double is just below 1.005
    EXPECT_EQ(fixe(1.25, 1), "1.3");    // exact tie: up
    EXPECT_EQ(fixe(-1.25, 1), "-1.3");
    // Like toFixed, magnitudes of 1e21 and above fall back to exponent notation and ignore the
    // digit count.
    EXPECT_EQ(fixe(1e21, 2), "1e+21");
    // nombre needs the whole trimmed text to be a number, accepts a hexadecimal prefix and gives 0
    // for empty text, like Number(); nombre_flottant reads a leading number and stops at the first
    // other character, like parseFloat.
    EXPECT_TRUE(std::isnan(nombre("12px")));
    EXPECT_EQ(nombre(" \xC2\xA0 0x1F "), 31);
    EXPECT_EQ(nombre(""), 0);
    EXPECT_EQ(nombre_flottant("3.5 €"), 3.5);
    // With base 16 the 0x prefix is still accepted, as parseInt does.
    EXPECT_EQ(entier_texte("0x1F", 16), 31);
}

TEST(Regex, SensJavaScript) {
    Regex mot("\\w+", "g");
    auto t = mot.toutes(std::string_view("été café"));
    ASSERT_EQ(t.size(), 2u);  // \w is ASCII only: "t" and "caf"
    EXPECT_EQ(t[0].utf8(), "t");
    // The i flag also folds the case of accented letters, so the lower-case pattern matches the
    // upper-case text.
    Regex accent("été", "i");
    EXPECT_TRUE(accent.teste(std::string_view("ÉTÉ")));
    Regex apres("b", "");
    EXPECT_EQ(apres.chercher(std::string_view("😀b"))->index, 2u);  // UTF-16 positions
    Regex fin("a$", "");
    EXPECT_FALSE(fin.teste(std::string_view("a\n")));  // $ only at the very end
    // In the replacement, $1 and $2 insert the captured groups, which here swaps the two numbers
    // of each match.
    EXPECT_EQ(Regex("(\\d+)-(\\d+)", "g").remplacer("1-2 3-4", "$2/$1"), "2/1 4/3");
    // An unbalanced pattern is refused at construction with std::invalid_argument.
    EXPECT_THROW(Regex("(", ""), std::invalid_argument);
}

// Nested quantifiers over 5000 a's followed by a b would backtrack for an exponential time; the
// call must still return, with no match.
TEST(Regex, UneExpressionQuiSEmballeNeBloquePas) {
    Regex r("(a+)+$", "");
    std::string sujet(5000, 'a');
    sujet += 'b';
    auto avant = Regex::depassements();
    EXPECT_FALSE(r.teste(std::string_view(sujet)));
    // Only checks that the overrun counter did not go down, so the test passes whether or not a
    // limit was reached.
    EXPECT_GE(Regex::depassements(), avant);
}

// Timestamps are milliseconds since the epoch; the zone object applies its own daylight-saving
// rules.
TEST(Temps, JoursEtHeuresLocales) {
    Fuseau paris = Fuseau::paris();
    // 2024-03-30T23:30Z is already the 31st in Paris.
    EXPECT_EQ(jour_local(1711841400000, paris), "2024-03-31");
    EXPECT_EQ(iso(0).value(), "1970-01-01T00:00:00.000Z");
    // A NaN time has no ISO text, so iso returns an empty optional rather than a string.
    EXPECT_FALSE(iso(NAN).has_value());
    // 02:30 does not exist on 2024-03-31 in Paris: read with the offset before the change.
    EXPECT_EQ(iso(composer(2024, 3, 31, 2, 30, 0, 0, paris)).value(), "2024-03-31T01:30:00.000Z");
    auto j = lire_jour("2024-02-28");
    ASSERT_TRUE(j);
    // Adding two days crosses the leap day into the next month.
    EXPECT_EQ(ecrire_jour(ajouter_jours(*j, 2)), "2024-03-01");
    // A year that contains a leap day spans 366 days.
    EXPECT_EQ(ecart_jours(*j, *lire_jour("2025-02-28")), 366);
    EXPECT_FALSE(lire_jour("2023-02-29"));
    EXPECT_EQ(lire_date("2024-03-05", paris), 1709596800000);  // date-only forms are UTC
}

// A seeded source makes ids reproducible; the id is the prefix, an underscore and eight characters
// drawn from lower-case letters and digits.
TEST(Aleatoire, IdsEtSourceInjectable) {
    auto a = id_aleatoire("ct", source_graine(1));
    auto b = id_aleatoire("ct", source_graine(1));
    EXPECT_EQ(a, b);
    ASSERT_EQ(a.size(), 11u);
    EXPECT_EQ(a.substr(0, 3), "ct_");
    for (char c : a.substr(3)) EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'));
    // The system source should give different ids on two calls; this rests on chance, not on a
    // guarantee.
    EXPECT_NE(id_aleatoire("ct", source_systeme()), id_aleatoire("ct", source_systeme()));
}

// The readers follow JavaScript truthiness and string conversion and do not throw on absent
// members.
TEST(Lecture, LecturesTolerantes) {
    auto v = boost::json::parse(R"({"a":{"b":0},"l":[1,null,"x"],"s":""})");
    // Reading a member of a missing member gives null at each level instead of failing.
    EXPECT_TRUE(membre(membre(v, "x"), "y").is_null());
    // Zero and the empty string are false, while an array is true.
    EXPECT_FALSE(vrai(membre(membre(v, "a"), "b")));
    EXPECT_FALSE(vrai(membre(v, "s")));
    EXPECT_TRUE(vrai(membre(v, "l")));
    // Arrays convert as join does, with null as empty text between the commas, and objects as
    // "[object Object]".
    EXPECT_EQ(chaine(membre(v, "l")), "1,,x");
    EXPECT_EQ(chaine(membre(v, "a")), "[object Object]");
    EXPECT_EQ(texte_ou_vide(membre(v, "absent")), "");
    // en_nombre trims surrounding space before reading the number; liste gives an empty list for a
    // value that is not an array.
    EXPECT_EQ(en_nombre(boost::json::value("  42 ")), 42);
    EXPECT_TRUE(liste(membre(v, "a")).empty());
}
