// The post-call analysis on the generated state of the Engine benchmarks, with one 60-minute call
// added (900 segments, live detections and helps): the payload sent with the analysis, and the
// finalisation of a full model answer (normalisation, live objections, caps, process share). Each
// runs in the Engine as the web application calls it, arguments as JSON text.
#include <benchmark/benchmark.h>

#include "commun/json_js.hpp"
#include "moteur/src/moteur.hpp"
#include "moteur_etat_genere.hpp"

namespace json = boost::json;

namespace {

// Passed as the second argument of payloadAnalyse. The stage weights of its one script add up to
// 100 (15 + 15 + 30 + 20 + 20), and each qualification item names the field it fills.
const char* kProcess =
    R"({"id":"fw_1","nom":"Process Relevo","partScore":40,"actif":true,"parDefaut":true,
  "etapes":[{"id":"qualif","nom":"Qualification","criteres":["Douleur chiffrée"],"poids":100}],
  "deroules":[{"type":"decouverte","modele":"maison","temps":[
    {"id":"ouverture","nom":"Ouverture","criteres":["Cadre posé","Objectif annoncé"],"poids":15},
    {"id":"contexte","nom":"Contexte","criteres":["Organisation comprise"],"poids":15},
    {"id":"douleur","nom":"Douleur","criteres":["Douleur chiffrée","Impact dit"],"poids":30,"questions":["Combien de temps perdez-vous ?","Depuis quand ?"]},
    {"id":"decision","nom":"Décision","criteres":["Décideur nommé"],"poids":20},
    {"id":"suite","nom":"Prochaine étape","criteres":["Date fixée"],"poids":20}]}],
  "qualification":{"methode":"bant","nom":"BANT","items":[{"id":"budget","nom":"Budget","champ":"budget"},
    {"id":"decideur","nom":"Décideur","champ":"decideur"},{"id":"besoin","nom":"Besoin","champ":"douleur"},
    {"id":"echeance","nom":"Échéance","champ":"echeance"}]}})";

// The segments follow a 4 s cadence with 3.5 s of speech each. The last one, s = 899, ends at 899
// × 4000 + 3500 = 3,599,500 ms, inside the 3600 s duration. Speakers alternate, with "vous" on
// even indexes, and the text cycles through the seven sentences.
json::object appel_60_minutes() {
    const char* phrases[] = {
        "Bonjour, je vous appelle au sujet de votre planning d'interventions.",
        "Honnêtement, le lundi matin c'est compliqué, on refait tout à la main.",
        "Ça nous coûte environ six heures par semaine, parfois plus en hiver.",
        "Qui d'autre participe à la décision chez vous ?",
        "Notre directeur financier valide tout ce qui dépasse dix mille euros.",
        "Je vous propose une démo jeudi à 15 h avec Karim.",
        "C'est un peu cher pour nous, il faudrait voir les conditions…",
    };
    json::array transcript, detections, aides;
    for (int s = 0; s < 900; ++s)
        transcript.push_back(json::object{{"id", "sg_" + std::to_string(s)},
                                          {"locuteur", s % 2 ? "prospect" : "vous"},
                                          {"texte", phrases[s % 7]},
                                          {"debutMs", s * 4000},
                                          {"finMs", s * 4000 + 3500},
                                          {"final", true}});
    // There are 30 detections, two minutes apart with a 24 s offset; the last is at 29 × 120000 +
    // 24000 = 3,504,000 ms. Each help comes 6 s after its detection, alternating objection (even
    // d) and questions (odd d).
    for (int d = 0; d < 30; ++d) {
        detections.push_back(json::object{
            {"tMs", d * 120000 + 24000}, {"categorie", "prix"}, {"extrait", phrases[6]}});
        aides.push_back(json::object{{"id", "ai_" + std::to_string(d)},
                                     {"tache", d % 2 ? "questions" : "objection"},
                                     {"tMs", d * 120000 + 30000},
                                     {"resultat", json::object{{"aDire", "Comparé à quoi ?"}}}});
    }
    // "ap_60" is the id both benchmarks pass. ct_100000 is the first contact of the generated
    // state, so the call points to an existing contact.
    return json::object{
        {"id", "ap_60"},
        {"contactId", "ct_100000"},
        {"type", "decouverte"},
        {"debut", "2024-06-12T07:00:00.000Z"},
        {"duree", 3600},
        {"statut", "termine"},
        {"transcript", std::move(transcript)},
        {"detections", std::move(detections)},
        {"aides", std::move(aides)},
        {"etapesCochees", json::array{"ouverture", "douleur"}},
        {"qualification", json::array{json::object{{"item", "budget"}, {"valeur", "20 k€"}}}}};
}

// Built once on first use. The same object is appended to the loaded state and passed as the last
// argument of finaliserAnalyse.
const json::object& appel() {
    static const json::object a = appel_60_minutes();
    return a;
}

// There is one Engine per process, loaded on the first call. The generated state is parsed, this
// call is appended to "appels", and the whole state is written back to text for chargerEtat, as
// the web application sends it. The result of that load is not checked here; a failed load only
// shows up later, in the benchmarks' errors.
kv::moteur::Moteur& moteur() {
    static kv::moteur::Moteur m;
    static bool charge = [] {
        kv::ErreurJson e;
        auto etat = kv::lire_json(etat_genere(), e);
        etat->as_object()["appels"].as_array().push_back(appel());
        json::value args[] = {json::string(kv::json_js(*etat))};
        return m.appeler("chargerEtat", args).ok;
    }();
    (void)charge;
    return m;
}

