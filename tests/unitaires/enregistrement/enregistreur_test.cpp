// Real recordings: the screen of a virtual display, the audio of a private PulseAudio through the
// live capture's tap, written by FFmpeg and checked with ffprobe.
#include "enregistrement/enregistreur.hpp"

#include <gtest/gtest.h>
#include <pulse/simple.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <boost/json.hpp>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <thread>

#include "audio/capture.hpp"
#include "audio/robinets.hpp"
#include "cadre/discret.hpp"
#include "enregistrement/regles.hpp"

// The process environment, passed unchanged to posix_spawn so the child recorder sees the same XDG
// folders and PulseAudio variables as the test.
extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace e = kv::enregistrement;
using namespace std::chrono_literals;

// Runs a shell command through popen and returns everything it wrote to standard output; stderr is
// only seen when the command redirects it with 2>&1. If popen fails the result is an empty string,
// which sonder then fails to parse.
std::string executer(const std::string& commande) {
    std::string sortie;
    if (FILE* f = popen(commande.c_str(), "r")) {
        char tampon[4096];
        std::size_t n;
        while ((n = fread(tampon, 1, sizeof tampon, f)) > 0) sortie.append(tampon, n);
        pclose(f);
    }
    return sortie;
}

// Returns ffprobe's JSON description of the file's streams and container; as_object throws if the
// top value is not an object.
boost::json::object sonder(const fs::path& f) {
    auto v =
        boost::json::parse(executer("ffprobe -v error -print_format json -show_streams "
                                    "-show_format '" +
                                    f.string() + "'"));
    return v.as_object();
}

// Returns the first stream whose codec_type matches, such as "video" or "audio", or nullptr when
// there is none; the pointer points into p, so p must outlive it.
const boost::json::object* flux(const boost::json::object& p, std::string_view type) {
    for (auto& s : p.at("streams").as_array())
        if (s.as_object().at("codec_type").as_string() == type) return &s.as_object();
    return nullptr;
}

// ffprobe writes numeric fields such as format.duration as JSON strings, so the text is converted
// with stod.
double nombre(const boost::json::value& v) {
    return std::stod(std::string(v.as_string()));
}

// Times of the video packets, in seconds.
std::vector<double> temps_images(const fs::path& f) {
    std::vector<double> t;
    // sort -g puts the packet times in increasing order so neighbours can be compared; "N/A"
    // lines, packets without a time, are skipped below.
    std::istringstream in(
        executer("ffprobe -v error -select_streams v:0 -show_entries "
                 "packet=pts_time -of csv=p=0 '" +
                 f.string() + "' | sort -g"));
    for (std::string l; std::getline(in, l);)
        if (!l.empty() && l != "N/A") t.push_back(std::stod(l));
    return t;
}

// A tone played into a sink of the private server (the speaker or the microphone's sink).
class Ton {
  public:
    Ton(const char* puits, double frequence) {
        // The thread opens a playback stream on the named sink and writes 10 ms blocks of 480
        // stereo S16LE frames at 48000 Hz; if the stream can't be opened the thread ends at once
        // and no tone is played.
        fil_ = std::thread([=, this] {
            pa_sample_spec ss{PA_SAMPLE_S16LE, 48000, 2};
            int err = 0;
            pa_simple* s = pa_simple_new(nullptr, "kv-test", PA_STREAM_PLAYBACK, puits, "ton", &ss,
                                         nullptr, nullptr, &err);
            if (!s) return;
            std::vector<std::int16_t> bloc(480 * 2);
            // t counts frames across blocks so the sine stays continuous from one write to the
            // next; both channels get the same sample, at amplitude 8000 of 32767, about −12 dBFS.
            for (std::uint64_t t = 0; !fin_;) {
                for (std::size_t i = 0; i < 480; ++i, ++t)
                    bloc[2 * i] = bloc[2 * i + 1] = static_cast<std::int16_t>(
                        8000 * std::sin(2 * std::numbers::pi * frequence * t / 48000.0));
                // The size is in bytes: 960 samples × 2 = 1920. The write waits until the server
                // takes the data, which paces the loop in real time and lets fin_ be checked after
                // each block.
                if (pa_simple_write(s, bloc.data(), bloc.size() * 2, &err) < 0) break;
            }
            pa_simple_free(s);
        });
    }
    // fin_ stops the loop after the block being written; join waits for that write to finish.
    ~Ton() {
        fin_ = true;
        fil_.join();
    }

  private:
    std::atomic<bool> fin_{false};
    std::thread fil_;
};

