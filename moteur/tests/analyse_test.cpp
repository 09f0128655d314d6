// The post-call analysis: the model's answer normalised, capped and blended with the process, the
// live objections added back, the effects on the contact, the payloads, the express score and the
// question counter of the deterministic facts. Expected numbers follow JavaScript's Math.round.
#include <gtest/gtest.h>

#include <set>

#include "etat_services.hpp"
#include "moteur/exact/exact.hpp"
#include "moteur/services/metriques.hpp"

namespace json = boost::json;
using kv::exact::membre;
using kv::moteur::Moteur;

namespace {

// Shorthand for kv::json_js, used to compare whole values as text.
std::string js(const json::value& v) {
    return kv::json_js(v);
}

// Throws with the parser's message, so a malformed literal in a test fails loudly instead of
// yielding a null value.
json::value lire(const std::string& s) {
    kv::ErreurJson e;
    auto v = kv::lire_json(s, e);
    if (!v) throw std::runtime_error(e.message());
    return *v;
}

// Calls finaliserAnalyse with six text arguments in order. The defaults are an empty metrics
// object, no process, type "decouverte", no follow-up data and an empty call object.
json::value finaliser(Moteur& m, const std::string& brut, const std::string& met = "{}",
                      const std::string& process = "", const std::string& type = "decouverte",
                      const std::string& relances = "", const std::string& appel = "{}") {
    return appeler_json(m, "finaliserAnalyse", {brut, met, process, type, relances, appel});
}

// Six dimensions at the same score.
std::string dims(int s, int ecoute = -1, int decouverte = -1) {
    // Builds the six-dimension object. ecoute and decouverte take their own score only when given
    // as 0 or more; for example dims(60, 75) gives ecoute 75 and 60 everywhere else.
    auto d = [](int x) { return R"({"score":)" + std::to_string(x) + "}"; };
    return R"({"decouverte":)" + d(decouverte < 0 ? s : decouverte) + R"(,"engagement":)" + d(s) +
           R"(,"valeur":)" + d(s) + R"(,"ecoute":)" + d(ecoute < 0 ? s : ecoute) +
           R"(,"objections":)" + d(s) + R"(,"closing":)" + d(s) + "}";
}

// The fixture's process, as the application passes it.
std::string process_du_miroir(Moteur&) {
    // The engine argument is not used; the process is always the first framework of the
    // kEtatServices fixture, serialised.
    auto v = lire(kEtatServices);
    return js(v.at("frameworks").at(0));
}

}  // namespace

TEST(Analyse, Plafonds) {
    // One capping case: the raw answer, the metrics, then the expected global score, cap list and
    // three dimension scores after capping.
    struct Cas {
        std::string nom, brut, met;
        double score;
        std::string plafonds;  // dimension:max, in order
        double ecoute, decouverte, closing;
    };
    // Appending this dated step keeps the closing cap from firing, so each case isolates the rule
    // it names.
    const std::string datee = R"(,"prochainesEtapes":[{"action":"Démo","echeance":"jeudi 10 h"}])";
    // Worked numbers for these cases. In the first, the mean 70 plus 10 gives 80, so 95 drops to
    // 80. In the fifth, discovery is capped to 30 and closing to 40; the mean becomes
    // (4×70+30+40)/6 = 58.33, plus 10 gives 68.33, rounded to 68, below the raw 70. The last case
    // shows the string "140" and dimension scores of 250 held to 100.
    const std::vector<Cas> cas{
        {"global ramené à la moyenne + 10", R"({"score":95,"dimensions":)" + dims(70) + datee + "}",
         R"({"questionsVous":4,"partVous":50})", 80, "global:80", 70, 70, 70},
        {"parole à 81 % plafonne l'écoute",
         R"({"score":60,"dimensions":)" + dims(60, 75) + datee + "}",
         R"({"questionsVous":4,"partVous":81})", 60, "ecoute:40", 40, 60, 60},
        {"parole à 81 % sous le plafond : rien",
         R"({"score":60,"dimensions":)" + dims(60, 35) + datee + "}",
         R"({"questionsVous":4,"partVous":81})", 60, "", 35, 60, 60},
        {"parole à 80 % exactement : rien",
         R"({"score":60,"dimensions":)" + dims(60, 75) + datee + "}",
         R"({"questionsVous":4,"partVous":80})", 60, "", 75, 60, 60},
        {"aucune question, aucune étape datée",
         R"({"score":70,"dimensions":)" + dims(70) +
             R"(,"prochainesEtapes":[{"action":"Rappeler","echeance":"à définir"}]})",
         R"({"questionsVous":0,"partVous":40})", 68, "decouverte:30,closing:40,global:68", 70, 30,
         40},
        {"score absent : la moyenne arrondie", R"({"dimensions":)" + dims(64) + datee + "}",
         R"({"questionsVous":2})", 64, "", 64, 64, 64},
        {"scores hors bornes et textes",
         R"({"score":"140","dimensions":)" + dims(250) + datee + "}", R"({"questionsVous":2})", 100,
         "", 100, 100, 100},
    };
    // A new engine for each case, so no state carries from one case to the next.
    for (const auto& c : cas) {
        Moteur m(options_test());
        auto a = finaliser(m, c.brut, c.met, "", "decouverte");
        ASSERT_TRUE(a.is_object()) << c.nom << " " << js(a);
        EXPECT_EQ(a.at("score").to_number<double>(), c.score) << c.nom;
        // Flattens the cap list to "dimension:max" joined by commas, in the engine's order, so
        // order is checked too.
        std::string pl;
        for (auto& p : a.at("plafonds").get_array())
            pl += (pl.empty() ? "" : ",") + std::string(p.at("dimension").get_string()) + ":" +
                  js(p.at("max"));
        EXPECT_EQ(pl, c.plafonds) << c.nom;
        EXPECT_EQ(a.at("dimensions").at("ecoute").at("score").to_number<double>(), c.ecoute)
            << c.nom;
        EXPECT_EQ(a.at("dimensions").at("decouverte").at("score").to_number<double>(), c.decouverte)
            << c.nom;
        EXPECT_EQ(a.at("dimensions").at("closing").at("score").to_number<double>(), c.closing)
            << c.nom;
    }
    // The reasons are the user's texts, in the interface language.
    Moteur m(options_test());
    // No dated step is sent here, so besides the speaking cap a closing cap appears, whose reason
    // is checked in English below.
    auto a =
        finaliser(m, R"({"score":60,"dimensions":)" + dims(60, 75) + "}", R"({"partVous":81})");
    EXPECT_EQ(a.at("plafonds").at(0).at("raison"), "Vous avez parlé 81 % du temps.");
    // Switching the language changes the reason texts on the next call to the same engine.
    m.definir_langue("en");
    a = finaliser(m, R"({"score":60,"dimensions":)" + dims(60, 75) + "}", R"({"partVous":81})");
    EXPECT_EQ(a.at("plafonds").at(0).at("raison"), "You spoke 81% of the time.");
    EXPECT_EQ(a.at("plafonds").at(1).at("raison"), "No dated next step.");
}

