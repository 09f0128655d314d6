// Follow-up and usage benchmarks on the generated 20 MB state: the follow-ups of the day over every
// contact (each given an active sequence), and the consumption figures of the dashboard over a year
// of calls (the state's calls spread over the last 365 days, with helps, follow-up turns and an
// analysis each).
#include <benchmark/benchmark.h>

#include <string>

#include "commun/json_js.hpp"
#include "moteur/src/moteur.hpp"
#include "moteur_etat_genere.hpp"

namespace json = boost::json;

namespace {

// Builds the benchmark state text once, on first call, and keeps it in a function-local static:
// the generated state is parsed, each contact gets a seven-step follow-up, and each call gets a
// start date, eight helps, a turn count and an analysis. The result is written back with
// kv::json_js, so the engine receives text shaped as JSON.stringify writes it.
const std::string& etat_relances() {
    static const std::string texte = [] {
        json::value etat = json::parse(etat_genere());
        int i = 0;
        for (auto& c : etat.at("contacts").as_array()) {
            json::array etapes;
            const char* jours[] = {"2024-06-03", "2024-06-05", "2024-06-10", "2024-06-17",
                                   "2024-07-01", "2024-07-31", "2024-08-29"};
            for (int k = 0; k < 7; ++k) {
                // Steps with an index below i % 4 are marked sent. Contact 6 gives 6 % 4 = 2, so
                // steps 0 and 1 are sent and steps 2 to 6 are still to come.
                bool envoyee = k < (i % 4);
                // The date list is rotated by the contact index. For i = 1, step 0 takes the
                // second date and step 6 wraps round to the first, so a contact's step dates are
                // not always in order.
                json::object e{{"id", "r" + std::to_string(k + 1)},
                               {"date", jours[(k + i) % 7]},
                               {"canal", "email"},
                               {"message", "Bonjour"},
                               {"statut", envoyee ? "envoyee" : "a_venir"}};
                etapes.push_back(std::move(e));
            }
            // One contact in five, those with i a multiple of 5, gets a stopped sequence instead
            // of an active one.
            c.as_object()["relance"] = json::object{{"version", 2},
                                                    {"statut", i % 5 ? "active" : "arretee"},
                                                    {"puisTousLes", 90},
                                                    {"dateAppel", "2024-06-01"},
                                                    {"etapes", std::move(etapes)}};
            ++i;
        }
        int j = 0;
        for (auto& a : etat.at("appels").as_array()) {
            auto& o = a.as_object();
            // The day index cycles from 0 to 364, and its day of month is jour % 28 + 1, padded to
            // two digits. For jour = 200: 200 % 28 = 4, so the day is 05, and since 200 ≥ 180 the
            // second month string is used.
            int jour = j++ % 365;
            o["debut"] = "2024-" + std::string(jour < 180 ? "01" : "07") + "-" +
                         (jour % 28 + 1 < 10 ? "0" : "") + std::to_string(jour % 28 + 1) +
                         "T10:00:00.000Z";
            json::array aides;
            for (int k = 0; k < 8; ++k) aides.push_back(json::object{{"tache", "objection"}});
            o["aides"] = std::move(aides);
            o["suivi"] = json::object{{"tours", 24}};
            o["analyse"] = json::object{{"modele", "claude-sonnet-5-5"}};
        }
        return kv::json_js(etat);
    }();
    return texte;
}

// Loads the engine once with the state text through "chargerEtat". The outcome of that first load
// is cached in `charge`, so a failed load is never retried and makes every later call throw.
kv::moteur::Moteur& moteur_charge() {
    static kv::moteur::Moteur m;
    static bool charge = [] {
        // The whole state text is passed as one JSON string argument.
        std::vector<json::value> args{json::string(etat_relances())};
        return m.appeler("chargerEtat", args).ok;
    }();
    if (!charge) throw std::runtime_error("chargerEtat");
    return m;
}

void BM_relancesDuJour(benchmark::State& st) {
    auto& m = moteur_charge();
    // The arguments are built once, outside the timed loop, so only the engine call is measured.
    std::vector<json::value> args{nullptr, json::string("2024-06-20")};
    std::size_t n = 0;
    for (auto _ : st) {
        auto r = m.appeler("relancesDuJour", args);
        if (!r.ok) st.SkipWithError(r.erreur.c_str());
        // Only the size of the last iteration's result is kept and reported as the counter.
        n = r.valeur.valeur().as_array().size();
    }
    st.counters["relances"] = static_cast<double>(n);
    // This counter is a fixed figure, not counted from the loaded state.
    st.counters["contacts"] = 2000;
}
BENCHMARK(BM_relancesDuJour)->Unit(benchmark::kMillisecond);

void BM_consommationLocaleAnnee(benchmark::State& st) {
    auto& m = moteur_charge();
    // The first argument is JSON text passed as a string, not as an object value.
    std::vector<json::value> args{json::string(R"({"depuis":"2024-01-01T00:00:00Z"})"), nullptr};
    std::size_t n = 0;
    for (auto _ : st) {
        auto r = m.appeler("consommationLocale", args);
        if (!r.ok) st.SkipWithError(r.erreur.c_str());
        n = r.valeur.valeur().at("lignes").as_array().size();
    }
    st.counters["lignes"] = static_cast<double>(n);
}
BENCHMARK(BM_consommationLocaleAnnee)->Unit(benchmark::kMillisecond);

void BM_metriquesAppel(benchmark::State& st) {
    auto& m = moteur_charge();
    // The state is parsed again here, outside the timed loop, only to take the first call's
    // transcript as the argument.
    json::value etat = json::parse(etat_genere());
    std::vector<json::value> args{etat.at("appels").at(0).at("transcript"), nullptr};
    for (auto _ : st) {
        auto r = m.appeler("metriques", args);
        if (!r.ok) st.SkipWithError(r.erreur.c_str());
    }
}
BENCHMARK(BM_metriquesAppel)->Unit(benchmark::kMicrosecond);

}  // namespace

// Supplies main(), which runs every benchmark registered above.
BENCHMARK_MAIN();