// A Canal that drops every packet and reports success, so the live audio capture can run with
// nowhere real to send to.
struct Muet : cadre::Canal {
    bool envoyer(std::span<const std::uint8_t>) override { return true; }
};

class Enregistrement : public ::testing::Test {
  protected:
    // Each test gets a fresh root; the three XDG variables point into it so the recorder's data,
    // cache and config folders are made there and removed in TearDown. The settings are saved so a
    // test can replace hooks and have them restored.
    void SetUp() override {
        char modele[] = "/tmp/kv-enr.XXXXXX";
        // mkdtemp fills in the X's of modele in place; racine_ copies the path before modele goes
        // out of scope.
        racine_ = mkdtemp(modele);
        for (auto v : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"})
            setenv(v, (racine_ / v).c_str(), 1);
        origine_ = e::reglages();
    }
    void TearDown() override {
        (void)e::arreter();
        e::reglages() = origine_;
        fs::remove_all(racine_);
    }
    fs::path dossier() const {
        return racine_ / "XDG_DATA_HOME/io.kestrava.windows/Enregistrements";
    }

    fs::path racine_;
    e::Reglages origine_;
};

TEST_F(Enregistrement, FichierLisibleAuxDimensionsEtDureeDuTempsFilme) {
    // Both sources from the real capture, one tone each.
    ASSERT_TRUE(kv::audio::demarrer(2, std::make_shared<Muet>()));
    // KV_PULSE_HP and KV_PULSE_MICRO_SINK name sinks of the private server; the 300 ms pause lets
    // both tones start before the recording.
    Ton hp(getenv("KV_PULSE_HP"), 440), micro(getenv("KV_PULSE_MICRO_SINK"), 1000);
    std::this_thread::sleep_for(300ms);

    // While recording, the file on disk has the .partiel.mp4 name; the returned name is the final
    // one.
    auto d = e::demarrer("ap_essai1");
    ASSERT_TRUE(d) << d.erreur().fr;
    EXPECT_EQ(d->fichier, "ap_essai1.mp4");
    EXPECT_FALSE(d->avertissement);
    EXPECT_TRUE(cadre::discret::enregistrement());  // the discreet rule covers every window
    EXPECT_TRUE(fs::exists(dossier() / "ap_essai1.partiel.mp4"));
    // debut is taken once demarrer has returned, so filme runs from a started recording to just
    // before arreter.
    const auto debut = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(3s);
    // The loop sees the stop within one frame period.
    const double filme =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - debut).count();
    auto r = e::arreter();
    kv::audio::arreter();
    ASSERT_TRUE(r);
    EXPECT_FALSE(cadre::discret::enregistrement());
    // After arreter the partial file is gone, renamed to r->fichier, whose reported size must
    // match the disk.
    EXPECT_FALSE(fs::exists(dossier() / "ap_essai1.partiel.mp4"));
    const fs::path f = dossier() / r->fichier;
    EXPECT_EQ(r->taille, fs::file_size(f));
    EXPECT_TRUE(r->video);

    auto p = sonder(f);
    auto* v = flux(p, "video");
    auto* a = flux(p, "audio");
    ASSERT_TRUE(v && a);
    EXPECT_EQ(v->at("codec_name").as_string(), "h264");
    EXPECT_EQ(v->at("width").as_int64(), 1280);  // the virtual screen is 1920 × 1080
    EXPECT_EQ(v->at("height").as_int64(), 720);
    // 15 frames per second; one frame period, 1/15 s, sets the tolerances below.
    EXPECT_EQ(v->at("r_frame_rate").as_string(), "15/1");
    EXPECT_EQ(a->at("codec_name").as_string(), "aac");
    EXPECT_EQ(a->at("sample_rate").as_string(), "48000");
    // The two tones end up mixed into a single channel.
    EXPECT_EQ(a->at("channels").as_int64(), 1);
    const double duree = nombre(p.at("format").as_object().at("duration"));
    // With filme = 3.02 s, the file must last between 3.02 − 0.167 ≈ 2.85 s and 3.19 s, and agree
    // with the recorder's own figure within one frame plus 50 ms.
    EXPECT_NEAR(duree, r->duree_sec, 1.0 / 15 + 0.05);
    EXPECT_NEAR(duree, filme, 1.0 / 15 + 0.1);
    // Both tones are in the sound.
    auto vol = executer("ffmpeg -v info -i '" + f.string() +
                        "' -af volumedetect -f null - 2>&1 | grep mean_volume");
    // volumedetect prints "mean_volume: N dB" on stderr; 13 is the length of "mean_volume: ", so
    // stod reads the number after it. Above −40 dB means sound, not silence, was recorded.
    auto pos = vol.find("mean_volume: ");
    ASSERT_NE(pos, std::string::npos) << vol;
    EXPECT_GT(std::stod(vol.substr(pos + 13)), -40.0) << vol;
}