TEST(Analyse, EcheanceDatee) {
    // A text counts as dated when it names a day, month, date, relative period or number of days.
    // Placeholders such as "à définir", "TBD" or "après validation" do not, nor does an empty
    // text. "aucune date, 2 jours" counts despite its opening words.
    const std::vector<std::pair<std::string, bool>> cas{{"jeudi 10 h", true},
                                                        {"à définir", false},
                                                        {"À fixer ensemble", false},
                                                        {"", false},
                                                        {"TBD", false},
                                                        {"plus tard", false},
                                                        {"le 15/10", true},
                                                        {"fin du mois", true},
                                                        {"Aujourd’hui", true},
                                                        {"semaine prochaine", true},
                                                        {"next week", true},
                                                        {"to be confirmed", false},
                                                        {"mars", true},
                                                        {"Inconnue", false},
                                                        {"après validation", false},
                                                        {"aucune date, 2 jours", true}};
    Moteur m(options_test());
    for (auto& [texte, attendu] : cas)
        EXPECT_EQ(appeler(m, "echeanceDatee", {texte}), attendu ? "true" : "false") << texte;
}

TEST(Analyse, SentimentArrondiCommeMathRound) {
    // Math.round(x * 100) / 100 after holding x in [-1, 1]; -0 is written 0.
    const std::vector<std::pair<std::string, std::string>> cas{
        {"-0.125", "-0.12"}, {"0.125", "0.13"},  {"-0.005", "0"}, {"0.285", "0.28"}, {"-1.7", "-1"},
        {"2", "1"},          {"0.3333", "0.33"}, {"\"x\"", "0"},  {"null", "0"}};
    Moteur m(options_test());
    for (auto& [brut, attendu] : cas) {
        // Each sentiment is wrapped alone in an answer; every other member takes its default.
        auto a = finaliser(m, R"({"sentiment":)" + brut + "}");
        EXPECT_EQ(js(a.at("sentiment")), attendu) << brut;
    }
}

TEST(Analyse, ScoreExpress) {
    // Expected values from the rules run in Node.
    struct Cas {
        std::string met;
        std::string detections, aides, moments;
        std::string attendu;
    };
    // The fourth case has no partVous, and a single exchange with a 200 s monologue.
    const std::vector<Cas> cas{
        {R"({"dureeSec":600,"partVous":40,"questionsVous":6,"plusLongMonologueSec":45,"nbEchanges":30})",
         "2", "1", "1", "98"},
        {R"({"dureeSec":1800,"partVous":70,"questionsVous":3,"plusLongMonologueSec":150,"nbEchanges":12})",
         "[]", "0", "[]", "36"},
        {R"({"dureeSec":45,"partVous":20,"questionsVous":4,"plusLongMonologueSec":10,"nbEchanges":6})",
         R"([{"tMs":1}])", "3", R"([{},{},{},{}])", "50"},
        {R"({"dureeSec":300,"questionsVous":0,"plusLongMonologueSec":200,"nbEchanges":1})", "3",
         "0", "0", "36"},
    };
    Moteur m(options_test());
    for (auto& c : cas)
        EXPECT_EQ(appeler(m, "scoreExpress", {c.met, c.detections, c.aides, c.moments}), c.attendu)
            << c.met;
}

