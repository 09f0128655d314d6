// The JSON reader reads like JSON.parse (numbers as doubles, exact) and refuses what it refuses.
#include <gtest/gtest.h>

#include "commun/json_js.hpp"

namespace {
// Returns the re-serialised value on success, or "ERREUR " followed by the reader's message, so
// one string comparison covers both outcomes.
std::string relu(std::string_view t) {
    kv::ErreurJson e;
    auto v = kv::lire_json(t, e);
    return v ? kv::json_js(*v) : "ERREUR " + e.message();
}
}  // namespace

TEST(LireJson, NombresExactsCommeJavaScript) {
    struct Cas {
        const char* entree;
        const char* sortie;
    };
    // Each entry shows how JSON.parse then JSON.stringify render the number: 9007199254740993
    // rounds to the nearest double, 2^53; -0 prints as 0; 1e400 overflows to infinity, which
    // prints as null; -2.5e-400 underflows to a zero; 1e21 is written with an exponent.
    const Cas cas[] = {
        {"123456789012345680000", "123456789012345680000"},
        {"9007199254740993", "9007199254740992"},
        {"1.0", "1"},
        {"-0", "0"},
        {"1e400", "null"},
        {"-2.5e-400", "0"},
        {"0.1", "0.1"},
        {"1E+2", "100"},
        {"5e-324", "5e-324"},
        {"[1e21,1e-7]", "[1e+21,1e-7]"},
    };
    for (auto c : cas) EXPECT_EQ(relu(c.entree), c.sortie) << c.entree;
    kv::ErreurJson e;
    // Integers that fit are kept as int64 values, while their text matches the double form.
    EXPECT_TRUE(kv::lire_json("12", e)->is_int64());
}

TEST(LireJson, TextesEtCles) {
    // A repeated key keeps the last value but the position of its first appearance.
    EXPECT_EQ(relu(R"({"a":1,"b":2,"a":3})"), R"({"a":3,"b":2})");
    EXPECT_EQ(relu(R"("\ud83d\ude00\u00e9\/")"), "\"😀é/\"");
    // An escaped lone surrogate has no UTF-8 form, so it is written back as the same escape.
    EXPECT_EQ(relu(R"("\ud800x")"), R"("\ud800x")");  // a lone surrogate survives
    EXPECT_EQ(relu("\"a\xFF"
                   "b\xE2\x82\""),
              "\"a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD\"");  // invalid UTF-8
    // The raw bytes of an encoded surrogate are refused as UTF-8 by this reader and give one
    // replacement per byte, three in all.
    EXPECT_EQ(relu("\"\xED\xA0\x80\""), "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"");
}

TEST(LireJson, RefusAvecPosition) {
    const char* invalides[] = {"",        " ",   "[1,]", "{\"a\":1,}", "01",   "[\"a\tb\"]",
                               "\"\\x\"", "nul", "1 2",  "{a:1}",      "[",    "\"abc",
                               "-",       "1.",  ".5",   "+1",         "[1e]", "\"\\u12\""};
    for (auto t : invalides) EXPECT_TRUE(relu(t).starts_with("ERREUR")) << t;
    // The position is the zero-based offset of the offending token: the brace is the fourth
    // character, at index 3.
    EXPECT_EQ(relu("[1,}"), "ERREUR Unexpected token '}' in JSON at position 3");
    // Input that stops inside a value gives the end-of-input message instead of a position.
    EXPECT_EQ(relu("[1,"), "ERREUR Unexpected end of JSON input");
}

// Nesting is capped somewhere between 200 and 300 levels; both overloads, with ErreurJson and with
// boost::system::error_code, refuse the deeper text.
TEST(LireJson, ImbricationBornee) {
    std::string profond(300, '[');
    profond += std::string(300, ']');
    kv::ErreurJson e;
    EXPECT_FALSE(kv::lire_json(profond, e));
    EXPECT_EQ(e.genre, kv::ErreurJson::Genre::profondeur);
    boost::system::error_code ec;
    kv::lire_json(profond, ec);
    EXPECT_TRUE(ec);
    std::string ok(200, '[');
    ok += std::string(200, ']');
    EXPECT_TRUE(kv::lire_json(ok, e));
}

TEST(JsonJs, IndentationCommeStringify) {
    kv::ErreurJson e;
    auto v = kv::lire_json(R"({"a":[],"b":{},"c":[1,{"d":null}]})", e);
    EXPECT_EQ(kv::json_js_indente(*v, 2),
              "{\n  \"a\": [],\n  \"b\": {},\n  \"c\": [\n    1,\n    {\n      \"d\": null\n    "
              "}\n  ]\n}");
}
