// Call metrics and the cost model. Expected costs come from a plain JavaScript reading of the
// rules.
#include <gtest/gtest.h>

#include "outils.hpp"

using kv::moteur::Moteur;
namespace json = boost::json;
using kv::json_js;

// Segments without times get a duration estimated from the word count: 260 words give 100 seconds,
// that is 2.6 words per second.
TEST(Metriques, TranscriptSansTempsEtBlocs) {
    Moteur m(options_test());
    std::string mots;
    for (int i = 0; i < 260; ++i) mots += "mot ";
    json::array t{json::object{{"locuteur", "vous"}, {"texte", mots}}};
    json::value r = appeler_json(m, "metriques", {json_js(t), ""});
    EXPECT_EQ(r.at("dureeSec"), 100);
    // With a single speaker, that speaker holds the whole share and the whole call is one
    // monologue.
    EXPECT_EQ(r.at("partVous"), 100);
    EXPECT_EQ(r.at("plusLongMonologueSec"), 100);

    // Two salesperson turns 1.2 s apart form one block; 2 s apart, two.
    struct Cas {
        int ecart;
        int blocs;
    };
    for (auto c : {Cas{1200, 2}, Cas{2000, 3}}) {
        // In both cases the prospect starts 1 s before the second salesperson turn ends, which
        // counts as one interruption, and only "Comment allez-vous ?" counts as a question.
        json::array s{json::object{{"locuteur", "vous"},
                                   {"texte", "Bonjour. Comment allez-vous ?"},
                                   {"debutMs", 0},
                                   {"finMs", 3000}},
                      json::object{{"locuteur", "vous"},
                                   {"texte", "Je vous explique."},
                                   {"debutMs", 3000 + c.ecart},
                                   {"finMs", 6000 + c.ecart}},
                      json::object{{"locuteur", "prospect"},
                                   {"texte", "Oui allez-y"},
                                   {"debutMs", 5000 + c.ecart},
                                   {"finMs", 9000 + c.ecart}}};
        json::value x = appeler_json(m, "metriques", {json_js(s), "0"});
        EXPECT_EQ(x.at("nbEchanges"), c.blocs) << c.ecart;
        EXPECT_EQ(x.at("interruptions"), 1) << c.ecart;
        EXPECT_EQ(x.at("questionsVous"), 1) << c.ecart;
        // The duration is the last end time rounded to whole seconds: 10.2 s gives 10 for a 1200
        // ms gap, and 11.0 s gives 11 for 2000 ms.
        EXPECT_EQ(x.at("dureeSec"), (9000 + c.ecart) / 1000.0 >= 10.5 ? 11 : 10) << c.ecart;
    }
    // An empty transcript gives every metric as 0, with all keys present.
    EXPECT_EQ(
        appeler(m, "metriques", {"[]", ""}),
        R"({"dureeSec":0,"partVous":0,"partProspect":0,"questionsVous":0,"plusLongMonologueSec":0,"motsParMinute":0,"interruptions":0,"nbEchanges":0})");
}

TEST(Metriques, CompterQuestions) {
    Moteur m(options_test());
    // A sentence counts as a question when it holds a question word, even with no question mark,
    // in French or English; "Commentaire" shows the word must match whole, and the typographic
    // apostrophe is accepted.
    const std::pair<const char*, int> cas[] = {
        {"Et alors comment vous faites aujourd'hui.", 1},
        {"Je vois.", 0},
        {"Ok, d'accord, quels sont vos délais. Super.", 1},
        {"Qu’est-ce qui bloque. Vous avez un budget ? Et du coup combien.", 3},
        {"How do you handle this. Do you have a budget.", 2},
        {"Commentaire noté.", 0},
    };
    for (auto [t, n] : cas) EXPECT_EQ(appeler(m, "compterQuestions", {t}), std::to_string(n)) << t;
}