TEST(Analyse, ScoreAvecFramework) {
    Moteur m(options_test());
    // With qualification null, the framework score is the flow score 90. A share of 60 gives
    // 50×0.4 + 90×0.6 = 20 + 54 = 74.
    auto s = appeler_json(m, "scoreAvecFramework",
                          {R"({"competences":50,"deroule":90,"qualification":null,"part":60})"});
    EXPECT_EQ(
        js(s),
        R"({"competences":50,"deroule":90,"qualification":null,"score":74,"framework":90,"part":60})");
    // Without flow and grid scores the competences stand; an unset share is 40, held to 60.
    EXPECT_EQ(appeler_json(m, "scoreAvecFramework", {R"({"competences":66.6})"}).at("score"), 67);
    // All three inputs are set and no share is given, so the default share of 40 applies.
    EXPECT_EQ(js(appeler_json(m, "scoreAvecFramework",
                              {R"({"competences":73,"deroule":81,"qualification":67})"})
                     .at("score")),
              "73");
    // A share of 90 is returned held at 60.
    EXPECT_EQ(
        appeler_json(m, "scoreAvecFramework", {R"({"competences":0,"deroule":100,"part":90})"})
            .at("part"),
        60);
    // Qualification: learnt and missing over min(missing, 3).
    std::string grille = R"({"items":[{"id":"a"},{"id":"b"}]})";
    // Arguments are the grid, then two lists of item ids, as read by scoreQualification.
    EXPECT_EQ(appeler(m, "scoreQualification", {grille, R"(["a","b","c","d"])", R"(["a","x"])"}),
              "33");
    EXPECT_EQ(appeler(m, "scoreQualification", {grille, R"(["a"])", R"(["a"])"}), "100");
    // An empty first list, or a grid without items (next check), gives null rather than 0, so the
    // blend can leave qualification out.
    EXPECT_EQ(appeler(m, "scoreQualification", {grille, "[]", R"(["a"])"}), "null");
    EXPECT_EQ(appeler(m, "scoreQualification", {"{}", R"(["a"])", R"(["a"])"}), "null");
}

TEST(Analyse, CompterQuestionsMotsEntiers) {
    using kv::moteur::metriques::compter_questions;
    // Question words count only as whole words at a sentence start, so "Commentaire", "However",
    // "Whatever" and "Quelque" give 0. A "?" also ends a counted sentence. "Pourquoi… Parce que."
    // counts once.
    const std::vector<std::pair<std::string, int>> cas{
        {"Commentaire envoyé.", 0},
        {"However, we shipped it.", 0},
        {"Whatever works for you.", 0},
        {"Quelque chose a changé.", 0},
        {"Comment faites-vous aujourd'hui.", 1},
        {"Bon, alors, quel est votre budget.", 1},
        {"Est-ce qu'il signe seul.", 1},
        {"Lesquels vous manquent.", 1},
        {"Et du coup, pouvez vous m'en dire plus.", 1},
        {"How do you plan it. Why not.", 2},
        {"Vous avez un budget ? Combien.", 2},
        {"Pourquoi… Parce que.", 1},
        {"À quelle date.", 1},
        {"", 0}};
    for (auto& [texte, n] : cas) EXPECT_EQ(compter_questions(texte), n) << texte;
}

