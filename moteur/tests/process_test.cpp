// Sales processes and grids in clean form, narrowed to a call type; the items a call aims at; the
// customer profile's criteria; and the brief's own normalisers.
#include <gtest/gtest.h>

#include "etat_services.hpp"
#include "moteur/exact/exact.hpp"

namespace json = boost::json;
using kv::moteur::Moteur;

namespace {
// Collects the string under cle from each element of an array. The boost.json accessors throw if l
// is not an array or if an element lacks the key or holds a non-string there.
std::vector<std::string> ids(const json::value& l, const char* cle = "id") {
    std::vector<std::string> r;
    for (auto& e : l.get_array()) r.emplace_back(e.at(cle).get_string());
    return r;
}
using V = std::vector<std::string>;
}  // namespace

// formeFramework returns null when no step has a usable name, when the name is empty, or when the
// input is not an object.
TEST(Process, FormePropre) {
    Moteur m(options_test());
    EXPECT_EQ(appeler(m, "formeFramework", {R"({"nom":"P","etapes":[{"nom":" "}]})"}), "null");
    EXPECT_EQ(appeler(m, "formeFramework", {R"({"nom":"","etapes":[{"nom":"A"}]})"}), "null");
    EXPECT_EQ(appeler(m, "formeFramework", {"[]"}), "null");
    auto f = appeler_json(m, "formeFramework",
                          {R"({"id":"fw_1","nom":"P","partScore":75.4,"profilAcheteur":false,
        "etapes":[{"nom":"Ouverture"},{"id":"decouverte","nom":"Découverte","poids":"35.5","phase":"demo","typesAppel":["demo","demo",""]},
                  {"nom":""},{"id":"x","nom":"X","poids":-4,"criteres":[" a ","",{"texte":"b"}]},{"nom":"Y"},
                  {"id":"decouverte","nom":"Découverte bis","questions":[1,2,3,4,5,6,7,8,9]}],
        "appels":["closing","reunion","closing"]})"});
    // Steps with empty names are dropped before numbering. A missing id becomes "e" plus the
    // step's 1-based position among the kept steps, so "Ouverture" is e1 and "Y" is e4. A repeated
    // id gets "_" and its position, so the second "decouverte", kept at position 5, becomes
    // decouverte_5.
    EXPECT_EQ(ids(f.at("etapes")), (V{"e1", "decouverte", "x", "e4", "decouverte_5"}));
    auto& e = f.at("etapes").get_array();
    // The weight given as the string "35.5" is read as a number and rounded to 36.
    EXPECT_EQ(e[1].at("poids"), 36);
    EXPECT_EQ(e[1].at("phase"), "demo");
    // Call types are deduplicated and blank entries removed.
    EXPECT_EQ(kv::json_js(e[1].at("typesAppel")), R"(["demo"])");
    // The negative weight -4 comes back as 0.
    EXPECT_EQ(e[2].at("poids"), 0);
    // Criteria are trimmed, empty ones dropped, and an object criterion contributes its texte.
    EXPECT_EQ(kv::json_js(e[2].at("criteres")), R"(["a","b"])");
    // Nine questions are cut to eight.
    EXPECT_EQ(e[4].at("questions").get_array().size(), 8u);
    // The score share is not kept as given: 75.4 becomes 60. An empty object gets 40 from
    // partScoreFramework.
    EXPECT_EQ(f.at("partScore"), 60);
    EXPECT_EQ(f.at("profilAcheteur"), false);
    // Framework call types are deduplicated, and "reunion" does not survive, leaving only closing.
    EXPECT_EQ(kv::json_js(f.at("appels")), R"(["closing"])");
    EXPECT_EQ(appeler(m, "partScoreFramework", {"{}"}), "40");
}

