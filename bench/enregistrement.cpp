// Recording costs, on a 1920 × 1080 virtual display showing a moving picture, with both audio
// sources of the test sound server (the program starts itself inside tests/pulse/avec-pulse.sh
// and xvfb-run when run without them).
//   BM_EnregistrementCpu: 10 s of recording (720p, 15 fps, both sources).
//     cpu_pct_coeur: process CPU time per second of recording, in percent of one core.
//     ffmpeg_cpu_pct_coeur: the same for the ffmpeg command line recording the same screen and
//     the same two sources with the same settings, in the same run; rapport = ours / ffmpeg's.
//     memoire_mo: resident memory added while recording; ffmpeg_memoire_mo: ffmpeg's peak.
//   BM_SaisieImage: one frame: grab of the monitor (shared memory, cursor) and its conversion
//     into the 1280 × 720 picture the encoder takes.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "audio/capture.hpp"
#include "enregistrement/ecran.hpp"
#include "enregistrement/encodeur.hpp"
#include "enregistrement/enregistreur.hpp"

// Declared so that `lancer` can hand the current environment to each child. That environment
// carries DISPLAY, KV_PULSE_HP and the XDG_* variables that `dossier_essai` sets.
extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace e = kv::enregistrement;
using namespace std::chrono_literals;

// Accepts every packet and drops it, returning true each time, so the audio capture runs its full
// path with nothing reading its output.
class CanalNul : public cadre::Canal {
  public:
    bool envoyer(std::span<const std::uint8_t>) override { return true; }
};

// Adds user and system time, seconds and microseconds separately. For example, 1 s + 250000 µs of
// user time and 0 s + 500000 µs of system time give 1.75. The same formula serves this process and
// the ffmpeg child, whose rusage comes from wait4.
double cpu_secondes(const rusage& u) {
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}
// CPU time of the whole process so far, all threads included. Callers take the difference around a
// timed window.
double cpu_secondes() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return cpu_secondes(u);
}

// VmRSS is in kB, so a line "VmRSS:   204800 kB" gives 204800 / 1024 = 200 MiB. stod skips the
// leading blanks and stops at " kB". If the file or the line is missing, it returns 0.
double rss_mo() {
    std::ifstream f("/proc/self/status");
    for (std::string l; std::getline(f, l);)
        if (l.starts_with("VmRSS:")) return std::stod(l.substr(6)) / 1024.0;
    return 0;
}

// Starts args[0], looked up in PATH, with the current environment, and does not wait for it. It
// returns the child's pid, or -1 if the spawn fails, and the caller must reap the child. `args` is
// taken by value so that data() gives writable char* that stay valid during the call. It must not
// be empty, because v[0] is used.
pid_t lancer(std::vector<std::string> args) {
    std::vector<char*> v;
    for (auto& a : args) v.push_back(a.data());
    v.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, v[0], nullptr, nullptr, v.data(), environ) != 0) return -1;
    return pid;
}