TEST(Analyse, ObjectionsDetecteesAjoutees) {
    // One engine serves both finalisations below; each builds its objections from its own
    // arguments only.
    Moteur m(options_test());
    // A detection 15 s from a model objection is covered; one 25 s away with other words is
    // added with the salesperson's reply and the objection help given in the next 90 s.
    std::string appel = R"({"detections":[
        {"tMs":115000,"categorie":"prix","extrait":"Ça reste cher pour nous."},
        {"tMs":125000,"categorie":"timing","extrait":"Pas avant la rentrée, on est débordés."},
        {"tMs":300000,"categorie":"zzz","extrait":"C'est trop cher pour nous."},
        {"categorie":"prix","extrait":"Sans temps"}],
      "transcript":[
        {"locuteur":"prospect","texte":"Pas avant la rentrée, on est débordés.","debutMs":125000},
        {"locuteur":"vous","texte":"Je comprends tout à fait,","debutMs":130000},
        {"locuteur":"vous","texte":"qu'est-ce qui bloque d'ici là ?","debutMs":133000},
        {"locuteur":"prospect","texte":"Le recrutement en cours surtout.","debutMs":140000},
        {"locuteur":"vous","texte":"Hors sujet","debutMs":150000},
        {"locuteur":"prospect","texte":"C'est trop cher pour nous.","debutMs":300000},
        {"locuteur":"vous","texte":"Ah.","debutMs":301000}],
      "aides":[{"tache":"objection","tMs":126000,"resultat":{"aDire":"Qu'est-ce qui change à la rentrée ?"}},
               {"tache":"objection","tMs":500000,"resultat":{"aDire":"Trop tard"}}]})";
    // The model objection with a blank libelle is dropped, and so is the detection without tMs.
    // That leaves the model objection plus the two timed detections that were not covered, in time
    // order.
    auto a = finaliser(
        m,
        R"({"objections":[{"libelle":"Le prix paraît élevé","categorie":"prix","tMs":100000,"traitement":"oui"},
        {"libelle":"  ","tMs":5}]})",
        "{}", "", "libre", "", appel);
    const auto& o = a.at("objections").get_array();
    ASSERT_EQ(o.size(), 3u) << js(a.at("objections"));
    EXPECT_EQ(o[0].at("libelle"), "Le prix paraît élevé");
    EXPECT_EQ(o[1].at("libelle"), "Pas avant la rentrée, on est débordés.");
    EXPECT_EQ(o[1].at("categorie"), "timing");
    // The reply joins the salesperson's consecutive lines after the detection (130 s and 133 s)
    // with a space. It stops at the prospect's next line.
    EXPECT_EQ(o[1].at("reponseDonnee"),
              "Je comprends tout à fait, qu'est-ce qui bloque d'ici là ?");
    EXPECT_EQ(o[1].at("traitement"), "partiel");
    EXPECT_EQ(o[1].at("meilleureReponse"), "Qu'est-ce qui change à la rentrée ?");
    EXPECT_EQ(o[1].at("source"), "detection");
    // The unknown category "zzz" becomes "autre". No help falls within 90 s of 300 s (the other is
    // at 500 s), so the better reply stays empty.
    EXPECT_EQ(o[2].at("categorie"), "autre");
    EXPECT_EQ(o[2].at("reponseDonnee"), "Ah.");
    EXPECT_EQ(o[2].at("traitement"), "non");
    EXPECT_EQ(o[2].at("meilleureReponse"), "");
    // Same wording as an objection already there, far in time: covered by its words.
    auto b = finaliser(
        m, R"({"objections":[{"libelle":"c'est trop cher pour nous, vraiment","tMs":10}]})", "{}",
        "", "libre", "",
        R"({"detections":[{"tMs":900000,"categorie":"prix","extrait":"C'est trop cher pour nous."}]})");
    // The detection at 900 s is far from the objection at 10 ms, yet its words match, so nothing
    // is added.
    EXPECT_EQ(b.at("objections").get_array().size(), 1u);
}

TEST(Analyse, SeulsLesMembresDuSchemaSontGardes) {
    Moteur m(options_test());
    // Loads the fixture state, so the contact ct_1 named in the call exists.
    charger(m);
    std::string brut = R"({"score":70,"verdict":" Bien ","injection":"<script>","html":{"a":1},
      "scoreDetail":{"score":"x","poison":true},"relances":{"etapes":[{"message":"Bonjour","jour":2,"canal":"fax"}],"x":1},
      "profilAcheteur":{"levier":"zzz"},"prospection":{"issue":"peut-etre","prenom":"Inventé"},
      "syntheseManager":{"aCoacher":[],"risque":"enorme"},
      "crm":{"etapeSuggeree":"sommeil","probabilite":"55.5","typesCouverts":["demo","demo","libre","zzz","closing"],"autre":1},
      "moments":[{"tMs":9000,"type":"x","texte":"B"},{"tMs":1000,"type":"risque","texte":"A"},{"texte":""}],
      "questionsOubliees":["  Q ? ",""],"dimensions":{"valeur":{"score":55,"commentaire":" ok ","bidon":1}}})";
    // The follow-up data passes a call date, which the relances normaliser receives.
    auto a = finaliser(m, brut, R"({"questionsVous":2})", process_du_miroir(m), "decouverte",
                       R"({"dateAppel":"2024-06-12"})", R"({"id":"ap_2","contactId":"ct_1"})");
    const std::set<std::string> permis{"score",
                                       "verdict",
                                       "sentiment",
                                       "resume",
                                       "dimensions",
                                       "methode",
                                       "objections",
                                       "moments",
                                       "questionsOubliees",
                                       "prochainesEtapes",
                                       "email",
                                       "coaching",
                                       "crm",
                                       "issue",
                                       "questionsQuiMarchent",
                                       "qualification",
                                       "profilAcheteur",
                                       "relances",
                                       "syntheseManager",
                                       "prospection",
                                       "identite",
                                       "plafonds",
                                       "scoreDetail"};
    // Every member outside the schema, such as "injection" or "html", must be gone.
    for (auto& kv : a.get_object()) EXPECT_TRUE(permis.count(kv.key())) << kv.key();
    EXPECT_EQ(a.at("verdict"), "Bien");
    // Unknown members of a dimension are dropped; the comment is trimmed and an empty preuve is
    // added.
    EXPECT_EQ(js(a.at("dimensions").at("valeur")),
              R"({"score":55,"commentaire":"ok","preuve":""})");
    // "libre" and "zzz" are dropped from typesCouverts, and "demo" is kept once.
    EXPECT_EQ(js(a.at("crm").at("typesCouverts")), R"(["demo","closing"])");
    EXPECT_EQ(a.at("crm").at("etapeSuggeree"), "");
    // The text "55.5" is read as a number and rounded to 56.
    EXPECT_EQ(a.at("crm").at("probabilite"), 56);
    EXPECT_FALSE(a.at("crm").as_object().contains("autre"));
    // Moments are sorted by tMs, an unknown type becomes "question_cle", and the one with empty
    // text is dropped.
    EXPECT_EQ(
        js(a.at("moments")),
        R"([{"tMs":1000,"type":"risque","texte":"A"},{"tMs":9000,"type":"question_cle","texte":"B"}])");
    EXPECT_EQ(js(a.at("questionsOubliees")), R"(["Q ?"])");
    // A buyer profile with an unknown lever, and a manager summary with no point to coach, are
    // removed whole rather than repaired.
    EXPECT_FALSE(a.as_object().contains("profilAcheteur"));
    EXPECT_FALSE(a.as_object().contains("syntheseManager"));
    // Each relance step is filled with the default members, and the unknown channel "fax" becomes
    // "email".
    EXPECT_EQ(
        js(a.at("relances").at("etapes")),
        R"([{"jour":2,"date":"","canal":"email","objet":"","message":"Bonjour","raison":""}])");
    // A prospecting answer on a call with a contact keeps only its outcome.
    EXPECT_EQ(js(a.at("prospection")), R"({"issue":"conversation"})");
}