TEST(Process, RestreintAuTypeDAppel) {
    Moteur m(options_test());
    charger(m);
    auto fw = appeler_json(m, "donnees").at("TYPES_APPEL");  // keeps the catalogue loaded
    std::string p =
        kv::json_js(kv::lire_json(std::string(kEtatServices), *std::make_unique<kv::ErreurJson>())
                        ->at("frameworks")
                        .at(0));
    // With the flow of the type.
    auto d = appeler_json(m, "etapesPourType", {p, "decouverte"});
    // When the type has its own flow, the steps are that flow's steps, the chosen flow appears
    // under deroule, and the deroules list is removed.
    EXPECT_EQ(ids(d.at("etapes")), (V{"ouverture", "douleur", "suite"}));
    EXPECT_FALSE(d.get_object().contains("deroules"));
    EXPECT_EQ(d.at("deroule").at("phraseCle"), "On part de vos lundis matin.");
    // Flows exist but none for this type: the deal-cycle steps of the type.
    auto c = appeler_json(m, "etapesPourType", {p, "closing"});
    EXPECT_EQ(ids(c.at("etapes")), (V{"signature"}));
    // A customer type that is not a historic phase gets the starter flow of that type.
    auto pc = appeler_json(m, "etapesPourType", {p, "point_client"});
    EXPECT_EQ(ids(pc.at("etapes")), (V{"nouvelles", "resultats", "points", "projets", "suite"}));
    EXPECT_EQ(pc.at("deroule").at("nom"), "Point de suivi · Déroulé simple");
    // Without type, the whole clean process.
    EXPECT_EQ(appeler_json(m, "etapesPourType", {p, ""}).at("deroules").get_array().size(), 1u);
}

TEST(Process, GrillesEtItemsVises) {
    Moteur m(options_test());
    // A retired SPIN grid left as it was becomes BANT; renamed, it becomes the user's own.
    auto spin = appeler_json(m, "donnees").at("GRILLES_RETIREES").at(1);
    json::object g{{"methode", "spin"}, {"nom", "SPIN"}, {"items", spin.at("items")}};
    auto r = appeler_json(m, "migrerGrille", {kv::json_js(g)});
    EXPECT_EQ(r.at("raison"), "retiree_modele");
    EXPECT_EQ(r.at("grille").at("methode"), "bant");
    // Renaming only the first item is enough for the grid to count as the user's own: it becomes
    // method perso named "Ma grille".
    g["items"].as_array()[0].as_object()["nom"] = "Contexte actuel";
    r = appeler_json(m, "migrerGrille", {kv::json_js(g)});
    EXPECT_EQ(r.at("raison"), "retiree_perso");
    EXPECT_EQ(r.at("grille").at("methode"), "perso");
    EXPECT_EQ(r.at("grille").at("nom"), "Ma grille");
    // A grid on a current method reports change false.
    EXPECT_EQ(appeler_json(m, "migrerGrille", {R"({"methode":"bant"})"}).at("change"), false);

    // The BANT grid is built from its method alone. Normalising it yields the four items in the
    // order budget, decideur, besoin, echeance.
    std::string bant = kv::json_js(appeler_json(m, "grilleFramework", {R"({"methode":"bant"})"}));
    EXPECT_EQ(ids(appeler_json(m, "normaliserGrille", {bant}).at("items")),
              (V{"budget", "decideur", "besoin", "echeance"}));
    // Each call type keeps a subset of items: prospection keeps only besoin, renouvellement keeps
    // none, and decouverte keeps all four.
    EXPECT_EQ(appeler(m, "itemsDuType", {bant, "prospection"}), R"(["besoin"])");
    EXPECT_EQ(appeler(m, "itemsDuType", {bant, "renouvellement"}), "[]");
    EXPECT_EQ(appeler(m, "itemsDuType", {bant, "decouverte"}),
              R"(["budget","decideur","besoin","echeance"])");
    // The item tagged with appel "demo" is left out of decouverte but kept for demo, closing and
    // suivi. The untagged item appears for every type.
    const std::string demo =
        R"({"items":[{"id":"critere","nom":"Critères","appel":"demo"},{"id":"autre","nom":"Autre"}]})";
    for (auto [type, attendu] : std::initializer_list<std::pair<const char*, const char*>>{
             {"decouverte", R"(["autre"])"},
             {"demo", R"(["critere","autre"])"},
             {"closing", R"(["critere","autre"])"},
             {"suivi", R"(["critere","autre"])"}})
        EXPECT_EQ(appeler(m, "itemsDuType", {demo, type}), attendu) << type;
    // retention is a customer type, so grilleDuType returns the customer grid's items instead of
    // the BANT items.
    EXPECT_EQ(appeler(m, "grilleClientPourType", {"retention"}), "true");
    EXPECT_EQ(ids(appeler_json(m, "grilleDuType", {bant, "retention"}).at("items")),
              (V{"satisfaction", "risques", "renouvellement"}));

    // A profile with 8 criteria adds 6; a criterion named like a grid item is not added twice.
    auto p = appeler_json(m, "grilleAvecProfil",
                          {bant, R"({"id":"pc_9","criteres":["A","B","C","D","E","F","G","H"]})"});
    // Only six of the eight criteria are appended. Each gets the id "profil_" plus its lowercased
    // name, giving ten items with the four from the grid.
    EXPECT_EQ(ids(p.at("items")), (V{"budget", "decideur", "besoin", "echeance", "profil_a",
                                     "profil_b", "profil_c", "profil_d", "profil_e", "profil_f"}));
    // "Budget" matches the existing budget item by name, so only A is added. Without a profile id,
    // the added item's profil field is "profil"; with one, the id pc_9 is copied.
    auto d = appeler_json(m, "grilleAvecProfil", {bant, R"({"criteres":["Budget","A"]})"});
    EXPECT_EQ(ids(d.at("items")), (V{"budget", "decideur", "besoin", "echeance", "profil_a"}));
    EXPECT_EQ(d.at("items").at(4).at("profil"), "profil");
    EXPECT_EQ(p.at("items").at(4).at("profil"), "pc_9");
    // Heard qualification matched by id or by name, first value per item.
    EXPECT_EQ(
        appeler(
            m, "normaliserQualificationEntendue",
            {R"([{"itemId":"budget","valeur":"« 10 k€ »"},{"nom":"Échéance","valeur":"mars"},{"item":"budget","valeur":"x"},{"item":"zz","valeur":"y"},{"item":"decideur"}])",
             bant}),
        R"([{"item":"budget","nom":"Budget","valeur":"10 k€","preuve":""},{"item":"echeance","nom":"Échéance","valeur":"mars","preuve":""}])");
    // A second lever equal to the first is cleared, and missing fields become "". An unknown lever
    // such as "prix" gives null.
    EXPECT_EQ(appeler(m, "profilAcheteurDe", {R"({"levier":"argent","second":"argent"})"}),
              R"({"levier":"argent","second":"","preuve":"","source":""})");
    EXPECT_EQ(appeler(m, "profilAcheteurDe", {R"({"levier":"prix"})"}), "null");
}

