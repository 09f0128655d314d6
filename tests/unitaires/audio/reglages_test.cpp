#include "audio/reglages.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "cadre/pool.hpp"
#include "lib/application.hpp"
#include "lib/langue.hpp"
#include "lib/permissions.hpp"

namespace {

namespace fs = std::filesystem;
using kv::audio::commande_reglages;
using V = std::vector<std::string>;

TEST(Reglages, ProgrammeParPage) {
    auto gnome = [](const char* p) { return std::string_view(p) == "gnome-control-center"; };
    auto aucun = [](const char*) { return false; };
    EXPECT_EQ(commande_reglages("micro", gnome), (V{"gnome-control-center", "sound"}));
    EXPECT_EQ(commande_reglages("son", aucun), (V{"pavucontrol", "--tab=3"}));
    EXPECT_EQ(commande_reglages("micro", aucun), (V{"pavucontrol", "--tab=4"}));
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
        std::ofstream(script) << "#!/bin/sh\necho \"$@\" >> " << (dossier_ / "appels").string() << "\n";
        fs::permissions(script, fs::perms::owner_all);
        const char* p = std::getenv("PATH");
        ancien_path_ = p ? p : "";
        setenv("PATH", dossier_.c_str(), 1);
        kv::enregistrer_commandes(registre_, false);
    }
    void TearDown() override {
        setenv("PATH", ancien_path_.c_str(), 1);
        fs::remove_all(dossier_);
    }

    cadre::Issue appeler(const std::string& nom, const char* args) {
        cadre::Appel a;
        a.fenetre = "principale";
        a.nom = nom;
        a.args = boost::json::parse(args).as_object();
        cadre::Issue fin;
        ex_.sur_principal([&] {
            rep_.appeler(std::move(a), [&](cadre::Issue i) {
                fin = std::move(i);
                ex_.arreter();
            });
        });
        ex_.tourner();
        return fin;
    }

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
    cadre::Registre registre_;
    cadre::ExecuteurSimple ex_{1};
    cadre::Repartiteur rep_{registre_, kv::commande_permise, ex_, kv::textes_refus()};
};

TEST_F(ReglagesCommandes, OuvrePagesConnuesRefuseLesAutres) {
    auto i = appeler("parametres_windows_ouvrir", R"({"page":"inconnue"})");
    ASSERT_TRUE(std::holds_alternative<cadre::Erreur>(i.reponse));
    EXPECT_EQ(std::get<cadre::Erreur>(i.reponse).texte, "Page inconnue.");
    EXPECT_FALSE(fs::exists(dossier_ / "appels"));

    EXPECT_TRUE(std::holds_alternative<boost::json::value>(
        appeler("parametres_windows_ouvrir", R"({"page":"son"})").reponse));
    EXPECT_EQ(appels(1), "--tab=3\n");
    EXPECT_TRUE(std::holds_alternative<boost::json::value>(appeler("reglages_micro_ouvrir", "{}").reponse));
    EXPECT_EQ(appels(2), "--tab=3\n--tab=4\n");
}

TEST_F(ReglagesCommandes, ProgrammeAbsent) {
    fs::remove(dossier_ / "pavucontrol");
    auto i = appeler("parametres_windows_ouvrir", R"({"page":"micro"})");
    ASSERT_TRUE(std::holds_alternative<cadre::Erreur>(i.reponse));
    EXPECT_NE(std::get<cadre::Erreur>(i.reponse).texte.find("pavucontrol"), std::string::npos);
}

}  // namespace
