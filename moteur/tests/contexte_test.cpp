// The call context: what is gathered from the mirror, the method and process in force, and the
// context text by kind of call (its call-language line: prompts_langue_test.cpp).
#include "moteur/services/contexte.hpp"

#include <gtest/gtest.h>

#include "etat_services.hpp"
#include "moteur/exact/exact.hpp"

namespace json = boost::json;
using kv::moteur::Moteur;

namespace {
// Passes the call configuration as a JSON string to the engine's "contexteAppel" entry and returns
// the parsed context object.
json::value contexte(Moteur& m, const std::string& config) {
    return appeler_json(m, "contexteAppel", {config});
}

// Builds the context first and then renders it with contexte::texte, so the text tests exercise
// both the gathering and the rendering.
std::string texte(Moteur& m, const std::string& config) {
    return kv::moteur::contexte::texte(m, contexte(m, config));
}

// A plain substring test: the text assertions below check fragments, not the whole rendered
// prompt.
bool contient(const std::string& s, const std::string& x) {
    return s.find(x) != std::string::npos;
}
}  // namespace

TEST(Contexte, RassembleDepuisLeMiroir) {
    Moteur m(options_test());
    charger(m);
    // Every value asserted below comes from kEtatServices: methode and style from reglages, the
    // objective from the decouverte call type, offre cut down to id and nom, registreDefaut from
    // the offer's registre, and the contact's own "tu" kept apart from it.
    auto c = contexte(m, R"({"contactId":"ct_1","type":"decouverte"})");
    EXPECT_EQ(c.at("methode"), "fw_process01");
    EXPECT_EQ(c.at("langue"), "fr");
    EXPECT_EQ(c.at("style"), "direct");
    EXPECT_EQ(c.at("objectif"),
              "Identifier la douleur principale, la chiffrer et savoir qui décide.");
    EXPECT_EQ(kv::json_js(c.at("offre")), R"({"id":"of_1","nom":"Relevo Planning"})");
    EXPECT_EQ(c.at("registreDefaut"), "vous");
    EXPECT_EQ(c.at("contact").at("registre").at("valeur"), "tu");
    // Newest interaction first; the last finished call (the running one is skipped) summarised.
    EXPECT_EQ(c.at("historique").at(0).at("titre"), "Note");
    // in_2, dated 2024-06-05, comes before in_1. Because ap_2 is still "en_cours", ap_1 is the
    // summarised call, and its debut timestamp is cut down to the day.
    EXPECT_EQ(c.at("dernierAppel").at("date"), "2024-06-01");
    EXPECT_EQ(
        kv::json_js(c.at("dernierAppel").at("etapesConvenues")),
        R"([{"action":"Découverte avec Karim","responsable":"vous","echeance":"jeudi 14 h"}])");
    // Past objections come from ap_1's analysis, and known objections come from the objection
    // library, where ob_1 carries two alternative answers.
    EXPECT_EQ(c.at("objectionsPassees").at(0).at("libelle"), "C'est trop cher");
    EXPECT_EQ(c.at("objectionsConnues").at(0).at("autresReponses").get_array().size(), 2u);
    // The process narrowed to the discovery call flow, with the deal-cycle step of that type and
    // the grid gaining the profile's criterion.
    const auto& fw = c.at("framework");
    // The three steps are the three temps of the decouverte deroule. The cycle keeps "qualif",
    // whose typesAppel lists decouverte, and leaves out "signature", which targets closing. The
    // grid ends with an item built from pc_1's criterion "Planning sur tableur".
    EXPECT_EQ(fw.at("etapes").get_array().size(), 3u);
    EXPECT_EQ(fw.at("deroule").at("nom"), "Découverte · Process maison");
    EXPECT_EQ(fw.at("cycle").at(0).at("nom"), "Qualification");
    EXPECT_EQ(fw.at("qualification").at("items").get_array().back().at("id"),
              "profil_planning_sur_tableur");

    // The call excluded from history takes its interaction and its summary away.
    auto sans = contexte(m, R"({"contactId":"ct_1","type":"decouverte","exclureAppelId":"ap_1"})");
    // Excluding ap_1 also drops in_1, which is linked to it by appelId, leaving only the note.
    // With ap_2 still running, no finished call remains to summarise and there are no past
    // objections.
    EXPECT_EQ(sans.at("historique").get_array().size(), 1u);
    EXPECT_TRUE(sans.at("dernierAppel").is_null());
    EXPECT_TRUE(sans.at("objectionsPassees").get_array().empty());
}