// Entries from questionsCles, qualification and briefEtapes are merged against the grid and the
// process. The second question repeats the first apart from case, punctuation and an unknown
// itemId, and it does not appear. The plain questions list contributes nothing here.
TEST(Brief, QuestionsClesQualificationEtEtapes) {
    Moteur m(options_test());
    const std::string grille =
        R"({"items":[{"id":"budget","nom":"Budget","questions":["Quel budget ?"]},{"id":"decideur","nom":"Décideur"}]})";
    const std::string process =
        R"({"etapes":[{"id":"ouverture","nom":"Ouverture"},{"id":"douleur","nom":"Douleur"}]})";
    auto q = appeler_json(m, "normaliserQuestionsCles",
                          {R"({
        "questionsCles":[{"question":"Quel budget avez-vous ?","tag":"","itemId":"budget","motsCles":"budget"},
                         {"question":"Quel BUDGET avez-vous ?!","itemId":"zz","etapeId":"douleur","motsCles":"un deux trois quatre"}],
        "qualification":[{"itemId":"decideur","question":"Qui signe ?"}],
        "briefEtapes":[{"etapeId":"douleur","questions":["Combien ça coûte ?"]}],
        "questions":["Autre ?"]})",
                           grille, process});
    // The tag comes from the matching item name, or from the step name for a briefEtapes entry.
    // The given tag "" is replaced, and missing fields become "".
    EXPECT_EQ(
        kv::json_js(q),
        R"([{"question":"Quel budget avez-vous ?","tag":"Budget","itemId":"budget","etapeId":"","motsCles":"budget"},)"
        R"({"question":"Qui signe ?","tag":"Décideur","itemId":"decideur","etapeId":"","motsCles":""},)"
        R"({"question":"Combien ça coûte ?","tag":"Douleur","itemId":"","etapeId":"douleur","motsCles":""}])");
    // Written by hand: only those.
    q = appeler_json(
        m, "normaliserQuestionsCles",
        {R"({"questionsClesManuelles":true,"questionsCles":["Q1 ?"],"questions":["Q2 ?"]})", grille,
         process});
    // With questionsClesManuelles true, only questionsCles is kept: Q1 stays and Q2 is dropped.
    EXPECT_EQ(q.get_array().size(), 1u);

    // There is one entry per grid item, in grid order, matched by item id or by name. The question
    // comes from the grid item's own question, so decideur, which has none, gets "".
    EXPECT_EQ(
        appeler(m, "normaliserBriefQualification",
                {R"([{"item":"decideur","connu":"Karim"},{"nom":"Budget","manque":"Le montant"}])",
                 grille}),
        R"([{"itemId":"budget","nom":"Budget","connu":"","manque":"Le montant","question":"Quel budget ?"},)"
        R"({"itemId":"decideur","nom":"Décideur","connu":"Karim","manque":"","question":""}])");
    // The output follows the process step order and matches steps by id, by etapeId or by name.
    // The unknown zz entry is dropped, and three questions are cut to two.
    EXPECT_EQ(
        appeler(
            m, "normaliserBriefEtapes",
            {R"([{"id":"douleur","objectif":"O","questions":["a","b","c"]},{"nom":"ouverture","transition":"T"},{"etapeId":"zz","objectif":"x"}])",
             process}),
        R"([{"etapeId":"ouverture","objectif":"","questions":[],"transition":"T"},{"etapeId":"douleur","objectif":"O","questions":["a","b"],"transition":""}])");
    EXPECT_EQ(appeler(m, "motsBrief"),
              R"({"objectif":15,"ouverture":25,"question":18,"parade":20,"objection":12})");
}

