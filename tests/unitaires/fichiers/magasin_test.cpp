#include "fichiers/magasin.hpp"

#include <signal.h>
#include <sys/resource.h>

#include "bac_a_sable.hpp"
#include "commun/json_js.hpp"

namespace {

namespace fs = std::filesystem;

using essai::erreur;
using essai::valeur;
namespace json = boost::json;

class Magasin : public essai::BacASable {
  protected:
    essai::Banc banc;
    cadre::Issue lire(const std::string& nom) {
        return banc.appeler("fichier_lire", json::object{{"nom", nom}});
    }
    cadre::Issue ecrire(const std::string& nom, const std::string& contenu) {
        return banc.appeler("fichier_ecrire", json::object{{"nom", nom}, {"contenu", contenu}});
    }
};

TEST_F(Magasin, LireUnDocumentAbsentRendNullEtCreeLeDossier) {
    EXPECT_EQ(valeur(lire("etat.json")), json::value(nullptr));
    EXPECT_TRUE(fs::is_directory(donnees()));
    EXPECT_TRUE(fs::is_empty(donnees()));
}

TEST_F(Magasin, EcritureRemplaceToutSansFichierTransitoire) {
    ASSERT_EQ(valeur(ecrire("etat.json", R"({"version":2,"a":"é"})")), json::value(nullptr));
    ASSERT_EQ(valeur(ecrire("etat.json", "{}")), json::value(nullptr));
    EXPECT_EQ(valeur(lire("etat.json")), json::value("{}"));
    EXPECT_EQ(essai::photo(donnees()), (std::map<std::string, std::string>{{"etat.json", "{}"}}));
    EXPECT_EQ(fs::status(donnees() / "etat.json").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

// A write cut by a crash leaves its transient file; the next run's first save removes it once it is
// old, and leaves alone one that a live writer may still own.
TEST_F(Magasin, TransitoiresAbandonnesRetiresALaSauvegardeSuivante) {
    fs::create_directories(donnees());
    const auto vieux = donnees() / ".etat.json.abcd1234.tmp";
    const auto recent = donnees() / ".etat.json.efgh5678.tmp";
    const auto autre = donnees() / ".synchro.json.abcd1234.tmp";
    for (const auto& p : {vieux, recent, autre}) essai::ecrire(p, "{\"coupe");
    const auto il_y_a_une_heure = fs::file_time_type::clock::now() - std::chrono::hours(1);
    fs::last_write_time(vieux, il_y_a_une_heure);
    fs::last_write_time(autre, il_y_a_une_heure);
    ASSERT_EQ(valeur(ecrire("etat.json", "{}")), json::value(nullptr));
    EXPECT_FALSE(fs::exists(vieux));
    EXPECT_TRUE(fs::exists(recent));
    EXPECT_TRUE(fs::exists(autre));  // another document's, swept by its own first write
    EXPECT_EQ(valeur(lire("etat.json")), json::value("{}"));
}

TEST_F(Magasin, NomsRefusesNeTouchentRien) {
    essai::ecrire(donnees() / "etat.json", "ancien");
    const auto avant = tout();
    for (std::string nom :
         std::vector<std::string>{"ETAT.json", "etat.json.tmp", "../etat.json", "Espaces/etat.json",
                                  "etat.txt", std::string(60, 'a') + ".json", std::string("")}) {
        EXPECT_EQ(erreur(lire(nom)), "Nom de fichier refusé : " + nom);
        EXPECT_EQ(erreur(ecrire(nom, "nouveau")), "Nom de fichier refusé : " + nom);
        EXPECT_EQ(erreur(banc.appeler("fichier_mettre_de_cote", json::object{{"nom", nom}})),
                  "Nom de fichier refusé : " + nom);
        EXPECT_EQ(tout(), avant) << nom;
    }
    // A call without its content is refused before the command runs.
    auto sans_contenu = banc.appeler("fichier_ecrire", json::object{{"nom", "etat.json"}});
    EXPECT_TRUE(sans_contenu.refusee);
    EXPECT_EQ(tout(), avant);
}

TEST_F(Magasin, EcritureEchoueeLaisseLeDocumentPrecedent) {
    ASSERT_EQ(valeur(ecrire("etat.json", "ancien")), json::value(nullptr));

    // Disk full in the middle of the write (file size limit): the previous document stays whole.
    struct rlimit ancienne {};
    getrlimit(RLIMIT_FSIZE, &ancienne);
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit petite = ancienne;
    petite.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &petite);
    auto plein = ecrire("etat.json", std::string(100000, 'x'));
    setrlimit(RLIMIT_FSIZE, &ancienne);
    EXPECT_TRUE(erreur(plein).starts_with("Sauvegarde impossible : ")) << erreur(plein);
    EXPECT_EQ(essai::photo(donnees()),
              (std::map<std::string, std::string>{{"etat.json", "ancien"}}));

    // Each write has a transient name of its own: something planted under a fixed name is
    // neither followed nor in the way.
    fs::create_directories(donnees() / "etat.json.tmp/x");
    EXPECT_EQ(valeur(ecrire("etat.json", "nouveau")), json::value(nullptr));
    EXPECT_EQ(essai::photo(donnees()),
              (std::map<std::string, std::string>{{"etat.json", "nouveau"},
                                                  {"etat.json.tmp", "dossier"},
                                                  {"etat.json.tmp/x", "dossier"}}));
}

TEST_F(Magasin, ContenuNonUtf8Illisible) {
    essai::ecrire(donnees() / "etat.json", "{\"a\":\"\xff\"}");
    auto r = lire("etat.json");
    EXPECT_TRUE(erreur(r).starts_with("Lecture impossible : ")) << erreur(r);
    EXPECT_NE(erreur(r), "Lecture impossible : ");
}

// A page string with a lone surrogate reaches the host as JSON text the page wrote; the reader
// keeps the surrogate (the Engine needs it), so the command refuses it rather than write a file
// that could never be read back.
TEST_F(Magasin, DemiPaireRefuseeSansRienEcrire) {
    essai::ecrire(donnees() / "etat.json", "ancien");
    for (const char* texte : {R"({"nom":"etat.json","contenu":"a\ud800b"})",
                              R"({"nom":"etat.json","contenu":"\udc00"})",
                              R"({"nom":"etat.json","contenu":"x\ud83d"})"}) {
        boost::system::error_code ec;
        json::value args = kv::lire_json(texte, ec);
        ASSERT_FALSE(ec) << texte;
        kv::definir_langue("fr");
        EXPECT_EQ(erreur(banc.appeler("fichier_ecrire", args)),
                  "fichier_ecrire : l'argument « contenu » contient un caractère isolé invalide "
                  "(demi-paire UTF-16)")
            << texte;
        kv::definir_langue("en");
        EXPECT_EQ(erreur(banc.appeler("fichier_ecrire", args)),
                  "fichier_ecrire: argument \"contenu\" holds an invalid lone character (half of "
                  "a UTF-16 pair)")
            << texte;
        kv::definir_langue("fr");
    }
    EXPECT_EQ(essai::lire(donnees() / "etat.json"), "ancien");
    EXPECT_EQ(valeur(lire("etat.json")), json::value("ancien"));
    // A whole pair is a character like any other.
    boost::system::error_code ec;
    ASSERT_EQ(
        valeur(banc.appeler("fichier_ecrire",
                            kv::lire_json(R"({"nom":"etat.json","contenu":"\ud83d\ude00"})", ec))),
        json::value(nullptr));
    EXPECT_EQ(valeur(lire("etat.json")), json::value("\xF0\x9F\x98\x80"));
}

TEST_F(Magasin, MiseDeCote) {
    // Nothing to set aside: null, and nothing created besides the folder.
    EXPECT_EQ(valeur(banc.appeler("fichier_mettre_de_cote", json::object{{"nom", "etat.json"}})),
              json::value(nullptr));
    EXPECT_TRUE(fs::is_empty(donnees()));

    // Two set-asides within the same second each keep their file.
    essai::ecrire(donnees() / "etat.json", "premier");
    ASSERT_TRUE(kv::magasin::mettre_de_cote("etat.json", 1700000000));
    essai::ecrire(donnees() / "etat.json", "second");
    ASSERT_TRUE(kv::magasin::mettre_de_cote("etat.json", 1700000000));
    EXPECT_EQ(essai::photo(donnees()),
              (std::map<std::string, std::string>{{"etat-illisible-1700000000.json", "premier"},
                                                  {"etat-illisible-1700000000-2.json", "second"}}));

    // Through the command, with the clock of the moment.
    essai::ecrire(donnees() / "synchro.json", "{");
    const auto avant = kv::magasin::secondes_maintenant();
    ASSERT_EQ(valeur(banc.appeler("fichier_mettre_de_cote", json::object{{"nom", "synchro.json"}})),
              json::value(nullptr));
    const auto apres = kv::magasin::secondes_maintenant();
    bool trouve = false;
    for (auto s = avant; s <= apres; ++s)
        trouve =
            trouve || fs::exists(donnees() / ("synchro-illisible-" + std::to_string(s) + ".json"));
    EXPECT_TRUE(trouve);
    EXPECT_FALSE(fs::exists(donnees() / "synchro.json"));
}

TEST_F(Magasin, DocumentsDansLEspaceActif) {
    ASSERT_EQ(valeur(banc.appeler("espace_activer", json::object{{"dossier", "Espaces/u-1"}})),
              json::value(nullptr));
    ASSERT_EQ(valeur(ecrire("etat.json", "{\"espace\":1}")), json::value(nullptr));
    EXPECT_EQ(essai::lire(donnees() / "Espaces/u-1/etat.json"), "{\"espace\":1}");
    EXPECT_FALSE(fs::exists(donnees() / "etat.json"));
    EXPECT_EQ(valeur(lire("etat.json")), json::value("{\"espace\":1}"));

    ASSERT_EQ(valeur(banc.appeler("espace_activer", json::object{{"dossier", "."}})),
              json::value(nullptr));
    EXPECT_EQ(valeur(lire("etat.json")), json::value(nullptr));
}

TEST_F(Magasin, MessagesEnAnglais) {
    banc.appeler("langue_definir", json::object{{"langue", "en"}});
    EXPECT_EQ(erreur(lire("Etat.json")), "File name not allowed: Etat.json");
    banc.appeler("langue_definir", json::object{{"langue", "EN"}});
    EXPECT_EQ(erreur(lire("Etat.json")), "Nom de fichier refusé : Etat.json");
}

TEST_F(Magasin, OuvrirLeDossierDeDonnees) {
    kv::definir_espace_actif("Espaces/u-1");
    ASSERT_EQ(valeur(banc.appeler("dossier_donnees_ouvrir", json::object{})), json::value(nullptr));
    // The root itself, not the space's folder, opened by the desktop's program for folders.
    EXPECT_EQ(ouverts(1), std::vector<std::string>{donnees().string()});
}

TEST_F(Magasin, CheminDuDossierDeDonnees) {
    kv::definir_espace_actif("Espaces/u-1");
    // The root, like the folder that is opened; showing it creates nothing.
    EXPECT_EQ(valeur(banc.appeler("dossier_donnees_chemin", json::object{})),
              json::value(donnees().string()));
    EXPECT_FALSE(fs::exists(donnees()));
}

}  // namespace