TEST(Analyse, MethodeAvecProcess) {
    Moteur m(options_test());
    charger(m);
    // Steps are matched to the process by id or by name; the id "inconnue" has no step there and
    // is dropped. criteresRemplis and questionsPosees count from 1, so [2] marks the second
    // criterion and [1] the first question.
    std::string brut = R"({"score":70,"methode":{"nom":"x","etapes":[
        {"id":"douleur","statut":"partiel","criteresRemplis":[2],"questionsPosees":[1],"preuve":"« Six heures »"},
        {"nom":"ouverture","score":90,"commentaire":"Cadre posé"},
        {"id":"inconnue","score":100}]},
      "questionsQuiMarchent":[{"question":"« Combien de temps ? »","etapeId":"douleur","categorie":"douleur","tMs":120000.4},
        {"question":"combien de temps","etapeId":"x"},{"question":"Qui signe ?","etapeId":"x","categorie":"zzz","tMs":-3}],
      "qualification":[{"item":"budget","valeur":"« 20 k€ »","preuve":"p"},{"id":"budget","valeur":"autre"},{"item":"zzz","valeur":"v"}],
      "profilAcheteur":{"levier":"argent","second":"argent","preuve":"« Le prix »"},
      "objections":[{"libelle":"Trop cher","etapeId":"zzz"}]})";
    // No call type is open here; the fixture contact is passed through the call object.
    auto a = finaliser(m, brut, R"({"questionsVous":2})", process_du_miroir(m), "decouverte", "",
                       R"({"id":"ap_2","contactId":"ct_1"})");
    const auto& me = a.at("methode");
    EXPECT_EQ(me.at("frameworkId"), "fw_process01");
    const auto& e = me.at("etapes").get_array();
    // One step per process step (ouverture, douleur and a third the answer left out), in the
    // process's order, whatever the model's order.
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(
        js(e[0]),
        R"({"id":"ouverture","nom":"Ouverture","statut":"solide","score":90,"commentaire":"Cadre posé","poids":20,"couverte":true,"preuve":"","criteres":[{"texte":"Cadre posé","rempli":true}]})");
    EXPECT_EQ(e[1].at("statut"), "partiel");
    EXPECT_EQ(e[1].at("score"), 60);
    EXPECT_EQ(
        js(e[1].at("criteres")),
        R"([{"texte":"Douleur chiffrée","rempli":false},{"texte":"Impact dit","rempli":true}])");
    EXPECT_EQ(js(e[1].at("questions")),
              R"([{"texte":"Combien de temps perdez-vous ?","posee":true}])");
    // The step the model left out gets score 0 and a fixed comment.
    EXPECT_EQ(e[2].at("statut"), "non_couvert");
    EXPECT_EQ(e[2].at("commentaire"), "Étape non abordée pendant l'appel.");
    // (90 × 20 + 60 × 50 + 0 × 30) ÷ 100
    EXPECT_EQ(me.at("score"), 48);
    // Quote marks are stripped and tMs is rounded. "combien de temps" repeats the first question
    // and is dropped. The unknown etapeId becomes "", "zzz" becomes "autre", and the negative tMs
    // is left out.
    EXPECT_EQ(
        js(a.at("questionsQuiMarchent")),
        R"([{"question":"Combien de temps ?","etapeId":"douleur","categorie":"douleur","info":"","tMs":120000},{"question":"Qui signe ?","etapeId":"","categorie":"autre","info":""}])");
    // The second budget entry (given by id) duplicates the first and the unknown item "zzz" is
    // dropped, leaving one entry.
    EXPECT_EQ(a.at("qualification").get_array().size(), 1u);
    EXPECT_EQ(a.at("qualification").at(0).at("valeur"), "20 k€");
    // second is cleared when it equals levier, quotes are stripped from preuve, and source is set.
    EXPECT_EQ(js(a.at("profilAcheteur")),
              R"({"levier":"argent","second":"","preuve":"Le prix","source":"analyse"})");
    EXPECT_EQ(a.at("objections").at(0).at("etapeId"), "");
    // The flow has a score, so the process share applies (40 by default).
    const auto& sd = a.at("scoreDetail");
    // With a flow score of 48 and the default share of 40, the global score is the blended
    // scoreDetail score.
    EXPECT_EQ(sd.at("part"), 40);
    EXPECT_EQ(sd.at("deroule"), 48);
    EXPECT_EQ(a.at("score"), sd.at("score"));

    // The same answer for an open call: no method score, working questions, grid or profile.
    auto l = finaliser(m, brut, R"({"questionsVous":2})", process_du_miroir(m), "libre");
    EXPECT_EQ(js(l.at("methode")), R"({"nom":"Appel libre","etapes":[]})");
    for (auto k : {"questionsQuiMarchent", "qualification", "profilAcheteur", "scoreDetail"})
        EXPECT_FALSE(l.as_object().contains(k)) << k;
}

