// Saving the state document (safe replace, flush included) against a plain write + fsync of the
// same bytes in the same folder, alternating in one loop so both see the same disk. The counter
// "ratio" is the save's time over the plain write's (goal: at most 1.5).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fichiers/disque.hpp"
#include "fichiers/magasin.hpp"

namespace {

namespace fs = std::filesystem;
using Horloge = std::chrono::steady_clock;

// About 10 MB of JSON shaped like a state with many contacts.
const std::string& document() {
    static const std::string d = [] {
        std::string s = "{\"version\":2,\"contacts\":[";
        for (int i = 0; s.size() < 10'000'000; ++i) {
            if (i) s += ',';
            s += "{\"id\":\"ct_" + std::to_string(i) + "\",\"nom\":\"Contact " + std::to_string(i) +
                 "\",\"entreprise\":\"Société exemple\",\"notes\":\"Rappeler après la démo, "
                 "budget validé en comité, décision attendue avant la fin du trimestre.\"}";
        }
        return s + "]}";
    }();
    return d;
}

const fs::path& dossier() {
    static const fs::path d = [] {
        char modele[] = "kv-bench-XXXXXX";
        fs::path p = fs::absolute(::mkdtemp(modele));
        setenv("XDG_CONFIG_HOME", p.c_str(), 1);
        std::atexit([] { fs::remove_all(dossier()); });
        return p;
    }();
    return d;
}

void ecriture_simple(const fs::path& p, std::string_view s) {
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    while (!s.empty()) {
        ssize_t n = ::write(fd, s.data(), s.size());
        if (n <= 0) break;
        s.remove_prefix(static_cast<std::size_t>(n));
    }
    ::fsync(fd);
    ::close(fd);
}

void SauvegardeEtat(benchmark::State& state) {
    const fs::path simple = dossier() / "simple.json";
    Horloge::duration sauvegarde{}, reference{};
    for (auto _ : state) {
        state.PauseTiming();
        // The previous save's old version is freed in the background: not during the reference.
        kv::disque::attendre_menage();
        auto t0 = Horloge::now();
        ecriture_simple(simple, document());
        reference += Horloge::now() - t0;
        state.ResumeTiming();

        auto t1 = Horloge::now();
        if (auto f = kv::magasin::ecrire("etat.json", document()); !f)
            state.SkipWithError(f.erreur().texte().c_str());
        sauvegarde += Horloge::now() - t1;
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(document().size()));
    state.counters["ms_ecriture_simple"] =
        std::chrono::duration<double, std::milli>(reference).count() /
        static_cast<double>(state.iterations());
    state.counters["ratio"] = std::chrono::duration<double>(sauvegarde).count() /
                              std::chrono::duration<double>(reference).count();
}

BENCHMARK(SauvegardeEtat)->Unit(benchmark::kMillisecond)->MinTime(3)->Repetitions(3);

}  // namespace

BENCHMARK_MAIN();
