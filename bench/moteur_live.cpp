// Live assistance on the generated state of the Engine benchmarks (2,000 contacts, 400 calls of 300
// segments): the live payload of a call, the objection detector on one transcript sentence, and the
// request of a live button. Each runs in the Engine as the web application calls it.
#include <benchmark/benchmark.h>

#include "moteur/src/moteur.hpp"
#include "moteur_etat_genere.hpp"

namespace json = boost::json;

namespace {

kv::moteur::Moteur& moteur() {
    static kv::moteur::Moteur m;
    static bool charge = [] {
        json::value args[] = {json::string(etat_genere())};
        return m.appeler("chargerEtat", args).ok;
    }();
    (void)charge;
    return m;
}

const json::value& payload_live() {
    static const json::value p = [] {
        json::value args[] = {json::string(R"({"appelId":"ap_7","fenetreSec":180})")};
        auto r = moteur().appeler("payloadLive", args);
        return r.ok ? r.valeur.valeur() : json::value();
    }();
    return p;
}

void BM_payloadLive(benchmark::State& st) {
    auto& m = moteur();
    json::value args[] = {json::string(R"({"appelId":"ap_7","fenetreSec":180,"dureeMs":1200000})")};
    for (auto _ : st) {
        auto r = m.appeler("payloadLive", args);
        if (!r.ok) st.SkipWithError(r.erreur.c_str());
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_payloadLive)->Unit(benchmark::kMillisecond);

// The same with the form of address already computed for the call (the detection over the whole
// transcript is then skipped): the share of the context and the transcript window.
void BM_payloadLiveRegistreConnu(benchmark::State& st) {
    auto& m = moteur();
    json::value args[] = {json::string(
        R"({"appelId":"ap_7","fenetreSec":180,"registre":{"registre":"vous","confiance":0.9}})")};
    for (auto _ : st) {
        auto r = m.appeler("payloadLive", args);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_payloadLiveRegistreConnu)->Unit(benchmark::kMillisecond);

void BM_detecterObjection(benchmark::State& st) {
    auto& m = moteur();
    const char* phrases[] = {
        "Honnêtement, le lundi matin c'est compliqué, on refait tout à la main.",
        "C'est un peu cher pour nous, il faudrait voir les conditions…",
        "Notre directeur financier valide tout ce qui dépasse dix mille euros.",
        "Je dois en parler à mon associé avant de m'engager sur quoi que ce soit.",
    };
    std::size_t i = 0;
    for (auto _ : st) {
        json::value args[] = {json::string(phrases[i++ % 4])};
        auto r = m.appeler("detecterObjection", args);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_detecterObjection)->Unit(benchmark::kMicrosecond);

void BM_detecterQualification(benchmark::State& st) {
    auto& m = moteur();
    json::value args[] = {json::string("Notre directeur financier valide tout ce qui dépasse dix "
                                       "mille euros, on a 20 k€ par an."),
                          json::string(R"({"prenom":"Élodie"})")};
    for (auto _ : st) {
        auto r = m.appeler("detecterQualification", args);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_detecterQualification)->Unit(benchmark::kMicrosecond);

void BM_requeteLive(benchmark::State& st) {
    auto& m = moteur();
    json::value args[] = {json::string("objection"), payload_live(),
                          json::string("claude-haiku-4-5"), json::value(true)};
    for (auto _ : st) {
        auto r = m.appeler("requete", args);
        if (!r.ok) st.SkipWithError(r.erreur.c_str());
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_requeteLive)->Unit(benchmark::kMillisecond);

// The same request with its JSON text crossing the boundary both ways, as the page sends it.
void BM_requeteLiveTexte(benchmark::State& st) {
    auto& m = moteur();
    std::string payload = kv::json_js(payload_live());
    for (auto _ : st) {
        json::value args[] = {json::string("objection"), json::string(payload),
                              json::string("claude-haiku-4-5")};
        auto r = m.appeler("requete", args);
        std::string texte = r.valeur.en_texte();
        benchmark::DoNotOptimize(texte);
    }
}
BENCHMARK(BM_requeteLiveTexte)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
