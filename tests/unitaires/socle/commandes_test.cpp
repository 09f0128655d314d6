#include <gtest/gtest.h>

#include <future>
#include <set>

#include "banc_commandes.hpp"
#include "cadre/discret.hpp"
#include "cadre/fenetres.hpp"
#include "lib/langue.hpp"

namespace {

// The harness with fichier_ecrire replaced by a counter, to show that refused calls never run.
struct Banc : essai::BancCommandes {
    int executions = 0;

    Banc() {
        registre.ajouter({.nom = "fichier_ecrire",
                          .params = {{"nom", cadre::Type::texte}, {"contenu", cadre::Type::texte}},
                          .fenetres = kv::fenetres::principale,
                          .executer = [this](const cadre::Args&) {
                              ++executions;
                              return cadre::ok();
                          }});
    }

    cadre::Issue appeler(std::string fenetre, std::string nom, const char* args = "{}") {
        return depuis(std::move(fenetre), std::move(nom), args);
    }
};

std::string texte_erreur(const cadre::Issue& i) {
    return essai::BancCommandes::erreur(i);
}

TEST(Permissions, TableParFenetre) {
    essai::BancCommandes b;
    struct Cas {
        const char* fenetre;
        const char* commande;
        bool permis;
    };
    const Cas cas[] = {
        {"principale", "secret_lire", true},
        {"principale", "moteur", true},
        {"principale", "souffleur_clavier", false},
        {"principale", "notifications_afficher", false},
        {"principale", "notifications_masquer", false},
        {"souffleur", "langue_definir", true},
        {"souffleur", "souffleur_clavier", true},
        {"souffleur", "secret_lire", false},
        {"souffleur", "moteur", false},
        {"notifications", "notifications_afficher", true},
        {"notifications", "notifications_masquer", true},
        {"notifications", "langue_definir", true},
        {"notifications", "souffleur_clavier", false},
        {"inconnue", "langue_definir", false},
        {"principale", "n_existe_pas", false},
    };
    for (const auto& c : cas)
        EXPECT_EQ(b.registre.permise(c.fenetre, c.commande), c.permis)
            << c.fenetre << " " << c.commande;
    // Every listed command is open to the main window except the three of the other windows.
    int fermees = 0;
    for (const auto& c : b.registre.noms()) fermees += !b.registre.permise("principale", c);
    EXPECT_EQ(fermees, 3);
}

// The table is read from the declarations: it names exactly the registered commands, each open to
// the windows it always was, and a command that is not built answers as unknown.
TEST(Permissions, TableEtCommandesSontLeMemeEnsemble) {
    for (bool tests : {false, true}) {
        essai::BancCommandes b(tests);
        const auto table = kv::table_permissions(b.registre);
        std::set<std::string> dans_la_table;
        for (const auto& [fenetre, commandes] : table) {
            EXPECT_TRUE(fenetre == "principale" || fenetre == "souffleur" ||
                        fenetre == "notifications")
                << fenetre;
            dans_la_table.insert(commandes.begin(), commandes.end());
        }
        const auto noms = b.registre.noms();
        EXPECT_EQ(dans_la_table, std::set<std::string>(noms.begin(), noms.end()));

        const std::set<std::string> hors_principale{"notifications_afficher",
                                                    "notifications_masquer", "souffleur_clavier"};
        std::set<std::string> principale;
        for (const auto& n : noms)
            if (!hors_principale.contains(n)) principale.insert(n);
        EXPECT_EQ(table.at("principale"), principale);
        EXPECT_EQ(table.at("notifications"),
                  (std::set<std::string>{"langue_definir", "notifications_afficher",
                                         "notifications_masquer"}));
        EXPECT_EQ(table.at("souffleur"),
                  (std::set<std::string>{"langue_definir", "souffleur_clavier"}));
#ifndef KV_AUTOMATION
        // Commands of test builds exist only there.
        for (const auto& n : noms) EXPECT_FALSE(n.starts_with("test_")) << n;
#endif
    }
    essai::BancCommandes b;
    kv::definir_langue("fr");
    auto pas_construite = b.depuis("principale", "enregistrement_lister");
    EXPECT_TRUE(pas_construite.refusee);
    EXPECT_EQ(essai::BancCommandes::erreur(pas_construite),
              "Commande inconnue : enregistrement_lister");
}

TEST(Repartiteur, RefusAvantExecution) {
    Banc b;
    kv::definir_langue("fr");
    auto sans_contenu = b.appeler("principale", "fichier_ecrire", R"({"nom":"etat.json"})");
    EXPECT_TRUE(sans_contenu.refusee);
    EXPECT_EQ(texte_erreur(sans_contenu), "fichier_ecrire : argument manquant « contenu »");
    auto mauvais_type = b.appeler("principale", "fichier_ecrire", R"({"nom":"a","contenu":3})");
    EXPECT_TRUE(mauvais_type.refusee);
    EXPECT_NE(texte_erreur(mauvais_type).find("contenu"), std::string::npos);
    auto interdite = b.appeler("souffleur", "fichier_ecrire", R"({"nom":"a","contenu":"b"})");
    EXPECT_TRUE(interdite.refusee);
    EXPECT_TRUE(b.appeler("principale", "inexistante").refusee);
    EXPECT_EQ(b.executions, 0);
    EXPECT_FALSE(b.appeler("principale", "fichier_ecrire", R"({"nom":"a","contenu":""})").refusee);
    EXPECT_EQ(b.executions, 1);
}

TEST(Repartiteur, LangueDesMessages) {
    Banc b;
    struct Cas {
        const char* langue;
        bool anglais;
    };
    for (auto c : {Cas{"en", true}, Cas{"EN", false}, Cas{"en-US", false}, Cas{"fr", false},
                   Cas{"en", true}}) {
        auto i = b.appeler("souffleur", "langue_definir",
                           (std::string(R"({"langue":")") + c.langue + "\"}").c_str());
        EXPECT_FALSE(i.refusee);
        EXPECT_EQ(kv::anglais(), c.anglais) << c.langue;
        auto refus = texte_erreur(b.appeler("principale", "inexistante"));
        EXPECT_EQ(refus,
                  c.anglais ? "Unknown command: inexistante" : "Commande inconnue : inexistante");
    }
    kv::definir_langue("fr");
}

TEST(Repartiteur, ResultatsOctetsEtPool) {
    Banc b;
    auto i = b.appeler("principale", "test_octets", R"({"taille":300})");
    auto* o = std::get_if<cadre::Octets>(&i.reponse);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->size(), 300u);
    EXPECT_EQ((*o)[257], 1);
    auto e = b.appeler("principale", "test_echo", R"({"valeur":{"a":[1,"é"]}})");
    EXPECT_EQ(boost::json::serialize(std::get<boost::json::value>(e.reponse)), R"({"a":[1,"é"]})");
}

