/*
 * Exercises the deferred-audio store. ouvrir starts a raw 16-bit PCM file named after a call id,
 * and robinet feeds samples per channel. vider and fermer flush the file and report its byte size,
 * while lire, taille and supprimer reach files by name afterwards. Each fixture run points
 * XDG_DATA_HOME at a per-process temporary folder, so files land under its
 * io.kestrava.windows/Differe subfolder. The open file and the pause flag are module state shared
 * across calls, which is why TearDown closes and resets them.
 */
#include "audio/differe.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "lib/langue.hpp"

namespace {

namespace fs = std::filesystem;
namespace d = kv::audio::differe;

// Yields an empty string for a non-error answer, so an expected message can never match a success
// by accident.
std::string texte_erreur(const cadre::Reponse& r) {
    auto* e = std::get_if<cadre::Erreur>(&r);
    return e ? e->texte : std::string();
}

// Rebuilds little-endian 16-bit samples from the byte answer, low byte first, and drops a trailing
// odd byte. std::get throws if the answer is not bytes, which fails the test.
std::vector<std::int16_t> echantillons(const cadre::Reponse& r) {
    const auto& o = std::get<cadre::Octets>(r);
    std::vector<std::int16_t> v;
    for (std::size_t i = 0; i + 1 < o.size(); i += 2)
        v.push_back(static_cast<std::int16_t>(o[i] | (o[i + 1] << 8)));
    return v;
}

class Differe : public ::testing::Test {
  protected:
    void SetUp() override {
        kv::definir_langue("fr");
        // Keyed on the process id so parallel test processes don't share a folder. Removing it
        // first clears leftovers of an earlier crashed run.
        racine_ = fs::temp_directory_path() / ("kv-differe-" + std::to_string(::getpid()));
        fs::remove_all(racine_);
        fs::create_directories(racine_);
        setenv("XDG_DATA_HOME", racine_.c_str(), 1);
    }
    void TearDown() override {
        // Closes whatever a failed test left open and clears the pause flag, because both survive
        // from one test to the next.
        d::fermer();
        d::pause = false;
        fs::remove_all(racine_);
    }
    fs::path fichier(const std::string& nom) {
        return racine_ / "io.kestrava.windows" / "Differe" / nom;
    }

    // Feeds n copies of one sample value on a channel. As the tests below read them back, channel
    // 0 is the microphone and channel 1 the computer audio.
    static void pousser(std::uint8_t canal, std::size_t n, std::int16_t valeur) {
        std::vector<std::int16_t> v(n, valeur);
        d::robinet(canal, v);
    }