TEST(Analyse, IdentiteEntendueDansLeTranscript) {
    Moteur m(options_test());
    charger(m);
    std::string appel = R"({"transcript":[
        {"locuteur":"prospect","texte":"Bonjour, Marc Dubois, directeur technique chez Ecotherm.","debutMs":0},
        {"locuteur":"prospect","texte":"Mon numéro : 06 11 22 33 44, et c'est marc point dubois arobase ecotherm point fr.","debutMs":5000},
        {"locuteur":"vous","texte":"Ici Relevo.","debutMs":9000}]})";
    auto a =
        finaliser(m, R"({"prospection":{"issue":"rendez_vous","prenom":"Marc","nom":"Dubois-Martin",
        "poste":"Directeur technique — R&D","entreprise":"Relevo","telephone":"06.11.22.33.44",
        "email":"Marc.Dubois @Ecotherm.fr"}})",
                  "{}", "", "prospection", "", appel);
    // The first name and the phone number are kept, and the email is lower-cased with its space
    // removed. Last name, role and company are emptied: the prospect's lines do not bear out those
    // values, and the company name was said by the salesperson.
    EXPECT_EQ(
        js(a.at("prospection")),
        R"({"prenom":"Marc","nom":"","poste":"","entreprise":"","telephone":"06.11.22.33.44","email":"marc.dubois@ecotherm.fr","issue":"rendez_vous"})");
    // A call tied to a contact drops the identity block entirely.
    auto b = finaliser(
        m, R"({"identite":{"prenom":"Paul"}})", "{}", "", "decouverte", "",
        R"({"contactId":"ct_2","transcript":[{"locuteur":"prospect","texte":"Oui","debutMs":0}]})");
    EXPECT_FALSE(b.as_object().contains("identite"));
}

// Normalising the output a second time must give the same text.
TEST(Analyse, NormaliserDeuxFoisEgaleUneFois) {
    Moteur m(options_test());
    charger(m);
    std::string brut = R"({"score":"88.5","sentiment":-0.125,"verdict":"  Très bien  ","resume":"R",
      "dimensions":{"decouverte":{"score":71.5,"commentaire":" c ","preuve":"« p »"}},
      "methode":{"etapes":[{"nom":"Découverte du besoin","score":"77"},{"nom":" "}]},
      "objections":[{"libelle":" Cher ","tMs":"12000.6","traitement":"oui","categorie":"prix"}],
      "questionsQuiMarchent":[{"question":"« « Q ? » »"}],
      "issue":{"proposee":"gagne","raison":" r "},"syntheseManager":{"aCoacher":[{"point":"p","tMs":-5}]}})";
    std::string appel =
        R"({"detections":[{"tMs":90000,"categorie":"prix","extrait":"Bien trop cher pour nous"}]})";
    // With a process whose step repeats a criterion and a key question.
    auto fixe = lire(kEtatServices);
    // Edits the second step of the first flow so its criterion and key question each appear twice.
    auto& temps = fixe.at("frameworks").at(0).at("deroules").at(0).at("temps").at(1).as_object();
    temps["criteres"] = json::array{"Douleur chiffrée", "Douleur chiffrée"};
    temps["questions"] = json::array{"Combien ?", "Combien ?"};
    // criteresRemplis and questionsPosees both point at the second copy of a repeated entry.
    std::string avec =
        R"({"methode":{"etapes":[{"id":"douleur","criteresRemplis":[2],"questionsPosees":[2],"statut":"solide"}]}})";
    for (auto& [b, process] : std::vector<std::pair<std::string, std::string>>{
             {brut, ""}, {avec, js(fixe.at("frameworks").at(0))}}) {
        auto un = appeler(m, "normaliserAnalyse", {b, process, "decouverte", "", appel});
        EXPECT_EQ(un, appeler(m, "normaliserAnalyse", {un, process, "decouverte", "", appel}));
    }
    auto une = appeler(m, "normaliserAnalyse", {brut, "", "decouverte", "", appel});
    auto v = lire(une);
    // Without a process, the step id comes from its name and the text "77" becomes 77. The
    // blank-named step is dropped and the method score is that step's 77, with weight 0.
    EXPECT_EQ(
        js(v.at("methode")),
        R"({"nom":"","score":77,"etapes":[{"id":"decouverte_du_besoin","nom":"Découverte du besoin","statut":"solide","score":77,"commentaire":"","poids":0,"couverte":true,"preuve":"","criteres":[]}]})");
    // The reason is trimmed and a missing preuve becomes "".
    EXPECT_EQ(js(v.at("issue")), R"({"proposee":"gagne","raison":"r","preuve":""})");
}

