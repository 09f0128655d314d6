// The exactness helpers against JavaScript itself: generated inputs (accented French, no-break
// spaces, emoji, far-from-ASCII text, awkward numbers, dates around time changes) go through both
// the C++ helpers and Node.js, and every result must be identical.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "moteur/exact/exact.hpp"

namespace json = boost::json;
using namespace kv::exact;

namespace {

// Checks the kv::exact helpers against Node.js by writing generated inputs to a JSON file, running
// the reference script on it under a chosen TZ, and comparing each C++ result with the value node
// wrote at the same array position. node_present gates the ReferenceNode fixture, so every test
// here is skipped when no node binary answers. executer_node is the one bridge: each test builds a
// single case object, sends it once per time zone, and reads the reply arrays in the order it
// built its inputs. Fixed seeds give the same inputs on every run, and results are compared as
// kv::json_js text, so number formatting and key order must agree as well.
bool node_present() {
    return std::system("node --version > /dev/null 2>&1") == 0;
}

// Returns null when node exits non-zero, and a default, null value when the output does not parse,
// so callers only need ASSERT_TRUE(r.is_object()). The folder name carries the process id so
// separate test processes do not share files. KV_REFERENCE_JS is pasted in as a string literal,
// and the TZ assignment in front of the command sets the zone for the node child only.
json::value executer_node(const json::object& cas, const std::string& fuseau) {
    auto dossier =
        std::filesystem::temp_directory_path() / ("kv_ref_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dossier);
    auto entree = dossier / "cas.json";
    // The output name carries a hash of the zone, so runs for different zones write to different
    // files.
    auto sortie =
        dossier / ("sortie_" + std::to_string(std::hash<std::string>{}(fuseau)) + ".json");
    {
        // Scoped so the stream is flushed and closed before node opens the file.
        std::ofstream f(entree, std::ios::binary);
        f << kv::json_js(cas);
    }
    // The zone and both paths sit in single quotes for the shell, and the script's standard output
    // becomes the output file.
    std::string cmd = "TZ='" + fuseau + "' node '" KV_REFERENCE_JS "' '" + entree.string() +
                      "' > '" + sortie.string() + "'";
    if (std::system(cmd.c_str()) != 0) return nullptr;
    std::ifstream f(sortie, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    kv::ErreurJson e;
    auto v = kv::lire_json(ss.str(), e);
    // Input and output go together with the folder once the reply has been read.
    std::filesystem::remove_all(dossier);
    return v ? *v : json::value();
}

// Pieces that text is built from: French with its spaces, emoji (pairs, modifiers, flags, ZWJ),
// other scripts, case-mapping traps and the odd lone surrogate.
const std::vector<std::string> kMorceaux = {
    "a",
    "Z",
    "prix",
    "Élodie",
    "ça",
    "coûte",
    "l’offre",
    "d‘accord",
    "ʼ",
    "œuvre",
    "Œ",
    "À",
    "ÉTÉ",
    "ï",
    "è",
    " ",
    "  ",
    "\t",
    "\n",
    "\xC2\xA0",
    "\xE2\x80\xAF",
    "\xE2\x80\x89",
    "\xE3\x80\x80",
    "\xEF\xBB\xBF",
    "\xE2\x80\xA8",
    "😀",
    "👍🏽",
    "🇫🇷",
    "👨‍👩‍👧",
    "日本語",
    "مرحبا",
    "ΟΔΥΣΣΕΥΣ",
    "Σ",
    "İstanbul",
    "ß",
    "ﬁ",
    "e\xCC\x81",
    "Ǆ",
    "Привет",
    "12",
    "3,5",
    "€",
    "!",
    "?",
    ".",
    "…",
    "«",
    "»",
    "-",
    "_",
    "'",
    "\xED\xA0\x80",
    "\xED\xB0\x80",
};

// Concatenates between 0 and max pieces picked uniformly, so max = 12 yields anything from the
// empty string to twelve pieces. Because pieces are glued byte for byte, neighbours can form
// sequences that no single piece contains.
std::string texte_aleatoire(std::mt19937& g, int max) {
    std::uniform_int_distribution<int> n(0, max), k(0, static_cast<int>(kMorceaux.size()) - 1);
    std::string s;
    for (int i = n(g); i > 0; --i) s += kMorceaux[static_cast<std::size_t>(k(g))];
    return s;
}

// Precondition: v holds a JSON string; get_string, unlike as_string, does not throw on another
// kind.
std::string str(const json::value& v) {
    return std::string(v.get_string());
}

class ReferenceNode : public ::testing::Test {
  protected:
    // Skipping instead of failing lets the suite run on machines without Node.js.
    void SetUp() override {
        if (!node_present()) GTEST_SKIP() << "node absent";
    }
};

}  // namespace

// Sends 400 texts, each with a cut length, and 30 lists to sort in a single node run; entry i of
// the reply's textes answers entrees[i].
TEST_F(ReferenceNode, TextesCommeJavaScript) {
    // Fixed seed: the inputs are the same on every run, so a failing case can be reproduced from
    // its trace.
    std::mt19937 g(20240317);
    json::array textes, tri;
    std::vector<std::pair<std::string, std::size_t>> entrees;
    for (int i = 0; i < 400; ++i) {
        std::string s = texte_aleatoire(g, 12);
        // n runs up to two past the length, so cuts longer than the text are covered; with
        // longueur(s) = 5, n is drawn from 0 to 7.
        std::size_t n = std::uniform_int_distribution<std::size_t>(0, longueur(s) + 2)(g);
        entrees.emplace_back(s, n);
        textes.push_back(json::object{{"s", s}, {"n", n}});
    }
    std::vector<std::vector<std::string>> listes;
    for (int i = 0; i < 30; ++i) {
        std::vector<std::string> l;
        json::array a;
        for (int j = 0; j < 8; ++j) {
            // Each list entry has 0 to 3 pieces, so empty and equal strings are common and the
            // handling of ties in the sort matters.
            l.push_back(texte_aleatoire(g, 3));
            a.push_back(json::string(l.back()));
        }
        listes.push_back(l);
        tri.push_back(a);
    }
    auto r = executer_node(json::object{{"textes", textes}, {"tri", tri}}, "UTC");
    ASSERT_TRUE(r.is_object());
    const auto& rt = r.at("textes").get_array();
    for (std::size_t i = 0; i < entrees.size(); ++i) {
        const auto& [s, n] = entrees[i];
        const auto& js = rt[i].get_object();
        // The trace shows the input as escaped JSON, so invisible characters and stray bytes stay
        // readable in the failure output.
        SCOPED_TRACE(kv::json_js(json::string(s)));
        EXPECT_EQ(longueur(s), static_cast<std::size_t>(js.at("longueur").as_int64()));
        EXPECT_EQ(couper(s, n), str(js.at("coupe")));
        EXPECT_EQ(std::string(rogner(s)), str(js.at("rogne")));
        json::array mots_cpp;
        for (auto m : mots(s)) mots_cpp.push_back(json::string(m));
        // Word lists are compared as serialized arrays, so both their count and their order must
        // match.
        EXPECT_EQ(kv::json_js(mots_cpp), kv::json_js(js.at("mots")));
        EXPECT_EQ(espaces_simples(s), str(js.at("simples")));
        EXPECT_EQ(minuscules(s), str(js.at("minuscules")));
        EXPECT_EQ(majuscules(s), str(js.at("majuscules")));
        EXPECT_EQ(sans_accents(s), str(js.at("sansAccents")));
        EXPECT_EQ(aplatir(s), str(js.at("aplati")));
    }
    const auto& rtri = r.at("tri").get_array();
    for (std::size_t i = 0; i < listes.size(); ++i) {
        // Sorted on a copy with tri_stable, so strings that comparer_fr ranks equal keep their
        // input order, and that order must be the one node gives.
        auto l = listes[i];
        tri_stable(l.begin(), l.end(),
                   [](const std::string& a, const std::string& b) { return comparer_fr(a, b); });
        json::array a;
        for (auto& s : l) a.push_back(json::string(s));
        EXPECT_EQ(kv::json_js(a), kv::json_js(rtri[i]));
    }
}

// Each number is checked three ways (rounded, fixed to f digits, plain text) and each string is
// parsed four ways, all rendered through texte_nombre so NaN, infinities and signs compare as
// text.
TEST_F(ReferenceNode, NombresCommeJavaScript) {
    std::mt19937 g(7);
    std::vector<std::pair<double, int>> nombres;
    const double fixes[] = {0.5,   -0.5,    1.5,  2.5,   -2.5,       0.49999999999999994,
                            1.005, 2.675,   1.45, 8.345, -1.005,     0.000001,
                            1e-7,  123.456, 1e20, 1e21,  -0.0000001, 4503599627370495.5,
                            9.995, 0.045};
    // Each fixed value is paired with 0, 1, 2 and 3 digits, giving four cases per value.
    for (double x : fixes)
        for (int f : {0, 1, 2, 3}) nombres.emplace_back(x, f);
    std::uniform_real_distribution<double> u(-1000, 1000);
    std::uniform_int_distribution<int> ch(0, 6);
    for (int i = 0; i < 300; ++i) {
        double x = u(g);
        if (i % 3 == 0) x = std::round(x * 1000) / 1000;  // few decimals: where ties live
        // Every fifth value is snapped to a multiple of 0.5, a tie for rounding; when i is a
        // multiple of 15, as with i = 0, both steps run and the half snap is applied last.
        if (i % 5 == 0) x = std::round(x * 2) / 2;
        // Digit counts for fixe are drawn from 0 to 6.
        nombres.emplace_back(x, ch(g));
    }
    // Adjacent literals with no comma between them make one entry, so two entries here are each
    // built from two pieces. Ending a literal right after a \x escape stops the escape from
    // reading the following digits as more hex.
    const std::vector<std::string> chaines = {" 12 ",
                                              "0x1F",
                                              "0X1f",
                                              "1e3",
                                              ".5",
                                              "5.",
                                              "+7",
                                              "-0",
                                              "Infinity",
                                              "-Infinity",
                                              "+Infinity",
                                              "abc",
                                              "",
                                              "   ",
                                              "1_000",
                                              "12px",
                                              "0b101",
                                              "0o17",
                                              "1e",
                                              "00012",
                                              "\xC2\xA0"
                                              "12\xC2\xA0",
                                              "\xD9\xA3",
                                              "1.5e-3",
                                              "-.5e2",
                                              "3,5",
                                              "1e400",
                                              "-1e-400",
                                              "0x",
                                              "12.34.56",
                                              "\xE2\x80\xAF"
                                              "7",
                                              "9007199254740993",
                                              "0.1e1",
                                              "infinity"};
    json::array jn, jc;
    for (auto& [x, f] : nombres) jn.push_back(json::object{{"x", x}, {"f", f}});
    for (auto& s : chaines) jc.push_back(json::string(s));
    auto r = executer_node(json::object{{"nombres", jn}, {"chaines", jc}}, "UTC");
    ASSERT_TRUE(r.is_object());
    for (std::size_t i = 0; i < nombres.size(); ++i) {
        auto [x, f] = nombres[i];
        const auto& js = r.at("nombres").get_array()[i];
        // The trace prints x as JavaScript would, so the failing number is shown exactly.
        SCOPED_TRACE(kv::nombre_js(x) + " f=" + std::to_string(f));
        EXPECT_EQ(texte_nombre(arrondi(x)), str(js.at("round")));
        EXPECT_EQ(fixe(x, f), str(js.at("fixed")));
        EXPECT_EQ(texte_nombre(x), str(js.at("texte")));
    }
    for (std::size_t i = 0; i < chaines.size(); ++i) {
        const auto& js = r.at("chaines").get_array()[i];
        SCOPED_TRACE(chaines[i]);
        // Every string goes through all four parsers, including radix 10 and radix 16 integer
        // parsing, so prefixes, signs and junk are judged under each reading.
        EXPECT_EQ(texte_nombre(nombre(chaines[i])), str(js.at("nombre")));
        EXPECT_EQ(texte_nombre(nombre_flottant(chaines[i])), str(js.at("flottant")));
        EXPECT_EQ(texte_nombre(entier_texte(chaines[i], 10)), str(js.at("entier")));
        EXPECT_EQ(texte_nombre(entier_texte(chaines[i], 16)), str(js.at("entier16")));
    }
}

namespace {
// JSON text with numbers written in every legal way, strings with escapes and raw text.
std::string json_aleatoire(std::mt19937& g, int profondeur) {
    // Past depth 3 only kinds 0 to 4 are drawn, all scalars, so nesting stops there. Above it
    // arrays and objects can appear, and strings, which take two of the kinds, come up twice as
    // often as numbers.
    std::uniform_int_distribution<int> genre(0, profondeur > 3 ? 4 : 6);
    // Spellings cover exponents in both cases, explicit plus signs, minus zero, integers longer
    // than a double holds, and exponents far outside the double range, so both parsers must round,
    // overflow and underflow alike.
    static const std::vector<std::string> nombres = {"0",
                                                     "-0",
                                                     "1",
                                                     "-1",
                                                     "1.0",
                                                     "1E5",
                                                     "1e+5",
                                                     "-0.0",
                                                     "1e-7",
                                                     "0.1",
                                                     "123456789012345680000",
                                                     "123456789012345678901234567890",
                                                     "9007199254740993",
                                                     "1.7976931348623157e309",
                                                     "5e-324",
                                                     "2.5e-400",
                                                     "0.30000000000000004",
                                                     "1e21",
                                                     "100000000000000000000",
                                                     "3.14159",
                                                     "-2.675e-3",
                                                     "4e2"};
    static const std::vector<std::string> echappes = {
        "\\n",     "\\\"",     "\\\\", "\\/",     "\\u00e9", "\\ud83d\\ude00",
        "\\ud800", "\\udc00x", "\\t",  "\\u0001", "\\u2028", "\\b"};
    switch (genre(g)) {
        case 0:
            return nombres[std::uniform_int_distribution<std::size_t>(0, nombres.size() - 1)(g)];
        case 1:
            return std::uniform_int_distribution<int>(0, 1)(g) ? "true" : "null";
        case 2:
        case 3: {
            std::string s = "\"";
            for (int i = std::uniform_int_distribution<int>(0, 5)(g); i > 0; --i) {
                // About one chunk in three is an escape; the rest is raw text from the shared
                // pieces.
                if (std::uniform_int_distribution<int>(0, 2)(g) == 0) {
                    s += echappes[std::uniform_int_distribution<std::size_t>(
                        0, echappes.size() - 1)(g)];
                } else {
                    std::string t = texte_aleatoire(g, 2);
                    for (char c : t)
                        if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20) c = '.';
                    // Raw lone surrogates are not UTF-8: JSON text carries them escaped only.
                    if (t.find("\xED\xA0") != std::string::npos ||
                        t.find("\xED\xB0") != std::string::npos)
                        t = "x";
                    s += t;
                }
            }
            return s + "\"";
        }
        case 4:
            // A bare integer padded with spaces, so whitespace around a value is exercised.
            return "  " + std::to_string(std::uniform_int_distribution<int>(-50, 50)(g)) + " ";
        case 5: {
            std::string s = "[";
            for (int i = std::uniform_int_distribution<int>(0, 4)(g); i > 0; --i) {
                s += json_aleatoire(g, profondeur + 1);
                // A comma follows every element but the last, so the array punctuation is always
                // valid.
                if (i > 1) s += ",";
            }
            return s + "]";
        }
        default: {
            // "a" appears twice in the key list, so objects with a repeated key occur and both
            // sides must serialize them the same way; the space before each colon exercises
            // whitespace there.
            static const std::vector<std::string> cles = {"a", "b", "id", "é", "a"};
            std::string s = "{";
            for (int i = std::uniform_int_distribution<int>(0, 4)(g); i > 0; --i) {
                s += "\"" +
                     cles[std::uniform_int_distribution<std::size_t>(0, cles.size() - 1)(g)] +
                     "\" : ";
                s += json_aleatoire(g, profondeur + 1);
                if (i > 1) s += ",";
            }
            return s + "}";
        }
    }
}
}  // namespace

// Twelve fixed malformed or edge texts come first, then 300 generated ones. For each, lire_json
// must accept exactly when JavaScript does, and an accepted value must print the same both compact
// and with a two-space indent.
TEST_F(ReferenceNode, JsonCommeJavaScript) {
    std::mt19937 g(42);
    std::vector<std::string> textes = {"",           "[1,]",      "{\"a\":1,}", "01",
                                       "[\"a\tb\"]", "\"\\x41\"", "nul",        "1 2",
                                       "{\"a\" 1}",  "[1e]",      "-",          "\"\\ud83d\""};
    for (int i = 0; i < 300; ++i) textes.push_back(json_aleatoire(g, 0));
    json::array ja;
    for (auto& t : textes) ja.push_back(json::string(t));
    auto r = executer_node(json::object{{"json", ja}}, "UTC");
    ASSERT_TRUE(r.is_object());
    for (std::size_t i = 0; i < textes.size(); ++i) {
        SCOPED_TRACE(textes[i]);
        const auto& js = r.at("json").get_array()[i];
        kv::ErreurJson e;
        auto v = kv::lire_json(textes[i], e);
        // ASSERT ends the whole test at the first disagreement on acceptance, so later cases go
        // unreported.
        ASSERT_EQ(v.has_value(), js.at("ok").as_bool());
        // A rejected text has nothing more to compare.
        if (!v) continue;
        EXPECT_EQ(kv::json_js(*v), str(js.at("texte")));
        EXPECT_EQ(kv::json_js_indente(*v, 2), str(js.at("indente")));
    }
}

// The same instants, local field tuples and date strings go to node once per zone. TZ is set to
// that zone for node, while the C++ side uses Fuseau::nomme on the same name.
TEST_F(ReferenceNode, DatesCommeJavaScriptDansPlusieursFuseaux) {
    std::mt19937 g(99);
    std::vector<double> instants = {0,
                                    -1,
                                    86399999,
                                    951782400000,
                                    -62198755200000,
                                    253402300799999,
                                    1711846800000,
                                    1711846799999,
                                    1729990800000,
                                    1729987200000,
                                    1710054000000,
                                    1730613600000};
    std::uniform_real_distribution<double> u(-2e12, 4.2e12);
    // Random instants are floored to whole milliseconds, as JavaScript times are.
    for (int i = 0; i < 150; ++i) instants.push_back(std::floor(u(g)));
    // Around the 2024 changes of Paris, New York, Lord Howe (half-hour shift) and Santiago.
    for (double base :
         {1711846800000.0, 1729990800000.0, 1710054000000.0, 1712415600000.0, 1712458800000.0})
        for (int h = -3; h <= 3; ++h) instants.push_back(base + h * 1800000.0 + 1234);
    // Tuples are year, month, day, hour, minute, with months running 1 to 12, so the fixed cases
    // with month 13 or 0, day 30 of February, hour 25 and minute 61 test that overflow into the
    // next unit matches JavaScript.
    std::vector<std::array<int, 5>> locales = {
        {2024, 3, 31, 2, 30}, {2024, 10, 27, 2, 30}, {2024, 3, 10, 2, 30},  {2024, 11, 3, 1, 30},
        {2024, 13, 1, 0, 0},  {2024, 2, 30, 25, 61}, {1900, 1, 1, 0, 0},    {2024, 4, 7, 1, 45},
        {2024, 10, 6, 2, 15}, {2024, 0, 0, 0, 0},    {1969, 12, 31, 23, 59}};
    std::uniform_int_distribution<int> an(1950, 2080), mo(1, 12), jo(1, 28), he(0, 23), mi(0, 59);
    // Random days stop at 28, so every generated tuple is a real calendar day.
    for (int i = 0; i < 80; ++i) locales.push_back({an(g), mo(g), jo(g), he(g), mi(g)});
    const std::vector<std::string> dates = {"2024-03-05",
                                            "2024-03-05T10:20",
                                            "2024-03-05T10:20:30.123Z",
                                            "2024-03-05T10:20:30+02:00",
                                            "2024-03-05T10:20:30.1234567Z",
                                            "2024-02-30",
                                            "2024-02-29",
                                            "2023-02-29",
                                            "2024-03-05 10:20",
                                            "+002024-03-05T00:00:00Z",
                                            "2024",
                                            "2024-03",
                                            "2024-13-01",
                                            "2024-03-05T24:00",
                                            "2024-03-05T24:00:01",
                                            "2024-03-31T02:30",
                                            "2024-10-27T02:30:00",
                                            "2024-03-05T10:20:30-0530",
                                            "2024-03-05T10:20:30z",
                                            "2024-03-05T10:20Z",
                                            "abc",
                                            "",
                                            "2024-3-5",
                                            "-000001-01-01T00:00:00Z",
                                            "2024-03-05T10:20:30.5+01:00"};
    json::array ji, jl, jd;
    for (double x : instants) ji.push_back(x);
    for (auto& l : locales) jl.push_back(json::array{l[0], l[1], l[2], l[3], l[4]});
    for (auto& d : dates) jd.push_back(json::string(d));
    for (std::string zone : {"Europe/Paris", "America/New_York", "Asia/Kolkata",
                             "Australia/Lord_Howe", "America/Santiago", "UTC"}) {
        SCOPED_TRACE(zone);
        Fuseau f = Fuseau::nomme(zone);
        auto r =
            executer_node(json::object{{"instants", ji}, {"locales", jl}, {"dates", jd}}, zone);
        ASSERT_TRUE(r.is_object());
        for (std::size_t i = 0; i < instants.size(); ++i) {
            SCOPED_TRACE(kv::nombre_js(instants[i]));
            const auto& js = r.at("instants").get_array()[i];
            EXPECT_EQ(jour_local(instants[i], f), str(js.at("jour")));
            // When iso yields no value the string "?" is compared, so the reference must write "?"
            // for the same instants.
            EXPECT_EQ(iso(instants[i]).value_or("?"), str(js.at("iso")));
            auto d = decomposer(instants[i], f);
            // Fields are compared as one serialized array, in this order, against node's champs.
            json::array champs{d.annee,  d.mois,    d.jour, d.heure,
                               d.minute, d.seconde, d.ms,   d.jour_semaine};
            EXPECT_EQ(kv::json_js(champs), kv::json_js(js.at("champs")));
        }
        for (std::size_t i = 0; i < locales.size(); ++i) {
            auto& l = locales[i];
            SCOPED_TRACE(kv::json_js(jl[i]));
            // Seconds and milliseconds are always 0 here.
            double ms = composer(l[0], l[1], l[2], l[3], l[4], 0, 0, f);
            EXPECT_EQ(kv::nombre_js(ms), kv::json_js(r.at("locales").get_array()[i]));
        }
        for (std::size_t i = 0; i < dates.size(); ++i) {
            SCOPED_TRACE(dates[i]);
            double ms = lire_date(dates[i], f);
            const auto& js = r.at("dates").get_array()[i];
            // A NaN result is compared as null, which is how JSON.stringify writes NaN; any other
            // result goes through nombre_js.
            EXPECT_EQ(std::isnan(ms) ? std::string("null") : kv::nombre_js(ms), kv::json_js(js));
        }
    }
}

// Each of the 20 patterns runs against every subject, ten fixed and thirty generated, giving 800
// cases in one node run.
TEST_F(ReferenceNode, ExpressionsCommeJavaScript) {
    struct Motif {
        const char* motif;
        const char* drapeaux;
        const char* remplacement;
    };
    const Motif motifs[] = {
        {"\\bprix\\b", "i", "[$&]"},
        {"(\\d+)\\s*€", "g", "$1 euros"},
        {"[a-zé]+", "gi", "<$&>"},
        {"^\\s+|\\s+$", "g", ""},
        {"(?<mot>\\w+)@", "g", "$<mot>#"},
        {".", "g", "."},
        {"\\w+", "g", "$$"},
        {"x*", "g", "-"},
        {"(a)|(b)", "g", "[$1|$2]"},
        {"é", "i", "E"},
        {"[^]", "", "$'"},
        {"ça co[uû]te", "i", "`$`"},
        {"\\d{4}", "g", "####"},
        {"€$", "", "EUR"},
        {"^.+$", "gm", "L"},
        {"\\s+", "g", " "},
        {"[\\u2018\\u2019]", "g", "'"},
        {"(\\S+)\\s+(\\S+)", "", "$2 $1"},
        {"trop\\s+cher|hors de prix", "gi", "PRIX"},
        {"😀|🇫🇷", "g", "E"},
    };
    std::mt19937 g(5);
    std::vector<std::string> sujets = {"Le prix est trop cher, 1200 € !",
                                       "ÉTÉ été Été",
                                       "  a b  ",
                                       "",
                                       "aaa@b.fr bob@x",
                                       "ça coûte 20€",
                                       "12345 678",
                                       "l’offre ‘est’ là",
                                       "x\nyz\r\nw",
                                       "😀a🇫🇷b"};
    for (int i = 0; i < 30; ++i) sujets.push_back(texte_aleatoire(g, 10));
    json::array jr;
    std::vector<std::pair<const Motif*, std::string>> cas;
    for (auto& m : motifs)
        for (auto& s : sujets) {
            cas.emplace_back(&m, s);
            jr.push_back(json::object{{"motif", m.motif},
                                      {"drapeaux", m.drapeaux},
                                      {"sujet", s},
                                      {"remplacement", m.remplacement}});
        }
    auto r = executer_node(json::object{{"regex", jr}}, "UTC");
    ASSERT_TRUE(r.is_object());
    for (std::size_t i = 0; i < cas.size(); ++i) {
        const auto& [m, s] = cas[i];
        SCOPED_TRACE(std::string(m->motif) + " /" + m->drapeaux + " on " +
                     kv::json_js(json::string(s)));
        const auto& js = r.at("regex").get_array()[i];
        std::string d = m->drapeaux;
        std::string sans_g = d;
        std::erase(sans_g, 'g');
        // Three objects per case. re keeps the given flags and is used for remplacer. simple drops
        // g, so teste, chercher and decouper get first-match behaviour without the lastIndex state
        // that g brings in JavaScript. tout forces g, so toutes lists every match.
        Regex re(m->motif, d), simple(m->motif, sans_g),
            tout(m->motif, d.find('g') == std::string::npos ? d + "g" : d);
        EXPECT_EQ(simple.teste(std::string_view(s)), js.at("test").as_bool());
        auto c = simple.chercher(std::string_view(s));
        if (js.at("exec").is_null()) {
            EXPECT_FALSE(c.has_value());
        } else if (!c) {
            // No groups are compared in this branch, since there is no C++ match to read them
            // from.
            ADD_FAILURE() << "no match where JavaScript finds one";
        } else {
            EXPECT_EQ(static_cast<std::int64_t>(c->index), js.at("exec").at("index").as_int64());
            json::array gr;
            // Groups are held as UTF-16 and converted back to UTF-8; a group that took no part
            // becomes null, as an undefined array entry does in JSON.stringify output.
            for (auto& x : c->groupes)
                if (x)
                    gr.push_back(json::string(depuis_utf16(*x)));
                else
                    gr.push_back(nullptr);
            EXPECT_EQ(kv::json_js(gr), kv::json_js(js.at("exec").at("groupes")));
        }
        json::array idx;
        // Only the positions of the matches are compared for toutes.
        for (auto& x : tout.toutes(std::string_view(s))) idx.push_back(x.index);
        EXPECT_EQ(kv::json_js(idx), kv::json_js(js.at("toutes")));
        EXPECT_EQ(re.remplacer(s, std::string_view(m->remplacement)), str(js.at("remplace")));
        json::array dec;
        for (auto& x : simple.decouper(s)) dec.push_back(json::string(x));
        EXPECT_EQ(kv::json_js(dec), kv::json_js(js.at("decoupe")));
    }
}