// A full answer as the model writes it for that call.
std::string reponse_complete() {
    // All six dimensions get the same score, comment and proof.
    json::object dims;
    for (auto d : {"decouverte", "engagement", "valeur", "ecoute", "objections", "closing"})
        dims[d] = json::object{{"score", 71},
                               {"commentaire", "Bonne découverte, douleur chiffrée."},
                               {"preuve", "« six heures par semaine »"}};
    json::array etapes, objections, moments, qqm;
    // One entry for each stage id of kProcess, in its order, so every stage gets a verdict.
    for (auto id : {"ouverture", "contexte", "douleur", "decision", "suite"})
        etapes.push_back(json::object{{"id", id},
                                      {"statut", "partiel"},
                                      {"score", 64},
                                      {"commentaire", "Abordé sans creuser."},
                                      {"couverte", true},
                                      {"preuve", "« on refait tout à la main »"},
                                      {"criteresRemplis", json::array{1}},
                                      {"questionsPosees", json::array{1, 2}}});
    // Twelve objections five minutes apart, from 24,000 ms to 11 × 300000 + 24000 = 3,324,000 ms.
    for (int i = 0; i < 12; ++i)
        objections.push_back(
            json::object{{"libelle", "C'est un peu cher pour nous"},
                         {"categorie", "prix"},
                         {"tMs", i * 300000 + 24000},
                         {"traitement", "partiel"},
                         {"reponseDonnee", "Je comprends."},
                         {"meilleureReponse", "Comparé à six heures perdues chaque lundi ?"},
                         {"etapeId", "douleur"}});
    // The times run downward, from 3,000,000 ms for i = 0 to 200,000 ms for i = 14.
    for (int i = 0; i < 15; ++i)
        moments.push_back(json::object{{"tMs", (15 - i) * 200000},
                                       {"type", "signal_achat"},
                                       {"texte", "Le prospect demande les conditions."}});
    // The three questions sit at 0, 8000 and 16000 ms.
    for (int i = 0; i < 3; ++i)
        qqm.push_back(json::object{{"question", "« Combien de temps perdez-vous le lundi ? »"},
                                   {"etapeId", "douleur"},
                                   {"categorie", "douleur"},
                                   {"info", "Six heures par semaine"},
                                   {"tMs", 8000 * i}});
    json::object r{
        {"score", 78},
        {"verdict", "Bonne découverte, closing à dater."},
        {"sentiment", 0.35},
        {"resume", "Le prospect refait son planning à la main chaque lundi."},
        {"dimensions", std::move(dims)},
        {"methode", json::object{{"nom", "Process Relevo"}, {"etapes", std::move(etapes)}}},
        {"objections", std::move(objections)},
        {"moments", std::move(moments)},
        {"questionsOubliees", json::array{"Qui d'autre décide ?", "Quel budget ?"}},
        {"prochainesEtapes",
         json::array{json::object{
             {"action", "Démo"}, {"responsable", "vous"}, {"echeance", "jeudi 15 h"}}}},
        {"email", json::object{{"objet", "Notre échange"}, {"corps", std::string(1500, 'a')}}},
        {"coaching",
         json::object{{"pointFort", "Écoute"}, {"aTravailler", "Closing"}, {"conseil", "Datez"}}},
        {"crm", json::object{{"etapeSuggeree", "demo"},
                             {"probabilite", 40},
                             {"resumeInteraction", "Découverte faite."},
                             {"prochaineAction", "Démo jeudi"},
                             {"typesCouverts", json::array{"decouverte"}},
                             {"champs", json::object{{"budget", "20 k€"}, {"decideur", "DAF"}}}}},
        {"issue", json::object{{"proposee", "aucune"}}},
        {"questionsQuiMarchent", std::move(qqm)},
        {"qualification",
         json::array{json::object{{"item", "budget"}, {"valeur", "20 k€"}, {"preuve", "p"}}}},
        {"profilAcheteur",
         json::object{{"levier", "argent"}, {"second", "securite"}, {"preuve", "« le prix »"}}}};
    // Returned as JSON text, the form in which finaliserAnalyse receives it as its first argument.
    return kv::json_js(r);
}

// The call id and the process are both passed as text. A failure marks the benchmark as skipped,
// but the loop goes on.
void BM_payloadAnalyse(benchmark::State& st) {
    auto& m = moteur();
    json::value args[] = {json::string("ap_60"), json::string(kProcess)};
    for (auto _ : st) {
        auto r = m.appeler("payloadAnalyse", args);
        if (!r.ok) st.SkipWithError(r.erreur.c_str());
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_payloadAnalyse)->Unit(benchmark::kMillisecond);

void BM_finaliserAnalyse(benchmark::State& st) {
    auto& m = moteur();
    // Run once, outside the timed loop, to get the metrics and the process as payloadAnalyse
    // builds them. If it fails, "{}" and an empty string are passed instead.
    json::value pa[] = {json::string("ap_60"), json::string(kProcess)};
    auto p = m.appeler("payloadAnalyse", pa);
    std::string metriques = p.ok ? kv::json_js(p.valeur.valeur().at("metriques")) : "{}";
    std::string process = p.ok ? kv::json_js(p.valeur.valeur().at("payload").at("framework")) : "";
    // Six text arguments in this order: the model's answer, the metrics, the process, the call
    // type, a context holding the call date, and the call itself.
    json::value args[] = {json::string(reponse_complete()),
                          json::string(metriques),
                          json::string(process),
                          json::string("decouverte"),
                          json::string(R"({"dateAppel":"2024-06-12"})"),
                          json::string(kv::json_js(appel()))};
    for (auto _ : st) {
        auto r = m.appeler("finaliserAnalyse", args);
        if (!r.ok) st.SkipWithError(r.erreur.c_str());
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_finaliserAnalyse)->Unit(benchmark::kMillisecond);

}  // namespace

// The library's own main is enough here, since these benchmarks need neither the sound server nor
// a display.
BENCHMARK_MAIN();
