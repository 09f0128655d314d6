// Real capture inside the private PulseAudio of tests/pulse/avec-pulse.sh: a 440 Hz tone on the
// speaker (computer audio) and a 1000 Hz tone into the microphone.
#include "audio/capture.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <pulse/error.h>
#include <pulse/simple.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <set>
#include <thread>

#include "audio/differe.hpp"
#include "lib/langue.hpp"

namespace {

// A start's failure as the page reads it, nothing when it started.
std::optional<std::string> texte_echec(const cadre::Fait& f) {
    // A Fait that tests true means the start succeeded.
    if (f) return std::nullopt;
    return f.erreur().texte();
}

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const char* env(const char* n) {
    // An unset variable reads as an empty string, so callers can test its first character.
    const char* v = std::getenv(n);
    return v ? v : "";
}

// Plays a sine of peak `amplitude` on a sink until destroyed.
class Lecteur {
  public:
    Lecteur(const char* puits, double frequence, double amplitude = 0.25) {
        // Writes 10 ms blocks (480 frames at 48 kHz), the same value on both stereo channels; t
        // runs on across blocks so the sine's phase stays continuous.
        fil_ = std::thread([=, this] {
            pa_sample_spec ss{PA_SAMPLE_S16LE, 48000, 2};
            int err = 0;
            // The server's default buffer (about 2 s) keeps the tone whole on a busy machine.
            pa_simple* s = pa_simple_new(nullptr, "kv-test", PA_STREAM_PLAYBACK, puits, "ton", &ss,
                                         nullptr, nullptr, &err);
            // The test is marked failed and the thread ends; the destructor still joins it.
            if (!s) {
                ADD_FAILURE() << "lecteur : " << pa_strerror(err);
                return;
            }
            std::vector<std::int16_t> bloc(480 * 2);
            std::uint64_t t = 0;
            while (!fin_) {
                for (std::size_t i = 0; i < 480; ++i, ++t) {
                    auto v = static_cast<std::int16_t>(
                        amplitude * 32767 *
                        std::sin(2 * std::numbers::pi * frequence * t / 48000.0));
                    bloc[2 * i] = bloc[2 * i + 1] = v;
                }
                // The size is in bytes: 960 samples of 2 bytes each. The blocking write paces the
                // loop at playback speed; a write error ends the tone early.
                if (pa_simple_write(s, bloc.data(), bloc.size() * 2, &err) < 0) break;
            }
            pa_simple_free(s);
        });
    }
    // The thread sees fin_ only after its current write returns, so destruction can wait up to one
    // block's write.
    ~Lecteur() {
        fin_ = true;
        fil_.join();
    }

  private:
    std::atomic<bool> fin_{false};
    std::thread fil_;
};

struct Paquet {
    std::uint8_t canal;
    std::uint8_t niveau;
    std::vector<std::int16_t> pcm;
    std::string texte;  // error packets
};

// Error packets (source 255) carry text after the two header bytes instead of samples.
Paquet decoder(std::span<const std::uint8_t> p) {
    Paquet q{p[0], p[1], {}, {}};
    if (q.canal == 255) {
        q.texte.assign(p.begin() + 2, p.end());
        return q;
    }
    for (std::size_t i = 2; i + 1 < p.size(); i += 2)
        q.pcm.push_back(static_cast<std::int16_t>(p[i] | (p[i + 1] << 8)));
    return q;
}

class CanalTest : public cadre::Canal {
  public:
    bool envoyer(std::span<const std::uint8_t> p) override {
        // Thread names are at most 16 bytes including the terminating zero.
        char nom[16] = {};
        pthread_getname_np(pthread_self(), nom, sizeof nom);
        std::lock_guard l(m_);
        fils_.insert(nom);
        paquets_.push_back(decoder(p));
        // Returning false once fermer has been called tells the sender the page is gone, which
        // PageFermeeArreteLaCapture relies on to see the capture stop.
        return ouvert_;
    }
    // Returns a copy under the lock, so a test can read while the capture thread is still sending.
    std::vector<Paquet> paquets() {
        std::lock_guard l(m_);
        return paquets_;
    }
    std::set<std::string> fils() {
        std::lock_guard l(m_);
        return fils_;
    }
    void fermer() {
        std::lock_guard l(m_);
        ouvert_ = false;
    }