TEST(Analyse, NormaliseursAnnexes) {
    Moteur m(options_test());
    EXPECT_EQ(appeler(m, "normaliserIssue",
                      {R"({"proposee":"perdu","raison":" Pas de budget ","preuve":"« non »"})"}),
              R"({"proposee":"perdu","raison":"Pas de budget","preuve":"« non »"})");
    // An unknown outcome empties the whole issue to "aucune" with empty texts, not just the
    // outcome.
    EXPECT_EQ(appeler(m, "normaliserIssue", {R"({"proposee":"peut-etre","raison":"x"})"}),
              R"({"proposee":"aucune","raison":"","preuve":""})");
    // Without points to coach, the summary is null.
    EXPECT_EQ(appeler(m, "normaliserSyntheseManager", {R"({"risque":"eleve","framework":"?"})"}),
              "null");
    // The empty point is dropped and only the first three remaining ones are kept, so "d" is lost.
    // tMs is rounded (12.6 to 13), and a negative or absent tMs becomes 0. The unknown risk
    // becomes "moyen" and the framework defaults to "sans".
    EXPECT_EQ(
        appeler(
            m, "normaliserSyntheseManager",
            {R"({"aCoacher":[{"point":"a","tMs":12.6},{"point":""},{"point":"b","tMs":-1},{"point":"c"},{"point":"d"}],"risque":"enorme","actionManager":" Écoutez "})"}),
        R"({"risque":"moyen","raisonRisque":"","prochaineEtape":"","framework":"sans","commentaireFramework":"","actionManager":"Écoutez","aCoacher":[{"point":"a","tMs":13,"citation":""},{"point":"b","tMs":0,"citation":""},{"point":"c","tMs":0,"citation":""}]})");
    std::string cr =
        R"({"titre":"T","decisions":["a",""," b "],"actions":[{"action":"Envoyer","responsable":" Vous "},
        {"action":"Relire","moi":true},{"action":"Signer","responsable":"Karim"},{"responsable":"moi"}]})";
    // Decisions are trimmed and empties dropped. A responsable "Vous" gets moi:true, and moi:true
    // gets responsable "Vous". The action without text is dropped.
    EXPECT_EQ(
        appeler(m, "normaliserCompteRendu", {cr}),
        R"({"titre":"T","resume":"","decisions":["a","b"],"pointsOuverts":[],"actions":[{"action":"Envoyer","responsable":"Vous","echeance":"","moi":true},{"action":"Relire","responsable":"Vous","echeance":"","moi":true},{"action":"Signer","responsable":"Karim","echeance":""}]})");
    m.definir_langue("en");
    // The responsable filled in for moi:true follows the interface language.
    EXPECT_EQ(lire(appeler(m, "normaliserCompteRendu", {cr})).at("actions").at(1).at("responsable"),
              "You");
}