    fs::path racine_;
};

TEST_F(Differe, OuvrirCreeLeDossierPuisAjouteALaReouverture) {
    auto r = d::ouvrir("ap_abc123", 2);
    ASSERT_EQ(std::get<boost::json::value>(r), boost::json::value("ap_abc123.differe.pcm"));
    ASSERT_TRUE(fs::exists(fichier("ap_abc123.differe.pcm")));
    // The file is created readable and writable by its owner only (0600).
    EXPECT_EQ(fs::status(fichier("ap_abc123.differe.pcm")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    pousser(0, 1600, 7);
    pousser(1, 1600, -7);
    // 1600 samples on each of two channels at two bytes each: 1600 × 2 × 2 = 6400 bytes.
    EXPECT_EQ(d::vider(), 6400u);
    EXPECT_EQ(d::fermer(), 6400u);
    EXPECT_EQ(d::fermer(), 0u);  // nothing open any more

    d::ouvrir("ap_abc123", 2);
    pousser(0, 100, 1);
    pousser(1, 100, 2);
    // Reopening appends: 6400 + 100 × 2 × 2 = 6800. The new frames start at byte 6400, each with
    // the microphone sample first and then the computer sample.
    EXPECT_EQ(d::fermer(), 6800u);
    auto v = echantillons(d::lire("ap_abc123.differe.pcm", 6400, 8));
    EXPECT_EQ(v, (std::vector<std::int16_t>{1, 2, 1, 2}));
    EXPECT_EQ(echantillons(d::lire("ap_abc123.differe.pcm", 0, 4)),
              (std::vector<std::int16_t>{7, -7}));
}

TEST_F(Differe, NomsRefuses) {
    for (const std::string& id :
         std::vector<std::string>{"ap 1", "ap/1", "../x", "", "é", "ap.1", std::string(81, 'a')}) {
        // Refused ids contain a space, a slash, a parent path, nothing, a non-ASCII letter or a
        // dot, or have 81 characters. The 80-character id below is accepted.
        EXPECT_EQ(texte_erreur(d::ouvrir(id, 1)), "Nom de fichier refusé.") << id;
    }
    EXPECT_TRUE(std::holds_alternative<boost::json::value>(d::ouvrir(std::string(80, 'a'), 1)));
    // A name read back must be an accepted id followed by exactly .differe.pcm. A bare suffix, a
    // path or an extra .tmp is refused by all three calls.
    for (const char* f : {"x.pcm", "../a.differe.pcm", ".differe.pcm", "a.differe.pcm.tmp"}) {
        EXPECT_EQ(texte_erreur(d::taille(f)), "Nom de fichier refusé.") << f;
        EXPECT_EQ(texte_erreur(d::lire(f, 0, 10)), "Nom de fichier refusé.") << f;
        EXPECT_EQ(texte_erreur(d::supprimer(f)), "Nom de fichier refusé.") << f;
    }
}

TEST_F(Differe, DeuxCanauxComplete) {
    d::ouvrir("ap_deux", 2);
    // Microphone only: nothing is written until it is more than 2 s ahead.
    pousser(0, 32000, 5);
    EXPECT_EQ(d::vider(), 0u);
    pousser(0, 1600, 5);
    // 33600 samples is more than the 2 s lead, so all 33600 frames are written at 4 bytes each:
    // 134400 bytes.
    EXPECT_EQ(d::vider(), 33600u * 4);  // the computer audio padded with zeros
    auto v = echantillons(d::lire("ap_deux.differe.pcm", 0, 8));
    EXPECT_EQ(v, (std::vector<std::int16_t>{5, 0, 5, 0}));
    // At close both sides are padded to the same length.
    pousser(1, 1000, 9);
    // The 1000 computer samples fill new frames whose microphone side is zero: 34600 × 4 = 138400
    // bytes.
    EXPECT_EQ(d::fermer(), (33600u + 1000) * 4);
    v = echantillons(d::lire("ap_deux.differe.pcm", 33600 * 4, 8));
    EXPECT_EQ(v, (std::vector<std::int16_t>{0, 9, 0, 9}));
}

TEST_F(Differe, UnCanalIgnoreLOrdinateur) {
    d::ouvrir("ap_un", 1);
    pousser(1, 1600, 3);
    pousser(0, 1600, 4);
    // With one channel only channel 0 counts: 1600 × 2 = 3200 bytes, and the 3s pushed on channel
    // 1 never appear.
    EXPECT_EQ(d::fermer(), 3200u);
    EXPECT_EQ(echantillons(d::lire("ap_un.differe.pcm", 0, 4)), (std::vector<std::int16_t>{4, 4}));
}

TEST_F(Differe, PauseNAjouteRien) {
    d::ouvrir("ap_pause", 1);
    pousser(0, 100, 1);
    d::pause = true;
    pousser(0, 100, 2);
    d::pause = false;
    pousser(0, 100, 3);
    // Only the 200 samples outside the pause are kept, giving 400 bytes, with the 3s following the
    // 1s directly.
    EXPECT_EQ(d::fermer(), 400u);
    auto v = echantillons(d::lire("ap_pause.differe.pcm", 0, 1000));
    ASSERT_EQ(v.size(), 200u);
    EXPECT_EQ(v[99], 1);
    EXPECT_EQ(v[100], 3);
    // Opening clears a pause left on.
    d::pause = true;
    d::ouvrir("ap_pause", 1);
    EXPECT_FALSE(d::pause);
}

TEST_F(Differe, FichierCoupeAuMilieuDUneTrame) {
    // A previous run cut the file after the microphone sample of a frame.
    fs::create_directories(fichier("").parent_path());
    std::ofstream(fichier("ap_coupe.differe.pcm"), std::ios::binary)
        .write("\x01\x00\x02\x00\x03\x00", 6);
    // Read back, the six bytes are three samples, so the last frame lacks its computer sample.
    // Opening pads that frame with a zero before the new one, giving 12 bytes.
    d::ouvrir("ap_coupe", 2);
    pousser(0, 1, 10);
    pousser(1, 1, 11);
    EXPECT_EQ(d::fermer(), 12u);
    EXPECT_EQ(echantillons(d::lire("ap_coupe.differe.pcm", 0, 100)),
              (std::vector<std::int16_t>{1, 2, 3, 0, 10, 11}));
}

TEST_F(Differe, LectureTailleSuppression) {
    // A missing file has size 0 and deleting it succeeds, but reading it is an error.
    EXPECT_EQ(std::get<boost::json::value>(d::taille("ap_absent.differe.pcm")),
              boost::json::value(0));
    EXPECT_EQ(texte_erreur(d::lire("ap_absent.differe.pcm", 0, 10)),
              "L'audio de cet appel est introuvable sur ce PC.");
    EXPECT_TRUE(std::holds_alternative<boost::json::value>(d::supprimer("ap_absent.differe.pcm")));

    d::ouvrir("ap_gros", 1);
    // 2000 × 1600 samples × 2 bytes = 6400000 bytes.
    for (int i = 0; i < 2000; ++i) pousser(0, 1600, 1);  // 6.4 MB
    d::fermer();
    EXPECT_EQ(std::get<boost::json::value>(d::taille("ap_gros.differe.pcm")),
              boost::json::value(6400000));
    // A read is capped at 2097152 bytes however much is asked. Near the end it returns only the 10
    // bytes left, and past the end it returns an empty answer rather than an error.
    EXPECT_EQ(std::get<cadre::Octets>(d::lire("ap_gros.differe.pcm", 0, 5e6)).size(), 2097152u);
    EXPECT_EQ(std::get<cadre::Octets>(d::lire("ap_gros.differe.pcm", 6399990, 100)).size(), 10u);
    EXPECT_TRUE(std::get<cadre::Octets>(d::lire("ap_gros.differe.pcm", 7e6, 100)).empty());
    EXPECT_TRUE(std::get<cadre::Octets>(d::lire("ap_gros.differe.pcm", 1e300, 100)).empty());
    // A negative offset is an error, while an offset far beyond any size is not.
    EXPECT_FALSE(texte_erreur(d::lire("ap_gros.differe.pcm", -1, 100)).empty());
    EXPECT_TRUE(std::holds_alternative<boost::json::value>(d::supprimer("ap_gros.differe.pcm")));
    EXPECT_FALSE(fs::exists(fichier("ap_gros.differe.pcm")));
}

TEST_F(Differe, DossierIntrouvableEtEcritureImpossible) {
    unsetenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    std::string ancien = home ? home : "";
    unsetenv("HOME");
    // rfind at position 0 tests that the message starts with the prefix. With neither
    // XDG_DATA_HOME nor HOME set, the folder cannot be located.
    EXPECT_EQ(
        texte_erreur(d::ouvrir("ap_x", 1)).rfind("Dossier de l'audio différé introuvable : ", 0),
        0u);
    // HOME is restored only when it was set and non-empty.
    if (!ancien.empty()) setenv("HOME", ancien.c_str(), 1);
    // A file where the folder should be.
    setenv("XDG_DATA_HOME", racine_.c_str(), 1);
    fs::create_directories(racine_ / "io.kestrava.windows");
    // A regular file named Differe blocks creating the folder, so ouvrir reports a write failure
    // instead.
    std::ofstream(racine_ / "io.kestrava.windows" / "Differe") << "x";
    EXPECT_EQ(texte_erreur(d::ouvrir("ap_x", 1)).rfind("Écriture impossible : ", 0), 0u);
}

}  // namespace
