// Live audio costs.
//   BM_Paquetiser: conversion, down-mix, accumulation and packetizing of one second of 48 kHz
//     stereo float (two sources cost twice this).
//   BM_CaptureCpu, BM_CaptureRetard: a real two-source capture inside the test sound server
//   (tests/pulse/avec-pulse.sh; the program starts itself in it when run without one).
//     cpu_pct_coeur: process CPU time per second of capture, in percent of one core.
//     retard_*_ms: from the capture of a packet's last sample (the device's latency included, as
//     the sound server reports it) to the packet's hand-over to the page's channel.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "audio/accumulateur.hpp"
#include "audio/capture.hpp"

namespace {

using namespace kv::audio;

void BM_Paquetiser(benchmark::State& state) {
    std::vector<float> bloc(480 * 2);  // 10 ms
    for (std::size_t i = 0; i < bloc.size(); ++i)
        bloc[i] = static_cast<float>(0.2 * std::sin(i * 0.05));
    Accumulateur a(0, 3.0);
    std::size_t octets = 0;
    const Envoi envoi = [&](std::span<const std::uint8_t> p) { octets += p.size(); };
    for (auto _ : state) {
        for (int k = 0; k < 100; ++k) {
            std::lock_guard l(a.verrou);
            alimenter(a, bloc.data(), bloc.size() * sizeof(float), Format::f32, 2);
            paquetiser(a, false, envoi);
        }
    }
    benchmark::DoNotOptimize(octets);
    state.SetLabel("par seconde d'audio d'une source");
}
BENCHMARK(BM_Paquetiser)->Unit(benchmark::kMicrosecond);

class CanalNul : public cadre::Canal {
  public:
    bool envoyer(std::span<const std::uint8_t>) override { return true; }
};

double cpu_secondes() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

bool dans_le_serveur_de_test(benchmark::State& state) {
    if (std::getenv("KV_PULSE_HP")) return true;
    state.SkipWithError("à lancer dans tests/pulse/avec-pulse.sh");
    return false;
}

void BM_CaptureCpu(benchmark::State& state) {
    if (!dans_le_serveur_de_test(state)) return;
    double cpu = 0, duree = 0;
    for (auto _ : state) {
        if (auto f = demarrer(2, std::make_shared<CanalNul>()); !f) {
            state.SkipWithError(f.erreur().texte().c_str());
            return;
        }
        // Leave the start-up out of the figure.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const double c0 = cpu_secondes();
        const auto t0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(5));
        cpu += cpu_secondes() - c0;
        duree += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        arreter();
    }
    state.counters["cpu_pct_coeur"] = 100.0 * cpu / duree;
}
BENCHMARK(BM_CaptureCpu)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CaptureRetard(benchmark::State& state) {
    if (!dans_le_serveur_de_test(state)) return;
    std::mutex m;
    std::vector<double> retards;
    OptionsCapture options;
    options.mesure = [&](std::uint8_t, std::chrono::microseconds r) {
        std::lock_guard l(m);
        retards.push_back(r.count() / 1000.0);
    };
    for (auto _ : state) {
        if (auto f = demarrer(2, std::make_shared<CanalNul>(), options); !f) {
            state.SkipWithError(f.erreur().texte().c_str());
            return;
        }
        std::this_thread::sleep_for(std::chrono::seconds(5));
        arreter();
    }
    std::lock_guard l(m);
    std::sort(retards.begin(), retards.end());
    auto centile = [&](double q) {
        return retards.empty()
                   ? 0.0
                   : retards[std::min(retards.size() - 1, std::size_t(q * retards.size()))];
    };
    state.counters["retard_median_ms"] = centile(0.5);
    state.counters["retard_p95_ms"] = centile(0.95);
    state.counters["retard_max_ms"] = retards.empty() ? 0.0 : retards.back();
    state.counters["paquets"] = static_cast<double>(retards.size());
}
BENCHMARK(BM_CaptureRetard)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// The capture benchmarks need the test sound server: without one, run again inside it.
int main(int argc, char** argv) {
    if (!std::getenv("KV_PULSE_HP") && access(KV_AVEC_PULSE, X_OK) == 0) {
        std::vector<char*> args{const_cast<char*>(KV_AVEC_PULSE)};
        for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
        args.push_back(nullptr);
        execv(KV_AVEC_PULSE, args.data());
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