  private:
    std::mutex m_;
    std::vector<Paquet> paquets_;
    std::set<std::string> fils_;
    bool ouvert_ = true;
};

std::vector<Paquet> du_canal(const std::vector<Paquet>& ps, std::uint8_t c) {
    std::vector<Paquet> r;
    for (auto& p : ps)
        if (p.canal == c) r.push_back(p);
    return r;
}

// PCM of the packets of one source, leaving out the first `debut` packets (start-up).
std::vector<std::int16_t> pcm(const std::vector<Paquet>& ps, std::size_t debut = 0) {
    std::vector<std::int16_t> r;
    for (std::size_t i = debut; i < ps.size(); ++i)
        r.insert(r.end(), ps[i].pcm.begin(), ps[i].pcm.end());
    return r;
}

// Goertzel: power of one frequency in 16 kHz samples.
double puissance(const std::vector<std::int16_t>& x, double f) {
    // Goertzel recurrence with coefficient 2 cos(w); the squared magnitude is divided by N
    // squared, so results from runs of different lengths compare. For 1000 Hz, w = 2π / 16.
    const double w = 2 * std::numbers::pi * f / 16000.0, k = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (auto v : x) {
        const double s0 = v + k * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return (s1 * s1 + s2 * s2 - k * s1 * s2) / (double(x.size()) * x.size());
}

// Each source carries its own tone and not the other's (at least 40 dB apart).
void verifier_tons(const std::vector<Paquet>& ps) {
    // Source 0 is the microphone, source 1 the computer audio; the first 3 packets (3 * 1600
    // samples, 0.3 s) are left out.
    auto micro = pcm(du_canal(ps, 0), 3), ordi = pcm(du_canal(ps, 1), 3);
    // More than 8000 samples: over half a second at 16 kHz.
    ASSERT_GT(micro.size(), 8000u);
    ASSERT_GT(ordi.size(), 8000u);
    // A power ratio of 1e4 is the 40 dB of separation.
    EXPECT_GT(puissance(micro, 1000), 1e4 * puissance(micro, 440))
        << "le micro entend le haut-parleur";
    EXPECT_GT(puissance(ordi, 440), 1e4 * puissance(ordi, 1000)) << "l'ordinateur entend le micro";
    // The absolute floor requires each tone to really be there, not just louder than the other.
    EXPECT_GT(puissance(micro, 1000), 1e5);
    EXPECT_GT(puissance(ordi, 440), 1e5);
}

// Every packet of a source carries 1600 samples but possibly the last one.
void verifier_tailles(const std::vector<Paquet>& ps) {
    for (std::uint8_t c : {0, 1}) {
        auto p = du_canal(ps, c);
        // All packets but the last must be full.
        for (std::size_t i = 0; i + 1 < p.size(); ++i) {
            ASSERT_EQ(p[i].pcm.size(), 1600u) << int(c) << " " << i;
        }
        if (!p.empty()) {
            EXPECT_LE(p.back().pcm.size(), 1600u);
        }
    }
}

class Capture : public ::testing::Test {
  protected:
    void SetUp() override {
        // The variable is set by the private server's script; outside it every capture test is
        // skipped.
        if (!*env("KV_PULSE_HP")) {
            GTEST_SKIP() << "à lancer dans tests/pulse/avec-pulse.sh";
        }
        // French, so failure texts compare with the French strings below.
        kv::definir_langue("fr");
    }
    // Stops whatever capture a test left running so the next one starts clean.
    void TearDown() override { kv::audio::arreter(); }

    static void pactl(const std::string& args) {
        // pactl's output is discarded; a non-zero exit status fails the test.
        ASSERT_EQ(std::system(("pactl " + args + " >/dev/null").c_str()), 0) << args;
    }
};

TEST_F(Capture, CommandeAvecSortieFichier) {
    // The command line runner writes the packets exactly as the page receives them, each preceded
    // by its length (4 bytes, little-endian).
    const auto fichier =
        fs::temp_directory_path() / ("kv-capture-" + std::to_string(::getpid()) + ".bin");
    {
        // Both tones play while a separate process captures for 1500 ms; the 200 ms wait lets the
        // playback streams start, and the block's end stops the players before the file is read.
        Lecteur hp(env("KV_PULSE_HP"), 440), micro(env("KV_PULSE_MICRO_SINK"), 1000);
        std::this_thread::sleep_for(200ms);
        const std::string cmd = std::string(KV_CLI) +
                                " commande audio_demarrer '{\"canaux\":2}' --sortie " +
                                fichier.string() + " --duree-ms 1500";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    std::ifstream f(fichier, std::ios::binary);
    std::vector<std::uint8_t> d((std::istreambuf_iterator<char>(f)), {});
    fs::remove(fichier);
    std::vector<Paquet> ps;
    // Each record is a 4-byte little-endian length then the packet; the loop stops when fewer than
    // 4 bytes remain.
    for (std::size_t i = 0; i + 4 <= d.size();) {
        const std::uint32_t n =
            d[i] | d[i + 1] << 8 | d[i + 2] << 16 | std::uint32_t(d[i + 3]) << 24;
        // A length that reaches past the end of the file means a truncated record.
        ASSERT_LE(i + 4 + n, d.size());
        ps.push_back(decoder(std::span(d).subspan(i + 4, n)));
        i += 4 + n;
    }
    verifier_tons(ps);
    verifier_tailles(ps);
    // No error packet at all.
    EXPECT_TRUE(du_canal(ps, 255).empty());
    // Level of a sine of peak 0.25: rms 0.177, times 4, times 255.
    for (std::uint8_t c : {0, 1}) {
        auto p = du_canal(ps, c);
        // Leaves out the 3 start-up packets and the last, possibly short, one.
        for (std::size_t i = 3; i + 1 < p.size(); ++i)
            EXPECT_NEAR(p[i].niveau, 180, 3) << int(c) << " " << i;
    }
}

TEST_F(Capture, SilenceEtFilDeCapture) {
    auto canal = std::make_shared<CanalTest>();
    // With no player running, both sources must carry only silence.
    ASSERT_EQ(texte_echec(kv::audio::demarrer(2, canal)), std::nullopt);
    EXPECT_TRUE(kv::audio::capture_en_cours());
    std::this_thread::sleep_for(1s);
    kv::audio::arreter();
    EXPECT_FALSE(kv::audio::capture_en_cours());
    auto ps = canal->paquets();
    // Every packet comes from the single thread named kestrava-audio.
    EXPECT_EQ(canal->fils(), std::set<std::string>{"kestrava-audio"});
    verifier_tailles(ps);
    for (std::uint8_t c : {0, 1}) {
        auto p = du_canal(ps, c);
        // One second gives ten packets of 0.1 s per source; at least 5 leaves room for start-up.
        EXPECT_GE(p.size(), 5u) << int(c);
        for (auto& q : p) {
            EXPECT_EQ(q.niveau, 0);
            EXPECT_EQ(q.pcm, std::vector<std::int16_t>(q.pcm.size(), 0));
        }
    }
    // Nothing after the stop.
    std::this_thread::sleep_for(300ms);
    // 300 ms after the stop, the count has not moved.
    EXPECT_EQ(canal->paquets().size(), ps.size());
    kv::audio::arreter();  // twice is fine
}

TEST_F(Capture, UnSeulCanalNOuvrePasLOrdinateur) {
    Lecteur hp(env("KV_PULSE_HP"), 440);
    // With 0 or 1 channel only the microphone opens: source 1 never appears, and the microphone,
    // fed no tone, stays at level 0 though the speaker plays.
    for (int canaux : {0, 1}) {
        auto canal = std::make_shared<CanalTest>();
        ASSERT_EQ(texte_echec(kv::audio::demarrer(canaux, canal)), std::nullopt);
        std::this_thread::sleep_for(700ms);
        kv::audio::arreter();
        auto ps = canal->paquets();
        EXPECT_TRUE(du_canal(ps, 1).empty());
        // 700 ms is room for seven packets; at least 4 are required.
        EXPECT_GE(du_canal(ps, 0).size(), 4u);
        for (auto& q : du_canal(ps, 0)) EXPECT_EQ(q.niveau, 0) << "le micro entend le haut-parleur";
    }
}

TEST_F(Capture, LeMoniteurDUneSortieNEstJamaisUnMicro) {
    // With no input at all the server makes an output's monitor the default source.
    pactl("set-default-source " + std::string(env("KV_PULSE_HP")) + ".monitor");
    auto canal = std::make_shared<CanalTest>();
    // A failure text is a code, a bar, then the user's message; a monitor as default source counts
    // as no microphone.
    EXPECT_EQ(
        texte_echec(kv::audio::demarrer(2, canal)),
        "micro_absent|Aucun micro n'est branché. Branchez un micro ou un casque, puis réessayez.");
    EXPECT_FALSE(kv::audio::capture_en_cours());
    // The trial reports no microphone, not blocked, and still names the output.
    auto essai = kv::audio::essai_micro();
    EXPECT_EQ(essai.micro, std::nullopt);
    EXPECT_FALSE(essai.micro_bloque);
    EXPECT_EQ(essai.sortie, "Haut-parleurs-test");
    auto noms = kv::audio::peripheriques();
    EXPECT_EQ(noms.micro, std::nullopt);
    EXPECT_EQ(noms.sortie, "Haut-parleurs-test");
}

TEST_F(Capture, EssaiEtPeripheriques) {
    auto essai = kv::audio::essai_micro();
    EXPECT_EQ(essai.micro, "Micro-test");
    EXPECT_EQ(essai.sortie, "Haut-parleurs-test");
    EXPECT_FALSE(essai.micro_bloque);
    auto noms = kv::audio::peripheriques();
    EXPECT_EQ(noms.micro, "Micro-test");
    EXPECT_EQ(noms.sortie, "Haut-parleurs-test");
}

// Counts the recording streams opened while `f` runs, from the server's own event feed.
template <typename F>
int flux_ouverts_pendant(F f) {
    const auto journal =
        fs::temp_directory_path() / ("kv-abonnement-" + std::to_string(::getpid()));
    // The shell runs pactl subscribe in the background and writes its pid to a side file, so the
    // feed can be killed afterwards.
    std::system(("pactl subscribe > " + journal.string() + " 2>/dev/null & echo $! > " +
                 journal.string() + ".pid")
                    .c_str());
    std::this_thread::sleep_for(300ms);  // the feed is connected
    f();
    std::this_thread::sleep_for(300ms);
    std::ifstream pid(journal.string() + ".pid");
    std::string n;
    pid >> n;
    std::system(("kill " + n).c_str());
    std::ifstream j(journal);
    int ouverts = 0;
    for (std::string ligne; std::getline(j, ligne);)
        if (ligne.find("'new' on source-output") != std::string::npos) ++ouverts;
    fs::remove(journal);
    fs::remove(journal.string() + ".pid");
    return ouverts;
}

TEST_F(Capture, LEssaiNOuvrePasLeMicroPendantUneCapture) {
    // On its own the trial opens one recording stream; during a running capture it opens none yet
    // still names the microphone.
    EXPECT_EQ(flux_ouverts_pendant([] { EXPECT_FALSE(kv::audio::essai_micro().micro_bloque); }), 1);
    auto canal = std::make_shared<CanalTest>();
    ASSERT_EQ(texte_echec(kv::audio::demarrer(2, canal)), std::nullopt);
    EXPECT_EQ(flux_ouverts_pendant([] {
                  auto e = kv::audio::essai_micro();
                  EXPECT_EQ(e.micro, "Micro-test");
                  EXPECT_FALSE(e.micro_bloque);
              }),
              0);
}

TEST_F(Capture, SortieDebrancheeEnvoieUneErreurEtLeSilenceContinue) {
    auto canal = std::make_shared<CanalTest>();
    ASSERT_EQ(texte_echec(kv::audio::demarrer(2, canal)), std::nullopt);
    std::this_thread::sleep_for(400ms);
    // Unplug the speaker: its monitor stream dies.
    FILE* p = popen("pactl list short modules | grep 'sink_name=kv_hp' | cut -f1", "r");
    char id[32] = {};
    ASSERT_TRUE(p && fgets(id, sizeof id, p));
    pclose(p);
    pactl("unload-module " + std::string(id));
    // 1200 ms lets packets accumulate after the error.
    std::this_thread::sleep_for(1200ms);
    kv::audio::arreter();
    auto ps = canal->paquets();
    auto erreurs = du_canal(ps, 255);
    // Exactly one error packet: level 0 and a non-empty text.
    ASSERT_EQ(erreurs.size(), 1u);
    EXPECT_EQ(erreurs[0].niveau, 0);
    EXPECT_FALSE(erreurs[0].texte.empty());
    // The computer audio keeps coming, as silence, after the error.
    std::size_t apres = 0;
    bool vue = false;
    // Counts computer-audio packets sent after the error packet.
    for (auto& q : ps) {
        if (q.canal == 255) vue = true;
        if (vue && q.canal == 1) ++apres;
    }
    EXPECT_GE(apres, 5u);
    // The microphone keeps flowing throughout.
    EXPECT_GE(du_canal(ps, 0).size(), 10u);
}

TEST_F(Capture, RedemarrerRemplaceLaCapture) {
    auto a = std::make_shared<CanalTest>(), b = std::make_shared<CanalTest>();
    ASSERT_EQ(texte_echec(kv::audio::demarrer(2, a)), std::nullopt);
    std::this_thread::sleep_for(300ms);
    ASSERT_EQ(texte_echec(kv::audio::demarrer(2, b)), std::nullopt);
    // Taken right after the second start; 500 ms later the first channel must not have grown, and
    // the second must have at least 6 packets.
    const auto vus = a->paquets().size();
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(a->paquets().size(), vus);
    EXPECT_GE(b->paquets().size(), 6u);
    kv::audio::arreter();
}

TEST_F(Capture, PageFermeeArreteLaCapture) {
    auto canal = std::make_shared<CanalTest>();
    ASSERT_EQ(texte_echec(kv::audio::demarrer(2, canal)), std::nullopt);
    // From now on envoyer returns false; the loop waits up to 5 s (100 * 50 ms) for the capture to
    // stop by itself.
    canal->fermer();
    for (int i = 0; i < 100 && kv::audio::capture_en_cours(); ++i)
        std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(kv::audio::capture_en_cours());
}

TEST_F(Capture, LeDiffereRecoitLesDeuxSources) {
    const auto racine =
        fs::temp_directory_path() / ("kv-capture-differe-" + std::to_string(::getpid()));
    // The deferred recording's files go under this temporary directory.
    setenv("XDG_DATA_HOME", racine.c_str(), 1);
    namespace d = kv::audio::differe;
    ASSERT_TRUE(std::holds_alternative<boost::json::value>(d::ouvrir("ap_direct", 2)));
    {
        Lecteur hp(env("KV_PULSE_HP"), 440), micro(env("KV_PULSE_MICRO_SINK"), 1000);
        auto canal = std::make_shared<CanalTest>();
        ASSERT_EQ(texte_echec(kv::audio::demarrer(2, canal)), std::nullopt);
        std::this_thread::sleep_for(1500ms);
        kv::audio::arreter();
    }
    const auto octets = d::fermer();
    // Each frame is 4 bytes, a microphone sample then a computer sample, both int16 little-endian;
    // more than 64000 bytes is over 16000 frames, one second at 16 kHz.
    EXPECT_EQ(octets % 4, 0u);
    EXPECT_GT(octets, 64000u);
    auto lu = std::get<cadre::Octets>(d::lire("ap_direct.differe.pcm", 0, double(octets)));
    ASSERT_EQ(lu.size(), octets);
    std::vector<std::int16_t> micro, ordi;
    // 19200 bytes are 4800 frames, the first 0.3 s at 16 kHz.
    for (std::size_t i = 19200; i + 3 < lu.size(); i += 4) {  // past the first 0.3 s
        micro.push_back(static_cast<std::int16_t>(lu[i] | lu[i + 1] << 8));
        ordi.push_back(static_cast<std::int16_t>(lu[i + 2] | lu[i + 3] << 8));
    }
    EXPECT_GT(puissance(micro, 1000), 1e4 * puissance(micro, 440));
    EXPECT_GT(puissance(ordi, 440), 1e4 * puissance(ordi, 1000));
    fs::remove_all(racine);
}

}  // namespace
