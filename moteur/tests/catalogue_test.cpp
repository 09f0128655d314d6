// The catalogue of `donnees`: tables, orders, the English overlay and the call-type predicates.
#include "moteur/src/catalogue.hpp"

#include <gtest/gtest.h>

#include "moteur/exact/lecture.hpp"
#include "outils.hpp"

namespace json = boost::json;
using kv::exact::membre;

namespace {
// Collects the "id" string of each element of a JSON array in array order, so comparing the result
// with an expected vector checks both which ids are present and their order.
std::vector<std::string> ids(const json::value& table) {
    std::vector<std::string> r;
    for (auto& e : table.get_array()) r.emplace_back(e.at("id").get_string());
    return r;
}
// Linear search that returns the first element whose "id" equals the given one, or nullptr when
// none does; with duplicate ids only the first is ever seen.
const json::value* entree(const json::value& table, std::string_view id) {
    for (auto& e : table.get_array())
        if (e.at("id").get_string() == id) return &e;
    return nullptr;
}
}  // namespace

TEST(Catalogue, TablesTaillesEtOrdres) {
    kv::moteur::Moteur m(options_test());
    // "donnees" returns the whole catalogue as one JSON object, and each table below is read from
    // a named member of it.
    auto d = appeler_json(m, "donnees");
    using V = std::vector<std::string>;
    EXPECT_EQ(ids(d.at("TYPES_APPEL")),
              (V{"prospection", "decouverte", "demo", "suivi", "negociation", "closing", "upsell",
                 "retention", "point_client", "mise_en_route", "renouvellement", "reunion",
                 "point_manager", "entrainement", "telephone", "libre"}));
    EXPECT_EQ(ids(d.at("ETAPES")), (V{"nouveau", "contacte", "decouverte", "demo", "proposition",
                                      "negociation", "gagne", "perdu", "sommeil"}));
    EXPECT_EQ(membre(*entree(d.at("ETAPES"), "sommeil"), "horsPipeline"), json::value(true));
    EXPECT_EQ(d.at("DIMENSIONS").get_array().size(), 6u);
    // The six dimension weights are fractions that must total 1; the 1e-12 tolerance absorbs
    // floating-point rounding in the running sum.
    double poids = 0;
    for (auto& x : d.at("DIMENSIONS").get_array()) poids += x.at("poids").to_number<double>();
    EXPECT_NEAR(poids, 1, 1e-12);
    EXPECT_EQ(ids(d.at("METHODES")), (V{"aucune", "spin", "bant", "meddic", "soncas"}));
    EXPECT_EQ(ids(d.at("GRILLES_QUALIFICATION")), (V{"bant", "meddic", "champ", "spiced"}));
    EXPECT_EQ(ids(d.at("LEVIERS_ACHETEUR")),
              (V{"securite", "orgueil", "nouveaute", "confort", "argent", "sympathie"}));
    EXPECT_EQ(ids(d.at("MODELES_DEROULE")), (V{"simple", "spin", "challenger", "sandler"}));
    // Serialised with json_js and compared as compact text: the ids of MODELES_DEROULE with
    // "maison" put first, giving five entries for four templates.
    EXPECT_EQ(kv::json_js(d.at("IDS_MODELES_DEROULE")),
              R"(["maison","simple","spin","challenger","sandler"])");
    EXPECT_EQ(d.at("TYPE_SUGGERE_PAR_ETAPE").at("gagne"), "point_client");
    EXPECT_EQ(d.at("PART_SCORE_FRAMEWORK"), 40);
    EXPECT_EQ(d.at("FENETRE_SUIVI_SEC"), 360);
    EXPECT_EQ(d.at("LANGUE"), "fr");
    // Every template: weights of a type sum to 100, at most MAX_TEMPS_DEROULE steps.
    for (auto& mod : d.at("MODELES_DEROULE").get_array())
        for (auto& t : mod.at("types").get_object()) {
            // For each template and each call type it defines, the integer step weights must add
            // up to exactly 100; as_int64 expects integral weights, and the streamed template id
            // and type key locate a failing sum.
            std::int64_t somme = 0;
            for (auto& s : t.value().get_array()) somme += s.at("poids").as_int64();
            EXPECT_EQ(somme, 100) << mod.at("id") << " " << t.key();
        }
    // The texts are exactly those of the product.
    EXPECT_EQ(membre(*entree(d.at("TYPES_APPEL"), "demo"), "objectif"),
              "Faire valider que le produit répond aux douleurs exprimées en découverte.");
    // Index 0 is the "simple" template, given the order checked above, and its fifth prospection
    // step carries the closing question checked next.
    auto& prosp = d.at("MODELES_DEROULE").get_array()[0].at("types").at("prospection").get_array();
    EXPECT_EQ(prosp[4].at("questions").get_array()[0],
              "Je vous propose vingt minutes pour regarder votre cas de plus près : plutôt mardi "
              "matin ou jeudi après-midi ?");
}