TEST_F(Enregistrement, PauseSansTrouDansLaChronologie) {
    auto d = e::demarrer("ap_pause");
    ASSERT_TRUE(d);
    std::this_thread::sleep_for(1500ms);
    // 1.5 s recorded, 2 s paused, 1.5 s recorded: the paused time is left out, so the expected
    // length is 3 s, not 5.
    e::mettre_en_pause(true);
    std::this_thread::sleep_for(2s);
    e::mettre_en_pause(false);
    std::this_thread::sleep_for(1500ms);
    auto r = e::arreter();
    ASSERT_TRUE(r);
    EXPECT_NEAR(r->duree_sec, 3.0, 0.2);
    auto t = temps_images(dossier() / r->fichier);
    // 3 s at 15 frames per second is about 45 frames; more than 30 shows the video was not cut
    // short.
    ASSERT_GT(t.size(), 30u);
    double ecart = 0;
    // The widest gap between consecutive frames must be at most two frame periods, 0.133 s; a
    // pause kept in the timeline would show as a gap of about 2 s.
    for (std::size_t i = 1; i < t.size(); ++i) ecart = std::max(ecart, t[i] - t[i - 1]);
    EXPECT_LE(ecart, 2.0 / 15 + 1e-6);
    EXPECT_NEAR(t.back(), 3.0, 0.2);
}

TEST_F(Enregistrement, ArretBrutalLaisseUnFichierLisible) {
    // A child process records and is killed without warning.
    int tube[2];
    ASSERT_EQ(pipe(tube), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout becomes the pipe's write end, and it writes 'p' once its recording has
    // started, so the parent waits for that byte rather than a fixed delay.
    posix_spawn_file_actions_adddup2(&actions, tube[1], 1);
    posix_spawn_file_actions_addclose(&actions, tube[0]);
    // The child is this same test binary run with --filmer; its inherited environment makes it
    // record into dossier().
    std::string exe = fs::read_symlink("/proc/self/exe");
    std::string mode = "--filmer", id = "ap_crash";
    char* args[] = {exe.data(), mode.data(), id.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, exe.c_str(), &actions, nullptr, args, environ), 0);
    // Closing the parent's write end makes read return 0 instead of blocking if the child exits
    // without writing, so the assertion fails rather than hangs.
    close(tube[1]);
    char c = 0;
    ASSERT_EQ(read(tube[0], &c, 1), 1);
    close(tube[0]);
    ASSERT_EQ(c, 'p');
    // 6.5 s leaves time past the key frame at 4 s for its fragment to be written; SIGKILL gives
    // the recorder no chance to finish the file, so it keeps its partial name, and waitpid reaps
    // the child.
    std::this_thread::sleep_for(6500ms);
    kill(pid, SIGKILL);
    int etat = 0;
    waitpid(pid, &etat, 0);

    const fs::path partiel = dossier() / "ap_crash.partiel.mp4";
    ASSERT_TRUE(fs::exists(partiel));
    auto p = sonder(partiel);
    ASSERT_TRUE(flux(p, "video") && flux(p, "audio"));
    auto t = temps_images(partiel);
    // Fragments are cut at each key frame (every 2 s), once the encoder has delivered it: the
    // first two are on the disk.
    ASSERT_FALSE(t.empty());
    // The last frame before 4 s is at 4 − 1/15 ≈ 3.93 s, hence 3.9.
    EXPECT_GE(t.back(), 3.9);
    // And every frame up to there decodes.
    EXPECT_EQ(executer("ffmpeg -v error -i '" + partiel.string() +
                       "' -f null - 2>&1 | grep -ci 'invalid\\|corrupt' || true"),
              "0\n");
}

