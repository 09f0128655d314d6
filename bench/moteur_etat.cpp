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
#include "moteur_etat_genere.hpp"
#include "moteur_hote/fil_moteur.hpp"

namespace json = boost::json;

namespace {

void BM_chargerEtat(benchmark::State& st) {
    const std::string& texte = etat_genere();
    kv::moteur::Moteur m;
    std::vector<json::value> args{json::string(texte)};
    for (auto _ : st) {
        auto r = m.appeler("chargerEtat", args);
        if (!r.ok) st.SkipWithError(r.erreur.c_str());
    }
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) *
                         static_cast<int64_t>(texte.size()));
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
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) *
                         static_cast<int64_t>(texte.size()));
}
BENCHMARK(BM_lireJson)->Unit(benchmark::kMillisecond);

void BM_lireJsonBoost(benchmark::State& st) {
    const std::string& texte = etat_genere();
    for (auto _ : st) {
        json::monotonic_resource mr;
        auto v = json::parse(texte, &mr);
        benchmark::DoNotOptimize(v);
    }
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) *
                         static_cast<int64_t>(texte.size()));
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
