// Engine benchmarks: chargerEtat on a state of about 20 MB (2,000 contacts, 400 calls of 300
// transcript segments), the JSON reader alone on the same text, and a small operation through the
// Engine thread. `--ecrire FICHIER` writes the generated state (bench/moteur_etat.sh gives it to
// Node's JSON.parse in the same run).
#include <benchmark/benchmark.h>

#include <boost/json/monotonic_resource.hpp>
#include <cstring>
#include <fstream>
#include <random>

#include "commun/json_js.hpp"
#include "moteur/src/moteur.hpp"
#include "moteur_hote/fil_moteur.hpp"

namespace json = boost::json;

namespace {

const std::string& etat_genere() {
    static const std::string texte = [] {
        std::mt19937 g(12);
        const char* phrases[] = {
            "Bonjour, je vous appelle au sujet de votre planning d'interventions.",
            "Honnêtement, le lundi matin c'est compliqué, on refait tout à la main.",
            "Ça nous coûte environ six heures par semaine, parfois plus en hiver.",
            "Qui d'autre participe à la décision chez vous ?",
            "Notre directeur financier valide tout ce qui dépasse dix mille euros.",
            "Je vous propose une démo jeudi à 15 h avec Karim.",
            "C'est un peu cher pour nous, il faudrait voir les conditions…",
        };
        json::object etat;
        etat["version"] = 2;
        etat["reglages"] = json::object{{"onboarde", true}, {"langue", "fr"}};
        etat["entreprise"] = json::object{{"nom", "Relevo"}, {"benefices", json::array{"6 h gagnées"}}};
        json::array contacts, appels, interactions;
        for (int i = 0; i < 2000; ++i) {
            contacts.push_back(json::object{
                {"id", "ct_" + std::to_string(100000 + i)}, {"prenom", "Élodie"}, {"nom", "Martin " + std::to_string(i)},
                {"poste", "Directrice des opérations"}, {"societe", "Société n°" + std::to_string(i)},
                {"email", "contact" + std::to_string(i) + "@exemple.fr"}, {"tel", "06 12 34 56 78"},
                {"tags", json::array{"PME", "chauffage"}}, {"notes", phrases[i % 7]}, {"etape", "decouverte"},
                {"valeur", 12000 + i}, {"probabilite", 0.4}, {"creeLe", "2024-05-01T10:00:00.000Z"},
                {"majLe", "2024-06-01T10:00:00.000Z"}});
            interactions.push_back(json::object{{"id", "in_" + std::to_string(i)}, {"contactId", "ct_" + std::to_string(100000 + i)},
                                                {"type", "note"}, {"date", "2024-06-01T10:00:00.000Z"}, {"resume", phrases[(i + 3) % 7]}});
        }
        for (int a = 0; a < 400; ++a) {
            json::array transcript;
            for (int s = 0; s < 300; ++s)
                transcript.push_back(json::object{{"id", "sg_" + std::to_string(s)}, {"locuteur", s % 2 ? "prospect" : "vous"},
                                                  {"texte", phrases[(a + s) % 7]}, {"debutMs", s * 4000}, {"finMs", s * 4000 + 3500},
                                                  {"final", true}});
            appels.push_back(json::object{{"id", "ap_" + std::to_string(a)}, {"contactId", "ct_" + std::to_string(100000 + a)},
                                          {"type", "decouverte"}, {"debut", "2024-06-01T10:00:00.000Z"}, {"duree", 1200},
                                          {"statut", "analyse"}, {"transcript", std::move(transcript)},
                                          {"analyse", json::object{{"score", 72.5}, {"resume", phrases[a % 7]}}}});
        }
        etat["contacts"] = std::move(contacts);
        etat["interactions"] = std::move(interactions);
        etat["appels"] = std::move(appels);
        return kv::json_js(etat);
    }();
    return texte;
}

void BM_chargerEtat(benchmark::State& st) {
    const std::string& texte = etat_genere();
    kv::moteur::Moteur m;
    std::vector<json::value> args{json::string(texte)};
    for (auto _ : st) {
        auto r = m.appeler("chargerEtat", args);
        if (!r.ok) st.SkipWithError(r.erreur.c_str());
    }
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * static_cast<int64_t>(texte.size()));
    st.counters["Mo"] = static_cast<double>(texte.size()) / 1e6;
}
BENCHMARK(BM_chargerEtat)->Unit(benchmark::kMillisecond);

void BM_lireJson(benchmark::State& st) {
    const std::string& texte = etat_genere();
    for (auto _ : st) {
        kv::ErreurJson e;
        json::monotonic_resource mr;
        auto v = kv::lire_json(texte, e, 256, &mr);
        benchmark::DoNotOptimize(v);
    }
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * static_cast<int64_t>(texte.size()));
}
BENCHMARK(BM_lireJson)->Unit(benchmark::kMillisecond);

void BM_lireJsonBoost(benchmark::State& st) {
    const std::string& texte = etat_genere();
    for (auto _ : st) {
        json::monotonic_resource mr;
        auto v = json::parse(texte, &mr);
        benchmark::DoNotOptimize(v);
    }
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * static_cast<int64_t>(texte.size()));
}
BENCHMARK(BM_lireJsonBoost)->Unit(benchmark::kMillisecond);

// A small operation posted to the Engine thread and waited for (the host command's own path
// without the page).
void BM_petiteOperationFilMoteur(benchmark::State& st) {
    static kv::FilMoteur fil;
    for (auto _ : st) {
        auto r = fil.appeler("langue", {});
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_petiteOperationFilMoteur)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--ecrire") == 0) {
            std::ofstream(argv[i + 1], std::ios::binary) << etat_genere();
            return 0;
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