TEST(Couts, EvaluationsEtUnites) {
    Moteur m(options_test());
    struct Cas {
        const char* action;
        // Each expected string is coutUsd, coutEur and jetons in their JSON form, joined by
        // spaces.
        const char* attendu;  // coutUsd, coutEur, jetons
    };
    // Euros are 0.86 of dollars and jetons are 100 per euro, rounded to two decimals, so 0.00645
    // euros give 0.65 jetons; transcription cost scales with the channel count, two channels
    // costing twice one.
    const Cas cas[] = {
        {R"({"action":"analyse","modele":"claude-sonnet-5-5","usage":{"input_tokens":1000000}})",
         "2 1.72 172"},
        {R"({"action":"transcription","moteur":"soniox","secondes":1800,"canaux":2,"langue":"fr"})",
         "0.12 0.1032 10.32"},
        {R"({"action":"transcription","moteur":"soniox","secondes":1800,"canaux":1,"langue":"fr"})",
         "0.06 0.0516 5.16"},
        {R"({"action":"objection","modele":"claude-haiku-4-5","usage":{"input_tokens":6000,"output_tokens":300}})",
         "0.0075 0.00645 0.65"},
        // No engine named: an older record, priced as deepgram.
        {R"({"action":"transcription","secondes":90,"canaux":2,"langue":"multi","diarisation":true})",
         "0.0672 0.057792 5.78"},
    };
    for (const auto& c : cas) {
        json::value r = appeler_json(m, "evaluerAction", {c.action, ""});
        std::string v = kv::json_js(r.at("coutUsd")) + " " + kv::json_js(r.at("coutEur")) + " " +
                        kv::json_js(r.at("jetons"));
        EXPECT_EQ(v, c.attendu) << c.action;
    }
    // A model with no tariff gives an error text instead of a result.
    EXPECT_EQ(appeler(m, "evaluerAction", {R"({"action":"libre","modele":"gpt"})", ""}),
              "ERREUR Modèle sans tarif : gpt");
    // Overridden tariffs merge key by key.
    json::value r = appeler_json(
        m, "evaluerAction",
        {R"({"action":"analyse","modele":"claude-sonnet-5-5","usage":{"input_tokens":1000000}})",
         R"({"tauxUsdEur":1,"claude":{"claude-sonnet-5-5":{"entree":3}}})"});
    EXPECT_EQ(r.at("coutEur"), 3);
}

TEST(Couts, EstimationsEtResume) {
    Moteur m(options_test());
    // The call estimate gives a cost per action, and its total jetons must equal the sum of the
    // parts.
    json::value e = appeler_json(m, "estimationAppel", {"{}", ""});
    for (auto k : {"transcription", "aides", "suivi", "brief", "analyse"})
        EXPECT_TRUE(e.at("parAction").as_object().contains(k)) << k;
    double somme = 0;
    for (const auto& [k, v] : e.at("parAction").as_object())
        somme += v.at("jetons").to_number<double>();
    EXPECT_NEAR(e.at("jetons").to_number<double>(), somme, 1e-6);
    json::value rech = appeler_json(m, "estimationRecherche", {""});
    // The research estimate is about 15 jetons, give or take one.
    EXPECT_NEAR(rech.at("jetons").to_number<double>(), 15, 1);

    // One transcribed call only: the average is the estimate.
    std::string lignes =
        R"([{"action":"transcription","appel_id":"a1","cree_le":"2024-06-10T08:00:00Z","jetons":10},
        {"action":"objection","appel_id":"a1","cree_le":"2024-06-10T08:00:00Z","jetons":30},
        {"action":"murmur","appel_id":null,"cree_le":"2024-06-11T08:00:00Z","jetons":"x"}])";
    // The row whose jetons are not a number is left out of the total, so 10 and 30 give 40;
    // assistance takes 30 of the 40, 75 percent, and comes first.
    json::value r =
        appeler_json(m, "resumeConsommation", {lignes, R"({"jetonsParAppelEstime":42})", ""});
    EXPECT_EQ(r.at("utilises"), 40);
    EXPECT_EQ(r.at("sourceMoyenne"), "estimation");
    EXPECT_EQ(r.at("moyenneParAppel"), 42);
    EXPECT_EQ(r.at("parAction").at(0).at("label"), "Assistance");
    EXPECT_EQ(r.at("parAction").at(0).at("part"), 75);
    std::string deux =
        R"([{"action":"transcription","appel_id":"a1","cree_le":"2024-06-10","jetons":10},
        {"action":"transcription","appel_id":"a2","cree_le":"2024-06-11","jetons":20}])";
    // Two transcribed calls give a real average, (10 + 20) / 2 = 15, and the call list starts with
    // a2, the later of the two.
    r = appeler_json(m, "resumeConsommation", {deux, R"({"langue":"en"})", ""});
    EXPECT_EQ(r.at("sourceMoyenne"), "reelle");
    EXPECT_EQ(r.at("moyenneParAppel"), 15);
    EXPECT_EQ(r.at("appels").at(0).at("appelId"), "a2");
}