TEST(Repartiteur, ExceptionDevientTexte) {
    Banc b;
    b.registre.ajouter({.nom = "langue_definir",
                        .fenetres = kv::fenetres::toutes,
                        .fil = cadre::Fil::pool,
                        .executer = [](const cadre::Args&) -> cadre::Reponse {
                            throw std::runtime_error("disque plein");
                        }});
    // The boundary names the command in the interface language, never the exception's own words.
    kv::definir_langue("fr");
    auto i = b.appeler("principale", "langue_definir");
    EXPECT_FALSE(i.refusee);
    EXPECT_EQ(texte_erreur(i), "langue_definir : erreur inattendue");
    kv::definir_langue("en");
    EXPECT_EQ(texte_erreur(b.appeler("principale", "langue_definir")),
              "langue_definir: unexpected error");
    kv::definir_langue("fr");
}

// A window layer where no window exists (every window closed).
struct SansAucuneFenetre : cadre::Fenetres {
    void sur_principal_et_attendre(std::function<void()> f) override { f(); }
    GtkWindow* fenetre(std::string_view) override { return nullptr; }
    void emettre(std::string_view, const boost::json::value&, std::optional<std::string>,
                 std::string_view) override {}
};

// The window commands do nothing and answer null when there is no window to act on: in the
// headless runner (no window layer) and when the window does not exist.
TEST(Repartiteur, CommandesDeFenetreSansFenetre) {
    struct Cas {
        const char* fenetre;
        const char* commande;
        const char* args;
        bool sans_couche_seulement;  // the command still has a meaning with no such window
    };
    const Cas cas[] = {
        {"principale", "souffleur_ouvrir", R"({"discret":false})", false},
        {"principale", "souffleur_fermer", "{}", false},
        {"principale", "souffleur_discret", R"({"discret":false})", true},
        {"souffleur", "souffleur_clavier", R"({"actif":true})", false},
        {"principale", "notifications_ouvrir", R"({"discret":false})", false},
        {"notifications", "notifications_afficher", R"({"largeur":300,"hauteur":200})", false},
        {"notifications", "notifications_masquer", "{}", false},
    };
    SansAucuneFenetre aucune;
    for (bool couche : {false, true}) {
        Banc b;
        if (couche) b.rep.definir_fenetres(&aucune);
        for (const auto& c : cas) {
            if (couche && c.sans_couche_seulement) continue;
            cadre::discret::definir(kv::kSouffleur, true);
            cadre::discret::definir(kv::kNotifications, true);
            auto i = b.appeler(c.fenetre, c.commande, c.args);
            EXPECT_FALSE(i.refusee) << c.commande;
            const auto* v = std::get_if<boost::json::value>(&i.reponse);
            ASSERT_NE(v, nullptr) << c.commande << " couche " << couche << " : " << texte_erreur(i);
            EXPECT_TRUE(v->is_null()) << c.commande << " couche " << couche;
            EXPECT_TRUE(cadre::discret::exclue(kv::kSouffleur)) << c.commande;
            EXPECT_TRUE(cadre::discret::exclue(kv::kNotifications)) << c.commande;
        }
    }
    kv::definir_langue("fr");
}

}  // namespace
