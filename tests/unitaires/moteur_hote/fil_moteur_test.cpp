// The Engine thread and the `moteur` command.
#include "moteur_hote/fil_moteur.hpp"

#include <gtest/gtest.h>

#include <future>

#include "cadre/commandes.hpp"

namespace json = boost::json;

namespace kv {
// Declared locally so the test can call the moteur command's handler directly with a hand-built
// cadre::Args.
cadre::Reponse executer_moteur(const cadre::Args& a);
}

TEST(FilMoteur, MessagesDansLOrdreEtErreursIsolees) {
    kv::FilMoteur fil;
    // Posted in a row without waiting: each call sees the language set by the one before it.
    std::vector<std::future<kv::moteur::Moteur::Issue>> f;
    f.push_back(fil.poster("langue", {}));
    f.push_back(fil.poster("definirLangue", {json::string("en")}));
    f.push_back(fil.poster("nExistePas", {}));
    // An unterminated JSON string makes chargerEtat fail; the langue call queued after it still
    // answers 'en', so a failed call leaves the language set by definirLangue in place.
    f.push_back(fil.poster("chargerEtat", {json::string("{")}));
    f.push_back(fil.poster("langue", {}));
    std::vector<kv::moteur::Moteur::Issue> r;
    for (auto& x : f) r.push_back(x.get());
    EXPECT_EQ(r[0].valeur.en_texte(), "fr");
    EXPECT_EQ(r[1].valeur.en_texte(), "en");
    EXPECT_FALSE(r[2].ok);
    // This error and the next come back in English because the definirLangue call queued before
    // them has already switched the language.
    EXPECT_EQ(r[2].erreur, "Unknown engine function: nExistePas");
    EXPECT_EQ(r[3].erreur, "This file is not valid JSON.");
    EXPECT_TRUE(r[4].ok);
    EXPECT_EQ(r[4].valeur.en_texte(), "en");
}

TEST(FilMoteur, ArgumentsTropImbriquesRefuses) {
    kv::FilMoteur fil;
    // 100000 nested opening brackets are refused, and the langue call after it shows the thread
    // still answers.
    std::string profond(100000, '[');
    auto r = fil.appeler("chargerEtat", {json::string(profond)});
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(fil.appeler("langue", {}).ok);
}

TEST(CommandeMoteur, RenvoieLaValeurOuLeScalaire) {
    auto appeler = [](json::object o) {
        // Wraps the object as command arguments with the name 'principale', no further entries and
        // a null pointer, then calls the handler directly.
        cadre::Args a(o, "principale", {}, nullptr);
        return kv::executer_moteur(a);
    };
    auto r = appeler(json::object{{"op", "traductionsManquantes"}, {"args", json::array{}}});
    ASSERT_TRUE(std::holds_alternative<json::value>(r));
    EXPECT_TRUE(std::get<json::value>(r).is_object());
    // With no args key at all, scenarioDemo still runs and its object result is passed through as
    // a JSON value.
    r = appeler(json::object{{"op", "scenarioDemo"}});
    ASSERT_TRUE(std::holds_alternative<json::value>(r));
    EXPECT_EQ(std::get<json::value>(r).at("type"), "decouverte");
    r = appeler(json::object{{"op", "inconnue"}, {"args", json::array{}}});
    ASSERT_TRUE(std::holds_alternative<cadre::Erreur>(r));
}
