// Saving the state document (safe replace, flush included) against a plain write + fsync of the
// same bytes in the same folder. Prints the ratio of the two (goal: at most 1.5).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "fichiers/magasin.hpp"

namespace {

namespace fs = std::filesystem;

// About 10 MB of JSON shaped like a state with many contacts and calls.
const std::string& document() {
    static const std::string d = [] {
        std::string s = "{\"version\":2,\"contacts\":[";
        for (int i = 0; s.size() < 10'000'000; ++i) {
            if (i) s += ',';
            s += "{\"id\":\"ct_" + std::to_string(i) +
                 "\",\"nom\":\"Contact " + std::to_string(i) +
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

void SauvegardeEtat(benchmark::State& state) {
    dossier();
    for (auto _ : state)
        if (auto e = kv::magasin::ecrire("etat.json", document())) state.SkipWithError(e->c_str());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(document().size()));
}

void EcritureSimpleFsync(benchmark::State& state) {
    const fs::path p = dossier() / "simple.json";
    for (auto _ : state) {
        int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        std::string_view s = document();
        while (!s.empty()) {
            ssize_t n = ::write(fd, s.data(), s.size());
            if (n <= 0) break;
            s.remove_prefix(static_cast<std::size_t>(n));
        }
        ::fsync(fd);
        ::close(fd);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(document().size()));
}

// Alternating runs so both see the same disk conditions.
BENCHMARK(EcritureSimpleFsync)->Unit(benchmark::kMillisecond)->MinTime(2)->Repetitions(3);
BENCHMARK(SauvegardeEtat)->Unit(benchmark::kMillisecond)->MinTime(2)->Repetitions(3);

class Rapport : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                medianes_[r.run_name.function_name] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        auto a = medianes_.find("SauvegardeEtat"), b = medianes_.find("EcritureSimpleFsync");
        if (a != medianes_.end() && b != medianes_.end() && b->second > 0)
            std::printf("\nratio sauvegarde / write+fsync (médianes) : %.2f  (objectif <= 1.5)\n",
                        a->second / b->second);
    }

private:
    std::map<std::string, double> medianes_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Rapport r;
    benchmark::RunSpecifiedBenchmarks(&r);
    benchmark::Shutdown();
}