TEST_F(Enregistrement, DisqueQuiSeRemplitArreteEtGardeLeFichier) {
    std::atomic<std::uint64_t> libre{10'000'000'000ULL};
    // The free space is read from libre through the hook, and checked every second.
    e::reglages().espace_libre = [&](const fs::path&) { return std::optional(libre.load()); };
    e::reglages().controle_espace = 1s;
    std::atomic<int> evenements{0};
    std::string message;
    e::reglages().interrompu = [&](const cadre::Echec& m) {
        message = m.fr;
        ++evenements;
    };
    ASSERT_TRUE(e::demarrer("ap_plein"));
    std::this_thread::sleep_for(1500ms);
    // Dropping free space to 400 MB should make the next check stop the recording on its own.
    libre = 400'000'000ULL;
    // Waits up to 5 s, 50 × 100 ms, for the interrupted hook, then 1.5 s more so a second call
    // would be counted.
    for (int i = 0; i < 50 && !evenements; ++i) std::this_thread::sleep_for(100ms);
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(evenements.load(), 1);
    EXPECT_NE(message.find("trop peu de place"), std::string::npos);
    // The audio tap's switch and the discreet rule are already released by the automatic stop,
    // before arreter is called.
    EXPECT_FALSE(kv::audio::interrupteur_enregistrement.load());
    EXPECT_FALSE(cadre::discret::enregistrement());
    auto r = e::arreter();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->fichier, "ap_plein.mp4");
    EXPECT_LT(r->duree_sec, 3.5);  // stopped by itself, not when collected
    auto p = sonder(dossier() / r->fichier);
    EXPECT_TRUE(flux(p, "video"));
}

TEST_F(Enregistrement, RefusAuDepartSansRienCreer) {
    const std::string quatre_vingts(80, 'a');
    e::reglages().espace_libre = [](const fs::path&) {
        // 2.9 GB is below the 3 GB named in the English message, so a valid id is refused for
        // space.
        return std::optional<std::uint64_t>(2'900'000'000ULL);
    };
    struct Cas {
        std::string id, code;
    } cas[] = {
        {quatre_vingts + "b", "indisponible"},
        {"ap.x", "indisponible"},
        {"ap x", "indisponible"},
        {"appél", "indisponible"},
        {"", "indisponible"},
        {"ap_ok", "espace_insuffisant"},
    };
    // Ids with 81 characters, a dot, a space, a non-ASCII letter or nothing at all are refused as
    // invalid before any space check.
    for (auto& c : cas) {
        auto d = e::demarrer(c.id);
        ASSERT_FALSE(d) << c.id;
        EXPECT_EQ(d.erreur().code, c.code) << c.id;
    }
    EXPECT_NE(e::demarrer("ap_ok").erreur().en.find("Less than 3 GB"), std::string::npos);
    // No refused start creates the recordings folder.
    EXPECT_FALSE(fs::exists(dossier()));
    // Free space unknown: the recording goes on; 80 characters are accepted.
    e::reglages().espace_libre = [](const fs::path&) { return std::optional<std::uint64_t>(); };
    auto d = e::demarrer(quatre_vingts);
    ASSERT_TRUE(d) << d.erreur().fr;
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(e::arreter());
}

TEST_F(Enregistrement, NouveauDepartGardeLePrecedentEtRenommerNEcraseRien) {
    fs::create_directories(dossier());
    { std::ofstream(dossier() / "ap_dup.mp4") << "déjà là"; }
    ASSERT_TRUE(e::demarrer("ap_dup"));
    std::this_thread::sleep_for(600ms);
    // A second start collects the first recording.
    ASSERT_TRUE(e::demarrer("ap_suivant"));
    EXPECT_TRUE(fs::exists(dossier() / "ap_dup-2.mp4"));
    std::ifstream ancien(dossier() / "ap_dup.mp4");
    std::string contenu((std::istreambuf_iterator<char>(ancien)), {});
    EXPECT_EQ(contenu, "déjà là");
    std::this_thread::sleep_for(600ms);
    auto r = e::arreter();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->fichier, "ap_suivant.mp4");
    EXPECT_FALSE(e::arreter());  // nothing left to collect
}

TEST_F(Enregistrement, TropCourtNeLaisseRien) {
    ASSERT_TRUE(e::demarrer("ap_court"));
    // Stopped at once, the recording is too short to keep: arreter fails and the folder holds
    // neither a partial nor a final file.
    EXPECT_FALSE(e::arreter());
    EXPECT_TRUE(fs::is_empty(dossier()));
}

TEST_F(Enregistrement, SansEcranLeSonEstGardeSurFondNoir) {
    // The screen hook returns nullptr with a reason, as if the screen could not be opened; the
    // recording still starts, with a warning.
    e::reglages().ecran = [](std::string& raison) -> std::unique_ptr<e::Ecran> {
        raison = "essai";
        return nullptr;
    };
    auto d = e::demarrer("ap_noir");
    ASSERT_TRUE(d);
    ASSERT_TRUE(d->avertissement);
    EXPECT_EQ(d->avertissement->en, "The meeting couldn't be filmed: only the audio is recorded.");
    std::this_thread::sleep_for(800ms);
    auto r = e::arreter();
    ASSERT_TRUE(r);
    // r->video is false, yet the file still has a 1280-wide video stream, of black frames.
    EXPECT_FALSE(r->video);
    auto p = sonder(dossier() / r->fichier);
    auto* v = flux(p, "video");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->at("width").as_int64(), 1280);
}