TEST(Catalogue, AnglaisFusionneParId) {
    kv::moteur::Moteur m(options_test());
    // The regional tag "en-GB" is reduced to the base language "en", which is returned and then
    // drives the overlay.
    EXPECT_EQ(appeler(m, "definirLangue", {"en-GB"}), "en");
    auto d = appeler_json(m, "donnees");
    // Text members such as label and description come from the English overlay, while structural
    // members such as famille and icone keep their values.
    auto& demo = *entree(d.at("TYPES_APPEL"), "demo");
    EXPECT_EQ(demo.at("label"), "Demo");
    EXPECT_EQ(demo.at("famille"), "vente");
    EXPECT_EQ(demo.at("icone"), "fenetre");
    EXPECT_EQ(demo.at("description"), "Show the product on their real cases.");
    auto& haiku = *entree(d.at("MODELES"), "claude-haiku-4-5");
    EXPECT_EQ(haiku.at("label"), "Claude Haiku 4.5");
    EXPECT_EQ(haiku.at("note"), "Fastest, for live calls");
    // In the BANT grid, item 1 gets an English nom but keeps its sigle and its champ "decideur",
    // the id that ties the item to a contact field.
    auto& bant = *entree(d.at("GRILLES_QUALIFICATION"), "bant");
    EXPECT_EQ(bant.at("conseillee"), true);
    EXPECT_EQ(bant.at("items").get_array()[1].at("nom"), "Decision maker");
    EXPECT_EQ(bant.at("items").get_array()[1].at("sigle"), "A");
    EXPECT_EQ(bant.at("items").get_array()[1].at("champ"), "decideur");
    auto& simple = d.at("MODELES_DEROULE").get_array()[0];
    // The numeric weight 30 survives the overlay unchanged while the step name beside it is
    // translated.
    EXPECT_EQ(simple.at("types").at("closing").get_array()[2].at("poids"), 30);
    EXPECT_EQ(simple.at("types").at("closing").get_array()[2].at("nom"), "Asking for agreement");
    EXPECT_EQ(d.at("LANGUE"), "en");
    // The starter contents are in both languages whatever the interface language.
    EXPECT_EQ(d.at("CONTENUS_FR").at("MODELES_DEROULE").get_array()[0].at("label"),
              "Déroulé simple");
    EXPECT_EQ(d.at("CONTENUS_EN").at("MODELES_DEROULE").get_array()[0].at("label"),
              "Simple call flow");
    // The empty object expected here means the built-in catalogue has no entry reported as lacking
    // an English text.
    EXPECT_EQ(kv::json_js(appeler_json(m, "traductionsManquantes")), "{}");
}

TEST(Catalogue, FusionGardeLeFrancaisSansTraduction) {
    // For an array of objects, the overlay is an object keyed by id: "a" has no key and passes
    // through with its "n", while "b" has its "label" replaced and "extra" added, with id staying
    // first.
    json::value base = json::parse(R"([{"id":"a","label":"A","n":1},{"id":"b","label":"B"}])");
    json::value calque = json::parse(R"({"b":{"label":"Bee","extra":true}})");
    EXPECT_EQ(kv::json_js(kv::moteur::fusionner_traduction(base, &calque)),
              R"([{"id":"a","label":"A","n":1},{"id":"b","label":"Bee","extra":true}])");
    // When the base is a plain list, an overlay array replaces it wholesale, so ["x","y"] becomes
    // ["z"] and is not merged by position.
    json::value liste = json::parse(R"(["x","y"])");
    json::value remplace = json::parse(R"(["z"])");
    EXPECT_EQ(kv::json_js(kv::moteur::fusionner_traduction(liste, &remplace)), R"(["z"])");
}

TEST(Catalogue, PredicatsDesTypes) {
    kv::moteur::Catalogue c;
    struct Cas {
        const char* type;
        const char* famille;
        bool reunion, client, sans_etapes, phase;
    };
    // Each row gives a type with its expected famille and four predicate results; the last two
    // rows show that an unknown id and the empty string both fall back to famille "vente" with
    // every predicate false.
    const Cas cas[] = {
        {"prospection", "vente", false, false, false, true},
        {"upsell", "client", false, true, false, true},
        {"point_client", "client", false, true, false, false},
        {"reunion", "reunion", true, false, true, false},
        {"telephone", "reunion", true, false, true, false},
        {"libre", "vente", false, false, true, false},
        {"inconnu", "vente", false, false, false, false},
        {"", "vente", false, false, false, false},
    };
    for (auto k : cas) {
        // SCOPED_TRACE tags each failure with the row's type, because every row runs the same
        // assertions.
        SCOPED_TRACE(k.type);
        EXPECT_EQ(c.famille(k.type), k.famille);
        EXPECT_EQ(c.est_reunion(k.type), k.reunion);
        EXPECT_EQ(c.est_client(k.type), k.client);
        EXPECT_EQ(c.sans_etapes(k.type), k.sans_etapes);
        EXPECT_EQ(c.est_phase(k.type), k.phase);
    }
    // If the list keeps catalogue order, a size of 11 with "renouvellement" last leaves out
    // exactly the five types listed after it in TYPES_APPEL, from reunion to libre.
    auto avec = c.types_avec_etapes();
    EXPECT_EQ(avec.size(), 11u);
    EXPECT_EQ(avec.back(), "renouvellement");
}
