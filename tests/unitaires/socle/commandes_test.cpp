#include <gtest/gtest.h>

#include <future>

#include "cadre/pool.hpp"
#include "lib/application.hpp"
#include "lib/langue.hpp"
#include "lib/permissions.hpp"

namespace {

struct Banc {
    cadre::Registre registre;
    cadre::ExecuteurSimple ex{2};
    cadre::Repartiteur rep{registre, kv::commande_permise, ex, kv::textes_refus()};
    int executions = 0;

    Banc() {
        kv::enregistrer_commandes(registre, true);
        registre.ajouter({"fichier_ecrire",
                          {{"nom", cadre::Type::texte}, {"contenu", cadre::Type::texte}},
                          cadre::Fil::principal,
                          [this](const cadre::Args&) {
                              ++executions;
                              return cadre::ok();
                          }});
    }

    cadre::Issue appeler(std::string fenetre, std::string nom, const char* args = "{}") {
        cadre::Appel a;
        a.fenetre = std::move(fenetre);
        a.nom = std::move(nom);
        a.args = boost::json::parse(args).as_object();
        cadre::Issue fin;
        ex.sur_principal([&] {
            rep.appeler(std::move(a), [&](cadre::Issue i) {
                fin = std::move(i);
                ex.arreter();
            });
        });
        ex.tourner();
        return fin;
    }
};

std::string texte_erreur(const cadre::Issue& i) {
    auto* e = std::get_if<cadre::Erreur>(&i.reponse);
    return e ? e->texte : std::string();
}

TEST(Permissions, TableParFenetre) {
    struct Cas {
        const char* fenetre;
        const char* commande;
        bool permis;
    };
    const Cas cas[] = {
        {"principale", "secret_lire", true},        {"principale", "moteur", true},
        {"principale", "souffleur_clavier", false}, {"principale", "notifications_afficher", false},
        {"principale", "notifications_masquer", false},
        {"souffleur", "langue_definir", true},      {"souffleur", "souffleur_clavier", true},
        {"souffleur", "secret_lire", false},        {"souffleur", "moteur", false},
        {"notifications", "notifications_afficher", true},
        {"notifications", "notifications_masquer", true},
        {"notifications", "langue_definir", true},  {"notifications", "souffleur_clavier", false},
        {"inconnue", "langue_definir", false},      {"principale", "n_existe_pas", false},
    };
    for (const auto& c : cas)
        EXPECT_EQ(kv::commande_permise(c.fenetre, c.commande), c.permis)
            << c.fenetre << " " << c.commande;
    // Every listed command is open to the main window except the three of the other windows.
    int fermees = 0;
    for (auto c : kv::toutes_les_commandes()) fermees += !kv::commande_permise("principale", c);
    EXPECT_EQ(fermees, 3);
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
        EXPECT_EQ(refus, c.anglais ? "Unknown command: inexistante" : "Commande inconnue : inexistante");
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
    b.registre.ajouter({"langue_definir", {}, cadre::Fil::pool, [](const cadre::Args&) -> cadre::Reponse {
                            throw std::runtime_error("disque plein");
                        }});
    auto i = b.appeler("principale", "langue_definir");
    EXPECT_FALSE(i.refusee);
    EXPECT_EQ(texte_erreur(i), "disque plein");
}

}  // namespace
