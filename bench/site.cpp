// The page reader's address rule, per address: reading a URL's host (names, dotted and numeric
// IPv4, IPv6 with its mapped and 6to4 forms) and judging it. Goal: under 1 µs per address.
#include <benchmark/benchmark.h>

#include <string_view>

#include "site/adresses.hpp"

namespace {

constexpr std::string_view kHotes[] = {
    "93.184.216.34",  "10.1.2.3",          "2130706433",        "0x7f.1",
    "0177.0.0.1",     "[2606:4700::1111]", "[::ffff:10.0.0.1]", "[2002:c0a8:101::1]",
    "[fd12:3456::1]", "[2001:db8::1]",     "www.exemple.fr",    "1.2.3.999",
};

void BM_AdressePubliqueParHote(benchmark::State& state) {
    std::size_t publiques = 0;
    for (auto _ : state) {
        for (auto h : kHotes) {
            const auto lu = kv::site::lire_hote(h);
            publiques += lu.forme == kv::site::FormeHote::adresse && kv::site::publique(lu.adresse);
        }
    }
    benchmark::DoNotOptimize(publiques);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * std::size(kHotes)));
    state.counters["par_adresse"] =
        benchmark::Counter(static_cast<double>(state.iterations() * std::size(kHotes)),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AdressePubliqueParHote);

// The check of each address a name resolves to, already read.
void BM_RegleSeule(benchmark::State& state) {
    kv::site::Adresse adresses[std::size(kHotes)];
    std::size_t n = 0;
    for (auto h : kHotes)
        if (auto lu = kv::site::lire_hote(h); lu.forme == kv::site::FormeHote::adresse)
            adresses[n++] = lu.adresse;
    std::size_t publiques = 0;
    for (auto _ : state)
        for (std::size_t i = 0; i < n; ++i) publiques += kv::site::publique(adresses[i]);
    benchmark::DoNotOptimize(publiques);
    state.counters["par_adresse"] =
        benchmark::Counter(static_cast<double>(state.iterations() * n),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RegleSeule);

}  // namespace

BENCHMARK_MAIN();