TEST(Contexte, MethodeEtProcessEnVigueur) {
    Moteur m(options_test());
    charger(m);
    // A technical id that matches no process falls back on the default process, and the prompt
    // never shows the unknown id.
    auto c = contexte(m, R"({"type":"decouverte","methode":"fw_disparu99"})");
    // fw_process01 is used because it is the process flagged parDefaut in the state.
    EXPECT_EQ(c.at("methode"), "fw_process01");
    std::string t = kv::moteur::contexte::texte(m, c);
    EXPECT_FALSE(contient(t, "fw_disparu99"));
    // A weighted step line joins the step's criteria with " ; ", as the two criteria of Douleur
    // show.
    EXPECT_TRUE(contient(t, "Déroulé de l'équipe : Découverte · Process maison."));
    EXPECT_TRUE(
        contient(t, "- Douleur (poids 50) : critères attendus : Douleur chiffrée ; Impact dit"));
    // A catalogue method.
    c = contexte(m, R"({"type":"decouverte","methode":"spin"})");
    EXPECT_EQ(c.at("methode"), "spin");
    // A catalogue method such as spin has no stored process behind it, so framework is null.
    EXPECT_TRUE(c.at("framework").is_null());
    EXPECT_TRUE(contient(kv::moteur::contexte::texte(m, c), "Méthode : SPIN."));
    // A framework member present, even null, replaces the stored process.
    c = contexte(m, R"({"type":"decouverte","methode":"fw_process01","framework":null})");
    EXPECT_TRUE(c.at("framework").is_null());
    EXPECT_EQ(c.at("methode"), "fw_process01");
    // An open call has no method and no process.
    c = contexte(m, R"({"type":"libre","methode":"fw_process01"})");
    // The libre type forces methode to "aucune" even when a process was requested.
    EXPECT_EQ(c.at("methode"), "aucune");
    EXPECT_TRUE(
        contient(kv::moteur::contexte::texte(m, c), "Méthode : aucune, c'est un appel libre."));
    // A customer call without process carries the customer grid alone.
    c = contexte(m, R"({"type":"point_client","methode":"aucune"})");
    // The item ids are collected in order, so the comparison also checks the order of the customer
    // grid.
    std::vector<std::string> ids;
    for (auto& it : c.at("framework").at("qualification").at("items").get_array())
        ids.emplace_back(it.at("id").get_string());
    EXPECT_EQ(ids, (std::vector<std::string>{"satisfaction", "risques", "besoin"}));
}