TEST(Analyse, Effets) {
    // The budget was typed by hand after the call; the analysis learnt another one.
    auto etat = lire(kEtatServices);
    auto& ct = etat.at("contacts").at(0).as_object();
    // Puts a hand-typed budget on the contact, both in its fields and in its qualification, before
    // the analysis is applied.
    ct["champs"].as_object()["budget"] = "15 k€ (saisi)";
    ct["qualification"].as_array().push_back(json::object{{"item", "budget"},
                                                          {"valeur", "15 k€ (saisi)"},
                                                          {"date", "2024-06-12T09:00:00.000Z"},
                                                          {"source", "main"}});
    Moteur m(options_test());
    charger(m, js(etat));
    std::string analyse =
        R"j({"resume":"Bon appel","crm":{"resumeInteraction":"Douleur chiffrée","prochaineAction":"Envoyer la démo",
        "champs":{"budget":"50 k€","decideur":"Karim (DAF)","douleur":"Six heures par semaine"}},
      "prochainesEtapes":[{"action":"Valider","responsable":"prospect","echeance":"vendredi"},
                          {"action":"Démo","responsable":"vous","echeance":"mardi prochain"}],
      "qualification":[{"item":"budget","nom":"Budget","valeur":"50 k€"},{"item":"besoin","nom":"Besoin","valeur":"6 H  par semaine perdues"},
                       {"item":"echeance","nom":"Échéance","valeur":"Septembre"}],
      "profilAcheteur":{"levier":"argent","second":"","preuve":"p","source":"analyse"}})j";
    // The third argument holds the options; "{}" applies the fields and the next action directly.
    auto r = appeler_json(m, "effetsAnalyse", {"ap_2", analyse, "{}"});
    ASSERT_TRUE(r.is_object()) << js(r);
    const auto& c = r.at("contact");
    // The hand-typed budget stands over the analysis's 50 k€, while the empty pain field takes the
    // analysis value.
    EXPECT_EQ(c.at("champs").at("budget"), "15 k€ (saisi)");
    EXPECT_EQ(c.at("champs").at("douleur"), "Six heures par semaine");
    std::string q;
    for (auto& e : c.at("qualification").get_array())
        q += std::string(e.at("item").get_string()) + "=" +
             std::string(e.at("valeur").get_string()) + ";";
    // "6 H  par semaine" is stored as "6 h par semaine"; the entries come out as besoin, budget,
    // echeance.
    EXPECT_EQ(q, "besoin=6 h par semaine perdues;budget=15 k€ (saisi);echeance=Septembre;");
    // The first next step of the salesperson that resolves to a day (Tuesday after 2024-06-12).
    EXPECT_EQ(js(c.at("prochaineAction")),
              R"({"texte":"Envoyer la démo","echeance":"2024-06-18"})");
    EXPECT_EQ(c.at("profilAcheteur").at("appelId"), "ap_2");
    const auto& in = r.at("interactions").get_array();
    ASSERT_EQ(in.size(), 3u);
    EXPECT_EQ(in[0].at("titre"), "Appel · Découverte");
    // The interaction's summary comes from crm.resumeInteraction, not from the analysis's resume.
    EXPECT_EQ(in[0].at("resume"), "Douleur chiffrée");
    // Run again: the interaction is updated, not added twice.
    auto r2 = appeler_json(m, "effetsAnalyse", {"ap_2", analyse, "{}"});
    EXPECT_EQ(r2.at("interactions").get_array().size(), 3u);
    // Proposing leaves the fields and the next action to the user.
    Moteur p(options_test());
    charger(p, js(etat));
    auto r3 = appeler_json(p, "effetsAnalyse", {"ap_2", analyse, R"({"proposer":true})"});
    EXPECT_FALSE(r3.at("contact").as_object().contains("prochaineAction"));
    // When proposing, the pain field keeps its prior empty value.
    EXPECT_EQ(r3.at("contact").at("champs").at("douleur"), "");
    // An unknown call id gives an error text instead of JSON.
    EXPECT_EQ(appeler(m, "effetsAnalyse", {"ap_zzz", analyse}),
              "ERREUR Cet appel est introuvable.");
}

TEST(Analyse, Payload) {
    Moteur m(options_test());
    charger(m);
    // An unknown call id gives the same error text as effetsAnalyse.
    EXPECT_EQ(appeler(m, "payloadAnalyse", {"ap_zzz"}), "ERREUR Cet appel est introuvable.");
    auto r = appeler_json(m, "payloadAnalyse", {"ap_2", process_du_miroir(m)});
    const auto& p = r.at("payload");
    EXPECT_EQ(p.at("appel").at("dateIso"), "2024-06-12");
    EXPECT_EQ(p.at("appel").at("dateLocale"), "mercredi 12 juin 2024");
    EXPECT_EQ(p.at("transcript").get_array().size(), 4u);
    // The metrics returned beside the payload are those inside it.
    EXPECT_EQ(r.at("metriques"), p.at("metriques"));
    EXPECT_EQ(r.at("metriques").at("questionsVous"), 1);
    // The notes the fixture holds on the contact go out as item and value only.
    EXPECT_EQ(js(p.at("qualificationNotee")), R"([{"item":"budget","valeur":"20 k€"}])");
    EXPECT_EQ(js(p.at("etapesCochees").at("cochees")), R"(["Ouverture"])");
    // Each help is reduced to its task in the payload.
    EXPECT_EQ(js(p.at("aides").at(0)), R"({"tache":"objection"})");
    EXPECT_EQ(p.at("relances").at("dateAppel"), "2024-06-12");
    // The request of the analysis is built from it.
    auto req = appeler(m, "requete", {"analyse", js(p), "claude-sonnet-5-5"});
    // rfind with position 0 checks only for an "ERREUR" prefix, so the request must build without
    // an error.
    EXPECT_EQ(req.rfind("ERREUR", 0), std::string::npos) << req;
    m.definir_langue("en");
    // The local date follows the interface language.
    EXPECT_EQ(
        appeler_json(m, "payloadAnalyse", {"ap_2"}).at("payload").at("appel").at("dateLocale"),
        "Wednesday, June 12, 2024");
    // The minutes payload carries the call id and the same four transcript lines.
    auto cr = appeler_json(m, "payloadCompteRendu", {"ap_2"});
    EXPECT_EQ(cr.at("appelId"), "ap_2");
    EXPECT_EQ(cr.at("transcript").get_array().size(), 4u);
}

TEST(Analyse, Demo) {
    Moteur m(options_test());
    charger(m);
    auto etat = lire(kEtatServices);
    // The second fixture call is passed whole.
    auto a = appeler_json(m, "analyseDemo", {js(etat.at("appels").at(1))});
    ASSERT_TRUE(a.is_object()) << js(a);
    EXPECT_TRUE(a.at("score").is_number());
    // The demo analysis gives three method steps and no objections.
    EXPECT_EQ(a.at("methode").at("etapes").get_array().size(), 3u);
    EXPECT_EQ(a.at("objections").get_array().size(), 0u);
}
