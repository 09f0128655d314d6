// The analysis's numbers against the same rules run by Node: generated metrics, dimensions,
// sentiments and process shares, including the halves where Math.round differs from rounding
// half away from zero.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "outils.hpp"

namespace json = boost::json;
using kv::moteur::Moteur;

namespace {

// Writes the cases to cas.json in a temporary folder, runs the Node reference script on that file
// with its standard output sent to sortie.json, then parses that output. The returned value stays
// null if node exits with a non-zero status or the output does not parse. The folder is removed
// before returning.
json::value node(const json::object& cas) {
    // The process id in the folder name keeps test processes that run at the same time from
    // sharing files.
    auto dossier =
        std::filesystem::temp_directory_path() / ("kv_ref_analyse_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dossier);
    {
        // The inner block closes the stream, so cas.json is fully written before node opens it.
        std::ofstream f(dossier / "cas.json", std::ios::binary);
        f << kv::json_js(cas);
    }
    // KV_REFERENCE_ANALYSE_JS is joined by literal concatenation, so it must expand to a string
    // literal. Each path is single-quoted for the shell.
    std::string cmd = "node '" KV_REFERENCE_ANALYSE_JS "' '" + (dossier / "cas.json").string() +
                      "' > '" + (dossier / "sortie.json").string() + "'";
    json::value r;
    // The output is read only when the command exits with status 0.
    if (std::system(cmd.c_str()) == 0) {
        std::ifstream f(dossier / "sortie.json", std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        kv::ErreurJson e;
        if (auto v = kv::lire_json(ss.str(), e)) r = *v;
    }
    std::filesystem::remove_all(dossier);
    return r;
}

}  // namespace

TEST(AnalyseNode, ScoresCommeJavaScript) {
    // Skips rather than fails on a machine where node cannot be started.
    if (std::system("node --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "node absent";
    // The fixed seed gives the same 200 cases on every run, so a failure printed below can be
    // replayed.
    std::mt19937 g(2026);
    auto entier = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(g); };
    const char* dims[] = {"decouverte", "engagement", "valeur", "ecoute", "objections", "closing"};
    json::array express, plafonds, framework;
    for (int i = 0; i < 200; ++i) {
        json::object met{{"dureeSec", entier(0, 4000)},
                         {"questionsVous", entier(0, 40)},
                         {"plusLongMonologueSec", entier(0, 300)},
                         {"nbEchanges", entier(0, 200)}};
        // Leaves partVous out when i is a multiple of 5 (0, 5, 10, …), so the path without a
        // speaking share is compared too.
        if (i % 5) met["partVous"] = entier(0, 100);
        // Each entry is [metrics, detections 0–6, helps 0–8, moments 0–4], in the order
        // scoreExpress takes its four arguments below.
        express.push_back(json::array{met, entier(0, 6), entier(0, 8), entier(0, 4)});
        json::object d;
        // Scores run from -10 to 110, and .5 is added when i is not a multiple of 3. This covers
        // values outside the bounds and halves, where the rounding rule matters.
        for (auto k : dims) d[k] = entier(-10, 110) + (i % 3 ? 0.5 : 0.0);
        // Sentiments on exact hundredth halves (-0.125, 0.375, ...) and beyond the bounds.
        double sentiment = (entier(-120, 120) * 2 + 1) / 200.0 * (i % 7 ? 1 : 2);
        // A question count of 0–2 and a share of 60–95 straddle the thresholds that the caps test
        // on.
        json::object met2{{"questionsVous", entier(0, 2)}, {"partVous", entier(60, 95)}};
        // datee is true for even i. The check below then adds a dated next step, so the closing
        // cap applies only to odd cases.
        plafonds.push_back(json::object{{"analyse", json::object{{"score", entier(-5, 105) + 0.5},
                                                                 {"dimensions", d},
                                                                 {"sentiment", sentiment},
                                                                 {"datee", i % 2 == 0}}},
                                        {"met", met2}});
        // deroule is null when i is a multiple of 3, and qualification (next line) when i is a
        // multiple of 4. This exercises the blend without a flow score or a grid score.
        json::value dv = i % 3 ? json::value(entier(0, 100)) : json::value(nullptr);
        json::value qv = i % 4 ? json::value(entier(0, 100)) : json::value(nullptr);
        framework.push_back(json::array{entier(0, 100), dv, qv, entier(0, 60)});
    }
    json::object cas{{"express", express}, {"plafonds", plafonds}, {"framework", framework}};
    // All 600 cases go to Node in one run. A null answer stops the test at the assertion that
    // follows.
    json::value attendu = node(cas);
    ASSERT_TRUE(attendu.is_object()) << "Node n'a pas répondu";

    Moteur m(options_test());
    for (std::size_t i = 0; i < express.size(); ++i) {
        const auto& x = express[i].as_array();
        std::string r =
            appeler(m, "scoreExpress",
                    {kv::json_js(x[0]), kv::json_js(x[1]), kv::json_js(x[2]), kv::json_js(x[3])});
        // Both sides go through kv::json_js. The serialised text must match, so number formatting
        // is compared as well as the value.
        EXPECT_EQ(r, kv::json_js(attendu.at("express").at(i))) << kv::json_js(x);
    }
    for (std::size_t i = 0; i < plafonds.size(); ++i) {
        const auto& c = plafonds[i];
        // Rebuilds the raw model answer shape from the generated case: each dimension becomes an
        // object holding only its score.
        json::object brut{{"score", c.at("analyse").at("score")},
                          {"sentiment", c.at("analyse").at("sentiment")}};
        json::object dims_brutes;
        for (auto k : dims)
            dims_brutes[k] = json::object{{"score", c.at("analyse").at("dimensions").at(k)}};
        brut["dimensions"] = dims_brutes;
        json::array etapes;
        // The dated step "jeudi" is added only on cases marked datee; the others send an empty
        // step list.
        if (c.at("analyse").at("datee").as_bool())
            etapes.push_back(json::object{{"action", "Démo"}, {"echeance", "jeudi"}});
        brut["prochainesEtapes"] = etapes;
        auto a =
            appeler_json(m, "appliquerPlafonds", {kv::json_js(brut), kv::json_js(c.at("met"))});
        const auto& e = attendu.at("plafonds").at(i);
        // Only score and sentiment are compared against Node; the rest of appliquerPlafonds'
        // answer is not checked here.
        EXPECT_EQ(kv::json_js(a.at("score")), kv::json_js(e.at("score"))) << kv::json_js(c);
        EXPECT_EQ(kv::json_js(a.at("sentiment")), kv::json_js(e.at("sentiment"))) << kv::json_js(c);
    }
    for (std::size_t i = 0; i < framework.size(); ++i) {
        const auto& x = framework[i].as_array();
        // Maps the positional array back to the named members that scoreAvecFramework reads.
        json::object o{
            {"competences", x[0]}, {"deroule", x[1]}, {"qualification", x[2]}, {"part", x[3]}};
        auto r = appeler_json(m, "scoreAvecFramework", {kv::json_js(o)});
        EXPECT_EQ(kv::json_js(r.at("score")), kv::json_js(attendu.at("framework").at(i)))
            << kv::json_js(o);
    }
}
