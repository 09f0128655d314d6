/*
 * Tests for the name and text helpers: which document names are accepted, names for set-aside
 * unreadable documents, cleaning of download names, allowed download types, numbered copies, the
 * save target chosen from a dialog answer, and UTF-8 checks, repair and splitting. Each is a pure
 * function checked against a table of cases.
 */
#include "fichiers/noms.hpp"

#include <gtest/gtest.h>

#include "fichiers/utf8.hpp"

// The table marks the edges: 5 bytes is accepted and 64 is the longest. Uppercase letters,
// non-ASCII, a space, an underscore, a slash, a NUL byte, "a..json" and any ending other than
// ".json" are all refused.
TEST(NomDocument, AcceptesEtRefuses) {
    struct Cas {
        std::string nom;
        bool accepte;
    };
    const Cas cas[] = {
        {"etat.json", true},
        {"synchro.json", true},
        {"compte.json", true},
        {"a.json", true},  // 6 bytes
        {".json", true},   // 5 bytes: the shortest
        {"etat-2.v1.json", true},
        {std::string(59, 'a') + ".json", true},   // 64 bytes
        {std::string(60, 'a') + ".json", false},  // 65 bytes
        {"json", false},
        {"ETAT.json", false},
        {"etat.JSON", false},
        {"etat.json.tmp", false},
        {"etat.txt", false},
        {"a/etat.json", false},
        {"../etat.json", false},
        {"a..json", false},
        {"été.json", false},
        {"etat .json", false},
        {"etat_1.json", false},
        {std::string("et\0at.json", 10), false},
    };
    for (const auto& c : cas) EXPECT_EQ(kv::nom_document_valide(c.nom), c.accepte) << c.nom;
}

// The document's stem, then "-illisible-" and the seconds. A "-n" suffix is added only when the
// counter is above 1.
TEST(NomDocument, MiseDeCote) {
    EXPECT_EQ(kv::nom_mis_de_cote("etat.json", 1700000000, 1), "etat-illisible-1700000000.json");
    EXPECT_EQ(kv::nom_mis_de_cote("etat.json", 1700000000, 2), "etat-illisible-1700000000-2.json");
    EXPECT_EQ(kv::nom_mis_de_cote("synchro.json", 0, 1), "synchro-illisible-0.json");
}

TEST(NomFichier, Nettoyage) {
    struct Cas {
        const char* nom;
        const char* propre;
    };
    const Cas cas[] = {
        {"a/b:c.xlsx", "a b c.xlsx"},
        {"  Kestrava Pipeline 2024-05-01.csv  ", "Kestrava Pipeline 2024-05-01.csv"},
        {"a\\b*c?d\"e<f>g|h.csv", "a b c d e f g h.csv"},
        {"tab\there\x7f.csv", "tab here .csv"},
        {"\xc2\x85"
         "x\xc2\x9f.csv",
         "x .csv"},  // C1 controls; U+0085 is also trimmed
        {"Réunion été.csv", "Réunion été.csv"},
        {"\xe3\x80\x80 x.csv\xe2\x80\xaf", "x.csv"},  // ideographic and narrow no-break spaces
        {"   ", ""},
        {"///", ""},
        {"..", ".."},
    };
    for (const auto& c : cas) EXPECT_EQ(kv::nettoyer_nom_fichier(c.nom), c.propre) << c.nom;
}

// Only the last extension counts, letter case is ignored, and the part before it must not be
// empty, so ".csv" is refused.
TEST(NomFichier, TypesDeTelechargement) {
    struct Cas {
        const char* nom;
        bool permis;
    };
    const Cas cas[] = {
        {"rapport.csv", true}, {"rapport.CSV", true}, {"r.xlsx", true},
        {"R.XlSx", true},      {".csv", false},       {".xlsx", false},
        {"notes.txt", false},  {"rapport", false},    {"rapport.csv.exe", false},
        {"rapportcsv", false}, {"a.xls", false},
    };
    for (const auto& c : cas) EXPECT_EQ(kv::type_telechargement_permis(c.nom), c.permis) << c.nom;
}

// Copy 1 keeps the name. Any other number is inserted as " n" before the last extension, so
// "a.b.xlsx" with 2 becomes "a.b 2.xlsx".
TEST(NomFichier, Numerotes) {
    EXPECT_EQ(kv::nom_numerote("rapport.csv", 1), "rapport.csv");
    EXPECT_EQ(kv::nom_numerote("rapport.csv", 3), "rapport 3.csv");
    EXPECT_EQ(kv::nom_numerote("a.b.xlsx", 2), "a.b 2.xlsx");
}

// When the final path component has no extension, ".txt" is added and confirmee is false. A dot in
// the folder name or a leading dot does not count as an extension.
TEST(NomFichier, ExtensionAjouteeParLeDialogueSansConfirmation) {
    struct Cas {
        const char* choisi;
        const char* ecrit;
        bool confirmee;
    };
    const Cas cas[] = {
        {"/d/notes", "/d/notes.txt", false},     {"/d/notes.md", "/d/notes.md", true},
        {"/d/notes.txt", "/d/notes.txt", true},  {"/d/.profil", "/d/.profil.txt", false},
        {"/d.x/notes", "/d.x/notes.txt", false},
    };
    for (const auto& c : cas) {
        auto cible = kv::cible_enregistrement(c.choisi);
        EXPECT_EQ(cible.chemin, c.ecrit);
        EXPECT_EQ(cible.confirmee, c.confirmee) << c.choisi;
    }
}

// The invalid cases are a stray byte, a truncated sequence, an overlong form, a surrogate, a code
// point above U+10FFFF and a lone continuation byte. reparer puts U+FFFD (EF BF BD) in place of
// each bad part.
TEST(Utf8, ReparationDecoupageEtLimites) {
    EXPECT_TRUE(kv::utf8::valide("é😀"));
    for (const char* mauvais :
         {"\xff", "\xc3", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "a\x80"})
        EXPECT_FALSE(kv::utf8::valide(mauvais)) << mauvais;
    EXPECT_EQ(kv::utf8::reparer("a\xff"
                                "b\xe2\x82"),
              "a\xef\xbf\xbd"
              "b\xef\xbf\xbd");

    const std::string s = std::string(2, 'a') + "😀" + "é" + "z";
    // The limit counts code points, not bytes: "aa😀éz" is 5 code points, split into pieces of 3
    // and 2.
    auto m = kv::utf8::decouper(s, 3);
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0], "aa😀");
    EXPECT_EQ(m[1], "éz");
    EXPECT_EQ(kv::utf8::compter(s), 5u);
    // The prefix takes at most that many bytes without cutting a character. "a😀" is 5 bytes, so a
    // limit of 4 leaves only "a".
    EXPECT_EQ(kv::utf8::prefixe_octets("a😀", 4), "a");
    EXPECT_EQ(kv::utf8::prefixe_octets("a😀", 5), "a😀");
}
