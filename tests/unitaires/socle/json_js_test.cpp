/*
 * Checks that kv::nombre_js writes doubles the way JavaScript converts numbers to text, including
 * negative zero, the 1e21 and 1e-7 switches to exponent form, and the extreme doubles. It also
 * checks that kv::json_js keeps insertion order, escapes quotes, newlines and control bytes, and
 * writes NaN as null.
 */
#include "commun/json_js.hpp"

#include <gtest/gtest.h>

TEST(JsonJs, NombresCommeJavaScript) {
    struct Cas {
        double d;
        const char* js;
    };
    const Cas cas[] = {
        {40, "40"},
        {-0.0, "0"},
        {1.5, "1.5"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1e21, "1e+21"},
        {1e20, "100000000000000000000"},
        {1e-7, "1e-7"},
        {0.000001, "0.000001"},
        {-123.456, "-123.456"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
    };
    for (auto c : cas) EXPECT_EQ(kv::nombre_js(c.d), c.js);
}

TEST(JsonJs, TexteEtOrdre) {
    boost::json::object o;
    o["z"] = 1;
    o["a"] = "l\"é\n\x01";
    o["n"] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(kv::json_js(o), R"({"z":1,"a":"l\"é\n\u0001","n":null})");
}