// The brief's instructions sit in the first message's content, and the call context sits in the
// second system block.
TEST(Brief, Requete) {
    Moteur m(options_test());
    charger(m);
    std::string ctx = appeler(m, "contexteAppel", {R"({"contactId":"ct_1","type":"decouverte"})"});
    auto r = appeler_json(m, "requete", {"brief", R"({"contexte":)" + ctx + "}", "m"});
    std::string contenu(r.at("corps").at("messages").at(0).at("content").get_string());
    EXPECT_NE(contenu.find("Préparez le brief de cet appel. Le commercial lit d'abord 4 sections"),
              std::string::npos);
    EXPECT_NE(contenu.find("briefEtapes contient exactement une entrée pour CHAQUE étape du "
                           "process, dans cet ordre : "
                           "Ouverture (ouverture), Douleur (douleur), Prochaine étape (suite)."),
              std::string::npos)
        << contenu;
    EXPECT_NE(
        contenu.find(
            "Quand le contexte contient un fait convenu au dernier échange, citez-le précisément."),
        std::string::npos);
    // ct_1 is a known contact, so the first-contact instruction is absent.
    EXPECT_EQ(contenu.find("Premier contact"), std::string::npos);
    std::string systeme(r.at("corps").at("system").at(1).at("text").get_string());
    EXPECT_TRUE(systeme.starts_with("CONTEXTE DE L'APPEL À PRÉPARER\n\n"));
    // Each step is listed with its weight and expected criteria, then the team's questions. A step
    // without questions says "aucune" instead.
    EXPECT_NE(systeme.find("- Douleur (poids 50) : critères attendus : Douleur chiffrée ; Impact "
                           "dit Base écrite par l'équipe : "
                           "questions « Combien de temps perdez-vous ? »."),
              std::string::npos);
    EXPECT_NE(systeme.find("- Ouverture (poids 20) : critères attendus : Cadre posé Base écrite "
                           "par l'équipe : aucune (partez du nom "
                           "et des critères)."),
              std::string::npos);
    // A first contact gets the first-contact instruction.
    std::string nouveau = appeler(m, "contexteAppel", {R"({"type":"prospection"})"});
    // A context without contactId counts as a first contact.
    r = appeler_json(m, "requete", {"brief", R"({"contexte":)" + nouveau + "}", "m"});
    EXPECT_NE(std::string(r.at("corps").at("messages").at(0).at("content").get_string())
                  .find("Premier contact : on ne sait rien"),
              std::string::npos);
}