TEST(Contexte, TexteSelonLeGenreDAppel) {
    Moteur m(options_test());
    charger(m);
    std::string vente =
        texte(m, R"({"type":"prospection","prospection":{"niche":"Chauffagistes du Nord"}})");
    // With no contactId, the prospect section falls back to the new-contact line.
    EXPECT_TRUE(
        contient(vente, "LE PROSPECT\nNouveau contact : aucune information ni historique."));
    EXPECT_TRUE(contient(vente, "SESSION DE PROSPECTION\n"));
    EXPECT_TRUE(contient(vente, "OBJECTIONS FRÉQUENTES"));
    // The reference line quotes ob_1's libelle and reponse. Its first alternative answer is
    // identical to the reponse and is not repeated, so only the second one appears after "Autre
    // réponse".
    EXPECT_TRUE(contient(vente,
                         "- [Prix] « C'est trop cher. » : Combien vous coûtent les heures perdues "
                         "? Autre réponse de "
                         "référence : Quel serait le coût de ne rien changer ?"));

    std::string reunion =
        texte(m, R"({"contactId":"ct_1","type":"reunion","prospection":{"niche":"x"}})");
    EXPECT_TRUE(contient(reunion, "CETTE RÉUNION\n"));
    // A reunion drops every sales section even though the config supplies a prospection niche.
    EXPECT_TRUE(
        contient(reunion, "Ce n'est pas un appel de vente : ne lisez rien comme une objection"));
    for (auto absent : {"OBJECTIONS FRÉQUENTES", "SESSION DE PROSPECTION", "LE PROSPECT",
                        "OBJECTIONS DÉJÀ SOULEVÉES", "CET APPEL"})
        EXPECT_FALSE(contient(reunion, absent)) << absent;

    std::string client =
        texte(m, R"({"contactId":"ct_1","type":"renouvellement","methode":"aucune"})");
    EXPECT_TRUE(contient(client, "Mode client : ce contact est déjà client."));
    EXPECT_FALSE(contient(client, "Budget connu"));

    std::string decouverte = texte(m, R"({"contactId":"ct_1","type":"decouverte"})");
    EXPECT_TRUE(contient(
        decouverte, "GRILLE DE QUALIFICATION « BANT » (les items à obtenir au fil des appels"));
    // The besoin item is mapped to the empty champ "douleur", but the contact's qualification
    // entry for besoin supplies the value, with its date cut to the day; the decision maker is
    // known from champs and shown without a date.
    EXPECT_TRUE(contient(
        decouverte, "- [besoin] Besoin\n  Déjà connu : « 6 h par semaine perdues » (2024-06-01)"));
    EXPECT_TRUE(contient(decouverte, "- [decideur] Décideur\n  Déjà connu : « Karim (DAF) »"));
    // The contact's budget champ is empty and no qualification entry covers it, so the item
    // renders its first question inline and "Pas encore connu".
    EXPECT_TRUE(contient(
        decouverte, "- [budget] Budget Question type : « Quel budget ? »\n  Pas encore connu."));
    // The summary comes from ap_1: its date, the label of its type and its analysis score of 78
    // out of 100. The agreed step's responsable "vous" is rendered as the sales rep taking it on.
    EXPECT_TRUE(contient(decouverte, "Dernier appel : 2024-06-01 · Prospection · score 78/100"));
    EXPECT_TRUE(contient(decouverte,
                         "- Découverte avec Karim (le commercial s'en charge), pour jeudi 14 h"));
    EXPECT_TRUE(contient(
        decouverte, "Phrase clé de l'équipe pour cet appel : « On part de vos lundis matin. »"));
    // The stored style "direct" expands to its label followed by its guidance sentence.
    EXPECT_TRUE(contient(
        decouverte,
        "Style : Direct. Va droit au but, phrases courtes, propose clairement l'étape suivante."));
}

TEST(Contexte, ContactPremierContactEtNouveauProspect) {
    Moteur m(options_test());
    charger(m);
    // An unknown contact gives a fixed empty shape: null contact and profile, and empty history
    // and objection lists.
    EXPECT_EQ(
        appeler(m, "contexteContact", {"ct_inconnu", ""}),
        R"({"contact":null,"profilClient":null,"historique":[],"dernierAppel":null,"objectionsPassees":[]})");
    // The second argument "ap_1" excludes that call the way exclureAppelId does: one interaction
    // left, no last call, and the profile resolved through profilClientId.
    auto c = appeler_json(m, "contexteContact", {"ct_1", "ap_1"});
    EXPECT_EQ(c.at("historique").get_array().size(), 1u);
    EXPECT_TRUE(c.at("dernierAppel").is_null());
    EXPECT_EQ(c.at("profilClient").at("id"), "pc_1");

    // A decouverte call without a contact counts as a first contact, while a known contact, a
    // reunion or an upsell each give false.
    EXPECT_EQ(
        appeler(m, "estPremierContact", {kv::json_js(contexte(m, R"({"type":"decouverte"})"))}),
        "true");
    EXPECT_EQ(appeler(m, "estPremierContact",
                      {kv::json_js(contexte(m, R"({"contactId":"ct_1","type":"decouverte"})"))}),
              "false");
    EXPECT_EQ(appeler(m, "estPremierContact", {kv::json_js(contexte(m, R"({"type":"reunion"})"))}),
              "false");
    EXPECT_EQ(appeler(m, "estPremierContact", {kv::json_js(contexte(m, R"({"type":"upsell"})"))}),
              "false");

    // ct_1 has an analysed call already; ct_2 has blank position, company and e-mail.
    EXPECT_EQ(appeler(m, "estNouveauProspect", {"ap_2"}), "false");
    // Copies the state and points ap_2 at ct_2 by replacing its exact text. The search string must
    // match kEtatServices character for character, spacing included, and reloading replaces the
    // whole state.
    std::string etat = kEtatServices;
    const std::string avant = R"("id": "ap_2", "contactId": "ct_1")";
    etat.replace(etat.find(avant), avant.size(), R"("id": "ap_2", "contactId": "ct_2")");
    charger(m, etat);
    EXPECT_EQ(appeler(m, "estNouveauProspect", {"ap_2"}), "true");
    // An unknown call id answers false.
    EXPECT_EQ(appeler(m, "estNouveauProspect", {"ap_absent"}), "false");
}