TEST_F(Enregistrement, DepartTardifNePrendNiLeSonNiLaRegleDiscrete) {
    // The screen takes longer to open than the command waits.
    std::atomic<bool> ouvert{false};
    // demarrer waits 300 ms, while the hook takes 1200 ms, so demarrer gives up with
    // capture_indisponible while the opening goes on.
    e::reglages().attente_depart = 300ms;
    e::reglages().ecran = [&](std::string& raison) -> std::unique_ptr<e::Ecran> {
        std::this_thread::sleep_for(1200ms);
        ouvert = true;
        raison = "lent";
        return nullptr;
    };
    auto d = e::demarrer("ap_tard");
    ASSERT_FALSE(d);
    EXPECT_EQ(d.erreur().code, "capture_indisponible");
    // A recording started meanwhile owns the tap and the rule; the late one must not touch them.
    e::reglages() = origine_;
    ASSERT_TRUE(e::demarrer("ap_apres"));
    // Waits up to 4 s for the late hook to return, then 500 ms for whatever the late start does
    // after it.
    for (int i = 0; i < 40 && !ouvert; ++i) std::this_thread::sleep_for(100ms);
    std::this_thread::sleep_for(500ms);
    // The tap's switch and the discreet rule still on show the late start left them to the running
    // recording.
    EXPECT_TRUE(kv::audio::interrupteur_enregistrement.load());
    EXPECT_TRUE(cadre::discret::enregistrement());
    auto r = e::arreter();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->fichier, "ap_apres.mp4");
    EXPECT_FALSE(kv::audio::interrupteur_enregistrement.load());
    EXPECT_FALSE(cadre::discret::enregistrement());
    EXPECT_FALSE(fs::exists(dossier() / "ap_tard.partiel.mp4"));
    EXPECT_FALSE(fs::exists(dossier() / "ap_tard.mp4"));
}

TEST_F(Enregistrement, DepartTardifSeulNeLaisseNiRobinetNiDrapeau) {
    // With no other recording running, the late start must leave nothing switched on once its hook
    // returns.
    e::reglages().attente_depart = 200ms;
    std::atomic<bool> ouvert{false};
    e::reglages().ecran = [&](std::string&) -> std::unique_ptr<e::Ecran> {
        std::this_thread::sleep_for(800ms);
        ouvert = true;
        return nullptr;
    };
    ASSERT_FALSE(e::demarrer("ap_seul"));
    for (int i = 0; i < 40 && !ouvert; ++i) std::this_thread::sleep_for(100ms);
    std::this_thread::sleep_for(700ms);
    EXPECT_FALSE(kv::audio::interrupteur_enregistrement.load());
    EXPECT_FALSE(cadre::discret::enregistrement());
    EXPECT_FALSE(fs::exists(dossier() / "ap_seul.partiel.mp4"));
}

TEST_F(Enregistrement, SondeDansLeDossierPrive) {
    // The probe runs in the private folder and leaves nothing behind, there or in the shared one.
    const fs::path partage = racine_ / "tmp";
    fs::create_directories(partage);
    // TMPDIR points at a folder inside the test root, so any file the probe put in the shared
    // temporary folder would show there.
    setenv("TMPDIR", partage.c_str(), 1);
    auto d = e::sonder();
    unsetenv("TMPDIR");
    EXPECT_TRUE(d.disponible) << d.raison.value_or("");
    EXPECT_TRUE(fs::is_empty(partage));
    const fs::path prive = racine_ / "XDG_CACHE_HOME/io.kestrava.windows";
    ASSERT_TRUE(fs::exists(prive));
    EXPECT_TRUE(fs::is_empty(prive));
    // The private folder must be owner-only: rwx for the owner, no group or other bits.
    EXPECT_EQ(fs::status(prive).permissions() & fs::perms::all, fs::perms::owner_all);
}

}  // namespace

// "--filmer ID": records until killed (the crash test's child).
int main(int argc, char** argv) {
    // With "--filmer ID" the binary starts a recording instead of running tests; on refusal it
    // returns 1, which closes the pipe and fails the parent's read.
    if (argc == 3 && std::string(argv[1]) == "--filmer") {
        auto d = kv::enregistrement::demarrer(argv[2]);
        if (!d) return 1;
        // 'p' tells the parent through the pipe that recording has begun; the loop then waits to
        // be killed.
        std::fputc('p', stdout);
        std::fflush(stdout);
        for (;;) std::this_thread::sleep_for(1s);
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
