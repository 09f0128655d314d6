/*
 * Tests how the audio settings pages are opened and how audio commands check their arguments.
 * commande_reglages takes a predicate telling whether a program is installed and returns the
 * command line to launch, or nothing for an unknown page. The fixture puts on PATH only a shell
 * script named pavucontrol that appends its arguments to a file. It then drives the real commands
 * through the shared harness and polls that file.
 */
#include "audio/reglages.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "banc_commandes.hpp"
#include "lib/langue.hpp"

namespace {

namespace fs = std::filesystem;
using kv::audio::commande_reglages;
using V = std::vector<std::string>;
using Banc = essai::BancCommandes;

TEST(Reglages, ProgrammeParPage) {
    // The predicate answers whether a program is available; here only the GNOME control center is.
    auto gnome = [](const char* p) { return std::string_view(p) == "gnome-control-center"; };
    auto aucun = [](const char*) { return false; };
    EXPECT_EQ(commande_reglages("micro", gnome), (V{"gnome-control-center", "sound"}));
    EXPECT_EQ(commande_reglages("son", aucun), (V{"pavucontrol", "--tab=3"}));
    EXPECT_EQ(commande_reglages("micro", aucun), (V{"pavucontrol", "--tab=4"}));
    // Unknown pages, including an empty name, yield no command whatever is installed.
    EXPECT_FALSE(commande_reglages("ms-settings:sound", gnome));
    EXPECT_FALSE(commande_reglages("", aucun));
}

// Runs the real commands with a stand-in pavucontrol on PATH that writes down its arguments.
class ReglagesCommandes : public ::testing::Test {
  protected:
    void SetUp() override {
        kv::definir_langue("fr");
        dossier_ = fs::temp_directory_path() / ("kv-reglages-" + std::to_string(::getpid()));
        fs::remove_all(dossier_);
        fs::create_directories(dossier_);
        const auto script = dossier_ / "pavucontrol";
        // Each launch appends one line of its arguments to appels, so the line count shows how
        // many launches happened.
        std::ofstream(script) << "#!/bin/sh\necho \"$@\" >> " << (dossier_ / "appels").string()
                              << "\n";
        fs::permissions(script, fs::perms::owner_all);
        const char* p = std::getenv("PATH");
        ancien_path_ = p ? p : "";
        // PATH holds only this folder, so no other settings program can be found and pavucontrol
        // is chosen.
        setenv("PATH", dossier_.c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", ancien_path_.c_str(), 1);
        fs::remove_all(dossier_);
    }

    cadre::Issue appeler(const std::string& nom, const char* args) {
        return banc_.appeler(nom, args);
    }

    // Polls up to 500 × 10 ms = 5 s for at least lignes lines and returns the whole file. On
    // timeout it returns an empty string, which fails the comparison.
    std::string appels(std::size_t lignes) {
        // The program runs on its own; wait for it to write.
        for (int i = 0; i < 500; ++i) {
            std::ifstream f(dossier_ / "appels");
            std::stringstream s;
            s << f.rdbuf();
            auto t = s.str();
            if (static_cast<std::size_t>(std::count(t.begin(), t.end(), '\n')) >= lignes) return t;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return {};
    }

    fs::path dossier_;
    std::string ancien_path_;
    Banc banc_;
};

TEST_F(ReglagesCommandes, OuvrePagesConnuesRefuseLesAutres) {
    auto i = appeler("parametres_windows_ouvrir", R"({"page":"inconnue"})");
    ASSERT_TRUE(std::holds_alternative<cadre::Erreur>(i.reponse));
    EXPECT_EQ(std::get<cadre::Erreur>(i.reponse).texte, "Page inconnue.");
    // No program was launched for the refused page.
    EXPECT_FALSE(fs::exists(dossier_ / "appels"));

    EXPECT_TRUE(std::holds_alternative<boost::json::value>(
        appeler("parametres_windows_ouvrir", R"({"page":"son"})").reponse));
    EXPECT_EQ(appels(1), "--tab=3\n");
    EXPECT_TRUE(
        std::holds_alternative<boost::json::value>(appeler("reglages_micro_ouvrir", "{}").reponse));
    // The file accumulates, so the second read holds both launches in order.
    EXPECT_EQ(appels(2), "--tab=3\n--tab=4\n");
}

TEST_F(ReglagesCommandes, ProgrammeAbsent) {
    fs::remove(dossier_ / "pavucontrol");
    auto i = appeler("parametres_windows_ouvrir", R"({"page":"micro"})");
    ASSERT_TRUE(std::holds_alternative<cadre::Erreur>(i.reponse));
    // With the script gone, the error names the program that could not be run.
    EXPECT_NE(std::get<cadre::Erreur>(i.reponse).texte.find("pavucontrol"), std::string::npos);
}

class CanalMuet : public cadre::Canal {
  public:
    // Accepts and drops every packet, reporting success.
    bool envoyer(std::span<const std::uint8_t>) override { return true; }
};

TEST(CommandesAudio, ArgumentsRefuses) {
    kv::definir_langue("fr");
    Banc b;
    const std::map<std::string, std::shared_ptr<cadre::Canal>> canal{
        {"sortie", std::make_shared<CanalMuet>()}};
    // canaux must be an integer from 0 to 255, so a fraction, 256 and -1 all get the same coded
    // error.
    for (const char* args : {R"({"canaux":2.5})", R"({"canaux":256})", R"({"canaux":-1})"})
        EXPECT_EQ(Banc::erreur(b.appeler("audio_demarrer", args, canal)),
                  "audio|audio_demarrer : l'argument « canaux » doit être un entier de 0 à 255")
            << args;
    // Without a sortie channel the call is refused outright rather than answered with an error.
    auto sans_canal = b.appeler("audio_demarrer", R"({"canaux":2})");
    EXPECT_TRUE(sans_canal.refusee);
    // Stopping with nothing running is fine.
    EXPECT_TRUE(std::holds_alternative<boost::json::value>(b.appeler("audio_arreter").reponse));
}

}  // namespace
