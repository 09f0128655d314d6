// The texts of the data files: the prefix-bound reader, and no prompt or label built by the
// operations asking for a key that is not in the files, in either language.
#include <gtest/gtest.h>

#include "etat_services.hpp"
#include "moteur/services/outils.hpp"
#include "payloads.hpp"

using kv::moteur::Moteur;
using kv::moteur::Textes;

namespace {

std::string manquants() {
    std::string r;
    for (auto& k : kv::moteur::textes_manquants()) r += "\n  " + k;
    return r;
}

// Every test of this program fails when it made the Engine ask for a text key that does not exist.
class TextesResolus : public ::testing::Environment {
  public:
    void TearDown() override {
        EXPECT_TRUE(kv::moteur::textes_manquants().empty())
            << "clés de texte introuvables :" << manquants();
    }
};
const auto* const kTextesResolus = ::testing::AddGlobalTestEnvironment(new TextesResolus);

}  // namespace

TEST(Textes, LectureParPrefixe) {
    Moteur m(options_test());
    const Textes commun{m, "commun."};
    EXPECT_EQ(commun("locuteur_vous"), "Vous");
    const Textes saisons = commun.sous("saisons.");
    EXPECT_EQ(saisons("ete"), commun("saisons.ete"));
    EXPECT_TRUE(commun.valeur("jours").is_array());
    const Textes choix{m, "registre.choix."};
    EXPECT_EQ(choix("auto"), "Automatique");
    appeler(m, "definirLangue", {"en"});
    EXPECT_EQ(choix("auto"),
              "Automatic");  // the language in force at the call, not at construction
    EXPECT_EQ(commun("locuteur_vous"), "Vous");  // a text for the model: French in both interfaces
    EXPECT_TRUE(kv::moteur::textes_manquants().empty()) << manquants();

    // An optional key records nothing; a missing one is recorded and read as its own key.
    EXPECT_EQ(commun.si_present("pas_une_cle"), std::nullopt);
    EXPECT_TRUE(kv::moteur::textes_manquants().empty());
    EXPECT_EQ(commun("pas_une_cle"), "commun.pas_une_cle");
    EXPECT_TRUE(commun.valeur("autre_absente").is_null());
    EXPECT_EQ(kv::moteur::textes_manquants(),
              (std::vector<std::string>{"commun.autre_absente", "commun.pas_une_cle"}));
    kv::moteur::oublier_textes_manquants();
}

TEST(Textes, ToutesLesOperationsTrouventLeursTextes) {
    for (std::string langue : {"fr", "en"}) {
        Moteur m(options_test());
        charger(m);
        appeler(m, "definirLangue", {langue});
        for (auto& [tache, payload] : payloads(m)) {
            ASSERT_TRUE(requete(m, tache, payload).is_object()) << langue << " " << tache;
            appeler(m, "reponseDemo", {tache, payload});
        }
        // Requests in the other language than the interface's, and their refusals.
        for (auto& [tache, payload] : payloads(m)) {
            std::string autre = langue == "fr" ? "en" : "fr";
            std::string p = payload;
            if (p.size() > 2 && p.front() == '{')
                p.insert(1, R"("langueInterface":")" + autre + R"(",)");
            requete(m, tache, p);
            requete(m, tache, "{}");
        }
        appeler(m, "detecterObjection",
                {"Le budget, c'est trop cher, et je dois en parler à mon DG."});
        appeler(m, "detecterObjection", {"It's too expensive and I need to ask my boss."});
        appeler(m, "detecterQualification",
                {"Mon DG valide, on a 50 k€ de budget, pas de budget cette année, il faut démarrer "
                 "le 1er mars.",
                 "{}"});
        appeler(
            m, "detecterQualification",
            {"My CEO signs off, we have a 50k budget, no budget this year, we start on March 1st.",
             "{}"});
        for (std::string source : {"force", "contact", "defaut", "appel", "offre"})
            for (std::string valeur : {"tu", "vous"})
                appeler(m, "libelleRegistre",
                        {R"({"valeur":")" + valeur + R"(","source":")" + source + R"("})"});
        appeler(m, "registreInfos");
        appeler(m, "registreApresAppel", {"ap_1"});
        appeler(
            m, "normaliserSuivi",
            {R"({"conseil":"Reformulez.","etapesFaites":["a"],"tempsEnCours":"a","prochaineQuestion":"Et ensuite ?"})",
             R"({"framework":{"etapes":[{"id":"a","nom":"A"}]}})"});
        EXPECT_TRUE(kv::moteur::textes_manquants().empty()) << langue << manquants();
    }
}
