// The recording commands as the page calls them: coded errors in the interface language, the
// result's keys, the space report, the permission row.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "banc_commandes.hpp"
#include "lib/langue.hpp"

namespace {

namespace fs = std::filesystem;
namespace json = boost::json;
using namespace std::chrono_literals;

// Each test gets its own temporary root, with XDG_DATA_HOME, XDG_CACHE_HOME and XDG_CONFIG_HOME as
// subfolders named after the variables. That is why recordings appear under racine_/XDG_DATA_HOME.
class Commandes : public ::testing::Test {
  protected:
    void SetUp() override {
        char modele[] = "/tmp/kv-enr-cmd.XXXXXX";
        racine_ = mkdtemp(modele);
        for (auto v : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"})
            setenv(v, (racine_ / v).c_str(), 1);
        // No display: the recording keeps the sound on a black picture, and says so.
        unsetenv("DISPLAY");
    }
    void TearDown() override {
        // Stops any recording a failed test left running before its folder is removed. It also
        // puts French back, since tests switch languages.
        banc_.appeler("enregistrement_arreter");
        kv::definir_langue("fr");
        fs::remove_all(racine_);
    }
    static std::string erreur(const cadre::Issue& i) {
        auto* e = std::get_if<cadre::Erreur>(&i.reponse);
        return e ? e->texte : "";
    }
    static json::value valeur(const cadre::Issue& i) {
        auto* v = std::get_if<json::value>(&i.reponse);
        return v ? *v : json::value("(erreur) " + erreur(i));
    }

    fs::path racine_;
    essai::BancCommandes banc_;
};

TEST_F(Commandes, ErreursCodeesDansLaLangueDeLInterface) {
    // Ids containing a dot or a space get the coded indisponible error, with its message in the
    // current interface language.
    EXPECT_EQ(erreur(banc_.appeler("enregistrement_demarrer", R"({"appelId":"ap.1"})")),
              "indisponible|L'enregistrement des appels n'est pas disponible sur cet ordinateur.");
    kv::definir_langue("en");
    EXPECT_EQ(erreur(banc_.appeler("enregistrement_demarrer", R"({"appelId":"ap 1"})")),
              "indisponible|Call recording isn't available on this computer.");
    // A missing argument is refused before anything runs.
    EXPECT_NE(erreur(banc_.appeler("enregistrement_pause", "{}")), "");
    // Only the main window records.
    auto i = banc_.depuis("souffleur", "enregistrement_demarrer", R"({"appelId":"ap_1"})");
    // refusee marks a call rejected before running, here because souffleur is not the main window.
    EXPECT_TRUE(i.refusee);
}

TEST_F(Commandes, DemarrerPauseArreterPuisEspace) {
    EXPECT_EQ(valeur(banc_.appeler("enregistrement_disponible")),
              json::parse(R"({"disponible":true,"raison":null})"));
    // Stopping when nothing records answers null.
    EXPECT_EQ(valeur(banc_.appeler("enregistrement_arreter")), json::value(nullptr));

    kv::definir_langue("en");
    auto d = valeur(banc_.appeler("enregistrement_demarrer", R"({"appelId":"ap_cmd"})"));
    ASSERT_TRUE(d.is_object()) << d;
    EXPECT_EQ(d.at("fichier"), "ap_cmd.mp4");
    EXPECT_EQ(d.at("avertissement"), "The meeting couldn't be filmed: only the audio is recorded.");
    std::this_thread::sleep_for(700ms);
    EXPECT_EQ(valeur(banc_.appeler("enregistrement_pause", R"({"pause":true})")),
              json::value(nullptr));
    std::this_thread::sleep_for(500ms);
    banc_.appeler("enregistrement_pause", R"({"pause":false})");
    std::this_thread::sleep_for(300ms);
    auto r = valeur(banc_.appeler("enregistrement_arreter"));
    ASSERT_TRUE(r.is_object()) << r;
    EXPECT_EQ(r.at("fichier"), "ap_cmd.mp4");
    EXPECT_EQ(r.at("video"), false);
    // The test records for 700 ms, pauses for 500 ms and records 300 ms more. The expected 1.0 s
    // therefore excludes the pause, with a tolerance of 0.2 s.
    EXPECT_NEAR(r.at("dureeSec").to_number<double>(), 1.0, 0.2);
    const auto taille = r.at("taille").to_number<std::uint64_t>();
    EXPECT_GT(taille, 0u);
    // A second stop finds nothing running.
    EXPECT_EQ(valeur(banc_.appeler("enregistrement_arreter")), json::value(nullptr));

    auto e = valeur(banc_.appeler("enregistrement_espace"));
    ASSERT_TRUE(e.is_object()) << e;
    EXPECT_EQ(e.at("nombre"), 1);
    // The single recording's size is the whole occupied space.
    EXPECT_EQ(e.at("occupe").to_number<std::uint64_t>(), taille);
    EXPECT_TRUE(e.at("libre").is_number());
}

TEST_F(Commandes, QuitterPendantUnEnregistrementLeFermeSousSonNomFinal) {
    auto d = valeur(banc_.appeler("enregistrement_demarrer", R"({"appelId":"ap_sortie"})"));
    ASSERT_TRUE(d.is_object()) << d;
    std::this_thread::sleep_for(600ms);
    testing::internal::CaptureStderr();
    // Runs the exit hooks as the app would on quitting. They close the recording under its final
    // name and report it on stderr.
    for (auto& f : kv::crochets().avant_sortie) f();
    const std::string sortie = testing::internal::GetCapturedStderr();
    EXPECT_NE(sortie.find("Enregistrement fermé à la sortie de l'app : ap_sortie.mp4"),
              std::string::npos)
        << sortie;
    const fs::path f = racine_ / "XDG_DATA_HOME/io.kestrava.windows/Enregistrements/ap_sortie.mp4";
    EXPECT_TRUE(fs::exists(f));
    // No partial file remains beside the final one.
    EXPECT_FALSE(fs::exists(f.parent_path() / "ap_sortie.partiel.mp4"));
    // After the hooks nothing is left running.
    EXPECT_EQ(valeur(banc_.appeler("enregistrement_arreter")), json::value(nullptr));
}

}  // namespace