// Something that moves on the screen, so the encoder has real work.
struct Animation {
    // The player starts during member initialisation, before the constructor body. It stretches a
    // 960 × 540, 15 fps test pattern over the whole 1920 × 1080 screen, with no sound and no
    // border. If the spawn fails, pid is -1 and the destructor does nothing.
    pid_t pid =
        lancer({"ffplay", "-loglevel", "quiet", "-an", "-noborder", "-x", "1920", "-y", "1080",
                "-left", "0", "-top", "0", "-f", "lavfi", "-i", "testsrc2=size=960x540:rate=15"});
    // Gives the window time to appear before anything is measured. Nothing here checks that the
    // player really started.
    Animation() { std::this_thread::sleep_for(1500ms); }
    // Stops and reaps the player, so it leaves no zombie process. This runs on every way out of
    // the benchmark, the early error returns included.
    ~Animation() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

// mkdtemp replaces the XXXXXX in place, which is why the template is a writable array. The three
// XDG variables are overwritten to point inside this directory, so the files written by the code
// under test land there and go away with remove_all. The subdirectories are not created here.
fs::path dossier_essai() {
    char modele[] = "/tmp/kv-bench-enr.XXXXXX";
    fs::path d = mkdtemp(modele);
    for (auto v : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"})
        setenv(v, (d / v).c_str(), 1);
    return d;
}

void BM_EnregistrementCpu(benchmark::State& state) {
    // main re-runs the program under the wrapper only when KV_PULSE_HP is unset, so DISPLAY has to
    // be checked here too.
    if (!std::getenv("KV_PULSE_HP") || !std::getenv("DISPLAY")) {
        state.SkipWithError("à lancer avec le serveur de son de test et un affichage");
        return;
    }
    const fs::path d = dossier_essai();
    // Created once for all iterations and kept running through both measurements, so both
    // recorders film the same moving picture.
    Animation animation;
    // CPU time and duration are summed over iterations, so the percentage is total CPU over total
    // time. Both memory figures keep their largest value.
    double cpu = 0, duree = 0, memoire = 0, cpu_ffmpeg = 0, duree_ffmpeg = 0, memoire_ffmpeg = 0;
    for (auto _ : state) {
        if (auto f = kv::audio::demarrer(2, std::make_shared<CanalNul>()); !f) {
            state.SkipWithError(f.erreur().texte().c_str());
            return;
        }
        std::this_thread::sleep_for(500ms);
        // The baselines are taken after the capture has started. memoire_mo therefore counts only
        // what the recording adds, while the CPU figure also includes the capture's work during
        // the window.
        const double rss0 = rss_mo();
        const double c0 = cpu_secondes();
        const auto t0 = std::chrono::steady_clock::now();
        auto r = e::demarrer("ap_bench");
        if (!r) {
            state.SkipWithError(r.erreur().fr.c_str());
            return;
        }
        std::this_thread::sleep_for(10s);
        // Sampled once at the end of the 10 s, just before stopping; it is not a peak.
        memoire = std::max(memoire, rss_mo() - rss0);
        (void)e::arreter();
        // Read after stopping, so the work done while stopping is counted.
        cpu += cpu_secondes() - c0;
        duree += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // The capture is stopped before ffmpeg runs, so the capture's threads do not compete with
        // it for CPU.
        kv::audio::arreter();

        // The command line, same screen, same sources, same settings.
        const std::string sortie = (d / "ffmpeg.mp4").string();
        // The second source is the monitor of the sink named by KV_PULSE_HP; the first is pulse's
        // default source.
        const std::string hp = std::string(std::getenv("KV_PULSE_HP")) + ".monitor";
        // Taken before the spawn, so ffmpeg's duration includes its start-up. ffmpeg ends by
        // itself after `-t 10`.
        const auto t1 = std::chrono::steady_clock::now();
        pid_t pid = lancer({"ffmpeg",
                            "-loglevel",
                            "error",
                            "-y",
                            "-f",
                            "x11grab",
                            "-framerate",
                            "15",
                            "-draw_mouse",
                            "1",
                            "-video_size",
                            "1920x1080",
                            "-i",
                            std::getenv("DISPLAY"),
                            "-f",
                            "pulse",
                            "-i",
                            "default",
                            "-f",
                            "pulse",
                            "-i",
                            hp,
                            "-filter_complex",
                            "[0:v]scale=1280:720:flags=bilinear,format=yuv420p[v];[1:a][2:a]amix="
                            "inputs=2:normalize=0,aresample=48000,aformat=channel_layouts=mono[a]",
                            "-map",
                            "[v]",
                            "-map",
                            "[a]",
                            "-c:v",
                            "libx264",
                            "-preset",
                            "veryfast",
                            "-profile:v",
                            "high",
                            "-b:v",
                            "1200k",
                            "-g",
                            "30",
                            "-x264-params",
                            "scenecut=0",
                            "-c:a",
                            "aac",
                            "-b:a",
                            "96k",
                            "-movflags",
                            "frag_keyframe+empty_moov+default_base_moof",
                            "-t",
                            "10",
                            sortie});
        int etat = 0;
        rusage u{};
        // wait4 blocks until ffmpeg exits and returns its rusage. A failed spawn, a failed wait, a
        // death by signal or a non-zero exit status all skip the benchmark.
        if (pid <= 0 || wait4(pid, &etat, 0, &u) != pid || !WIFEXITED(etat) ||
            WEXITSTATUS(etat) != 0) {
            state.SkipWithError("ffmpeg a échoué");
            return;
        }
        cpu_ffmpeg += cpu_secondes(u);
        duree_ffmpeg +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count();
        // ru_maxrss is in kB here, so / 1024 gives MiB. It is the peak of the whole child process,
        // whereas memoire_mo is a growth.
        memoire_ffmpeg = std::max(memoire_ffmpeg, u.ru_maxrss / 1024.0);
    }
    fs::remove_all(d);
    // For example, 3 s of CPU over 20 s gives 15. If ffmpeg's figure is 30, rapport is 0.15 / 0.30
    // = 0.5.
    state.counters["cpu_pct_coeur"] = 100.0 * cpu / duree;
    state.counters["ffmpeg_cpu_pct_coeur"] = 100.0 * cpu_ffmpeg / duree_ffmpeg;
    state.counters["rapport"] = (cpu / duree) / (cpu_ffmpeg / duree_ffmpeg);
    state.counters["memoire_mo"] = memoire;
    state.counters["ffmpeg_memoire_mo"] = memoire_ffmpeg;
}
BENCHMARK(BM_EnregistrementCpu)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each iteration grabs one frame and converts it. The encoder is opened only so that `convertir`
// can be called; the loop calls nothing else on it.
void BM_SaisieImage(benchmark::State& state) {
    std::string raison;
    auto ecran = e::ouvrir_ecran(raison);
    if (!ecran) {
        state.SkipWithError(raison.c_str());
        return;
    }
    const fs::path d = dossier_essai();
    // The output size comes from the screen size through `taille_sortie`.
    auto enc = e::Encodeur::ouvrir(d / "saisie.mp4", e::taille_sortie(ecran->taille()), raison);
    if (!enc) {
        state.SkipWithError(raison.c_str());
        return;
    }
    // One Image object is refilled on every iteration.
    e::Image image;
    for (auto _ : state) {
        // break rather than return, so the encoder is still closed and the directory still
        // removed.
        if (!ecran->saisir(image, raison)) {
            state.SkipWithError(raison.c_str());
            break;
        }
        enc->convertir(image);
    }
    // Closes the encoder before the directory holding its file is deleted.
    enc.reset();
    fs::remove_all(d);
    state.SetLabel("1920 × 1080 vers 1280 × 720");
}
BENCHMARK(BM_SaisieImage)->Unit(benchmark::kMillisecond);

}  // namespace

// Needs the test sound server and a display: without them, run again inside both.
int main(int argc, char** argv) {
    // When KV_PULSE_HP is unset and the wrapper is executable, the wrapper replaces this process.
    // It receives its own path as argv[0], followed by the original argv. If execv fails, it
    // returns and the benchmarks run here anyway; the recording benchmark then skips itself.
    if (!std::getenv("KV_PULSE_HP") && access(KV_AVEC_ECRAN, X_OK) == 0) {
        std::vector<char*> args{const_cast<char*>(KV_AVEC_ECRAN)};
        for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
        args.push_back(nullptr);
        execv(KV_AVEC_ECRAN, args.data());
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
