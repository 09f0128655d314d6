// The state mirror: import and its normalisation, records and ids, lookups and contact search.
#include "moteur/src/store.hpp"

#include <gtest/gtest.h>

#include "moteur/exact/lecture.hpp"
#include "outils.hpp"

namespace json = boost::json;
using kv::moteur::Moteur;

// The rejected inputs are malformed JSON, an empty object, an array, an empty string and an object
// whose only key is "contacts". So a collection alone does not make a save, and the test expects
// one fixed message for every input that is valid JSON but unusable.
TEST(Import, RefusEtNormalisation) {
    Moteur m(options_test());
    EXPECT_EQ(appeler(m, "chargerEtat", {"{"}), "ERREUR Ce fichier n'est pas un JSON valide.");
    EXPECT_EQ(appeler(m, "chargerEtat", {"{}"}),
              "ERREUR Ce fichier ne ressemble pas à une sauvegarde Kestrava.");
    EXPECT_EQ(appeler(m, "chargerEtat", {"[]"}),
              "ERREUR Ce fichier ne ressemble pas à une sauvegarde Kestrava.");
    EXPECT_EQ(appeler(m, "chargerEtat", {""}),
              "ERREUR Ce fichier ne ressemble pas à une sauvegarde Kestrava.");
    EXPECT_EQ(appeler(m, "chargerEtat", {R"({"contacts":{}})"}),
              "ERREUR Ce fichier ne ressemble pas à une sauvegarde Kestrava.");

    // An object with only an empty "reglages" group is accepted. The next check expects the result
    // to serialise exactly like Store::etat_vide(), so every absent group and collection is filled
    // in from the defaults.
    EXPECT_EQ(appeler(m, "chargerEtat", {R"({"reglages":{}})"}), "ok");
    EXPECT_EQ(kv::json_js(m.store().etat()), kv::json_js(kv::moteur::Store::etat_vide()));

    // The payload mixes good and bad parts on purpose: an unknown top-level key, an empty model
    // name, partial nested groups, a string where a list belongs, contact entries that lack a
    // usable id or are not objects, blank or id-less favourite questions, and a framework carrying
    // supprimeLe.
    EXPECT_EQ(appeler(m, "chargerEtat", {R"({
        "version": 1, "inconnu": 5,
        "reglages": {"langue": "en", "modeles": {"live": ""}, "souffleur": {"fenetreContexteSec": 60}, "offre": {"id": "of_1"}},
        "entreprise": {"nom": "Relevo", "benefices": "vite", "offre": {"prix": "39 €"}},
        "contacts": [{"id": "ct_1", "nom": "A"}, {"nom": "sans id"}, 3, null, {"id": ""}],
        "questionsFavorites": [{"id": "q1", "texte": "  "}, {"id": "q2", "texte": "Pourquoi ?"}, {"texte": "x"}],
        "frameworks": [{"id": "fw_1"}, {"id": "fw_2", "supprimeLe": "2024-01-01"}]
    })"}),
              "ok");
    const auto& e = m.store().etat();
    // The version is rewritten from 1 to 2 on import, and unknown top-level keys are dropped
    // rather than carried over.
    EXPECT_EQ(e.at("version"), 2);
    EXPECT_FALSE(e.contains("inconnu"));
    EXPECT_EQ(e.at("reglages").at("langue"), "en");
    // The empty "live" model name falls back to its default, and the absent "analyse" key is
    // added. Nested groups merge key by key, so the 60-second window survives next to the default
    // antiRepetition flag.
    EXPECT_EQ(e.at("reglages").at("modeles").at("live"), "claude-haiku-4-5");
    EXPECT_EQ(e.at("reglages").at("modeles").at("analyse"), "claude-sonnet-5-5");
    EXPECT_EQ(e.at("reglages").at("souffleur").at("fenetreContexteSec"), 60);
    EXPECT_EQ(e.at("reglages").at("souffleur").at("antiRepetition"), true);
    EXPECT_EQ(e.at("reglages").at("offre").at("id"), "of_1");
    EXPECT_EQ(e.at("entreprise").at("offre").at("prix"), "39 €");
    // The offer keeps the given price and gains an empty name. The string given for "benefices" is
    // replaced by an empty array because a list is expected there.
    EXPECT_EQ(e.at("entreprise").at("offre").at("nom"), "");
    EXPECT_EQ(kv::json_js(e.at("entreprise").at("benefices")), "[]");
    // Of the five contact entries only the one with a non-empty id survives; the id-less object,
    // 3, null and the empty id are dropped. Questions with blank text or no id, and frameworks
    // carrying supprimeLe, are filtered out the same way.
    EXPECT_EQ(kv::json_js(e.at("contacts")), R"([{"id":"ct_1","nom":"A"}])");
    EXPECT_EQ(kv::json_js(e.at("questionsFavorites")), R"([{"id":"q2","texte":"Pourquoi ?"}])");
    EXPECT_EQ(kv::json_js(e.at("frameworks")), R"([{"id":"fw_1"}])");
    // "appels" was absent from the input and comes out as an empty array.
    EXPECT_EQ(kv::json_js(e.at("appels")), "[]");

    // A failed import leaves the previous mirror in force.
    EXPECT_TRUE(appeler(m, "chargerEtat", {"[1,"}).starts_with("ERREUR"));
    // After the failed import the mirror still holds the single contact kept by the previous
    // successful import.
    EXPECT_EQ(m.store().etat().at("contacts").get_array().size(), 1u);
}

// A null, an array or a string in place of an object group does not wipe that group. The defaults
// come back instead: a 180-second window, source "micro+onglet" and style "consultatif".
TEST(Import, UnNullNEffacePasUnGroupeDeReglages) {
    Moteur m(options_test());
    EXPECT_EQ(
        appeler(
            m, "chargerEtat",
            {R"({"reglages": {"souffleur": null, "audio": [1], "commercial": "x", "methode": null}})"}),
        "ok");
    const auto& r = m.store().reglages();
    EXPECT_EQ(r.at("souffleur").at("fenetreContexteSec"), 180);
    EXPECT_EQ(r.at("audio").at("source"), "micro+onglet");
    EXPECT_EQ(r.at("commercial").at("style"), "consultatif");
    EXPECT_TRUE(r.at("methode").is_null());  // a scalar default is replaced as the input says
}

namespace {
// The fixture has three contacts with distinct majLe values so ordering can be seen, three
// interactions (in_1 linked to call ap_1), and three calls for ct_a. ASSERT_EQ in a void helper
// only returns from the helper; the calling test goes on.
void charger(Moteur& m) {
    ASSERT_EQ(appeler(m, "chargerEtat", {R"({
        "contacts": [
          {"id": "ct_a", "prenom": "Élodie", "nom": "Martin", "societe": "Durand SA", "tel": "06 12 34 56 78", "majLe": "2024-01-02T00:00:00.000Z"},
          {"id": "ct_b", "prenom": "Paul", "nom": "Durand", "societe": "Acme", "email": "paul@acme.fr", "majLe": "2024-01-01T00:00:00.000Z"},
          {"id": "ct_c", "prenom": "Jean", "nom": "L’Hôte", "societe": "Mar Tin", "poste": "DAF", "majLe": "2024-01-03T00:00:00.000Z"}
        ],
        "interactions": [
          {"id": "in_1", "contactId": "ct_a", "date": "2024-01-01T10:00:00Z", "appelId": "ap_1"},
          {"id": "in_2", "contactId": "ct_a", "date": "2024-02-01T10:00:00Z"},
          {"id": "in_3", "contactId": "ct_b", "date": "2024-02-01T10:00:00Z"}
        ],
        "appels": [
          {"id": "ap_1", "contactId": "ct_a", "debut": "2024-01-01T10:00:00Z", "statut": "analyse"},
          {"id": "ap_2", "contactId": "ct_a", "debut": "2024-03-01T10:00:00Z", "statut": "en_cours"},
          {"id": "ap_3", "contactId": "ct_a", "debut": "2024-02-01T10:00:00Z"}
        ]
    })"}),
              "ok");
}

// Concatenates each element's "id" followed by a space, so two records give "x y " and an empty
// array gives "". at() throws if an element has no "id".
std::string ids(const json::array& a) {
    std::string s;
    for (auto& e : a) s += std::string(e.at("id").get_string()) + " ";
    return s;
}
}  // namespace

TEST(Store, RecherchesDeContacts) {
    Moteur m(options_test());
    charger(m);
    auto& s = m.store();
    // An empty query returns every contact, newest majLe first: ct_c, then ct_a, then ct_b.
    EXPECT_EQ(ids(s.chercher_contacts("")), "ct_c ct_a ct_b ");
    // Start of a last name before a company that starts with it.
    EXPECT_EQ(ids(s.chercher_contacts("dur")), "ct_b ct_a ");
    // Surrounding spaces are trimmed and case and accents are ignored. Each word must match some
    // field: "elodie" the first name, "mar" the last name.
    EXPECT_EQ(ids(s.chercher_contacts("  ELODIE  mar")), "ct_a ");
    // The stored typographic apostrophe and accented letter match the plain apostrophe and
    // unaccented letter in the query.
    EXPECT_EQ(ids(s.chercher_contacts("l'hote")), "ct_c ");
    // The query matches ct_a's phone only if the spaces between the stored digit groups are
    // ignored.
    EXPECT_EQ(ids(s.chercher_contacts("3456")), "ct_a ");  // digits across spaces of the phone
    // ct_a matches by the start of its last name and ct_c by a word of its company. As with "dur",
    // the last-name match ranks first.
    EXPECT_EQ(ids(s.chercher_contacts("mar")), "ct_a ct_c ");
    // A query with no match yields an empty list, not an error.
    EXPECT_EQ(ids(s.chercher_contacts("zzz")), "");
}

TEST(Store, ListesEtDernierAppel) {
    Moteur m(options_test());
    charger(m);
    auto& s = m.store();
    // ct_a's interactions come newest date first; in_3 belongs to ct_b and is left out.
    EXPECT_EQ(ids(s.interactions_de("ct_a")), "in_2 in_1 ");
    // The calls are ordered by debut, latest first: ap_2, then ap_3, then ap_1.
    EXPECT_EQ(ids(s.appels_de("ct_a")), "ap_2 ap_3 ap_1 ");
    // ASSERT stops the test here, so the next line never dereferences a null pointer.
    ASSERT_NE(s.dernier_appel("ct_a"), nullptr);
    EXPECT_EQ(s.dernier_appel("ct_a")->at("id"), "ap_3");  // the running call is skipped
    // A contact with no calls gives nullptr rather than an exception.
    EXPECT_EQ(s.dernier_appel("ct_b"), nullptr);
    // "frameworks" is a state key, yet liste refuses it with an Erreur naming the collection.
    // FAIL() catches the case where no exception is thrown.
    try {
        s.liste("frameworks");
        FAIL();
    } catch (const kv::moteur::Erreur& e) {
        EXPECT_STREQ(e.what(), "Collection inconnue : frameworks");
    }
}

TEST(Store, AjoutMajSuppression) {
    Moteur m(options_test());
    charger(m);
    auto& s = m.store();
    // ajouter adds a generated id and a creeLe stamp taken from the test clock. The id is the
    // collection prefix "ct_" plus eight characters, 11 in all.
    auto nouveau = s.ajouter("contacts", json::parse(R"({"nom":"Neuf"})"));
    std::string id(nouveau.at("id").get_string());
    EXPECT_EQ(id.substr(0, 3), "ct_");
    EXPECT_EQ(id.size(), 11u);
    EXPECT_EQ(nouveau.at("creeLe"), "2024-06-12T08:00:00.000Z");
    // Same id: replaced in place, order kept.
    s.ajouter("contacts", json::parse(R"({"id":"ct_a","nom":"Remplacée","creeLe":"2020-01-01"})"));
    // Re-adding ct_a replaced it in first place, and the new contact stays last. The supplied
    // creeLe is kept rather than restamped.
    EXPECT_EQ(ids(s.liste("contacts").size() ? json::array(s.liste("contacts")) : json::array()),
              "ct_a ct_b ct_c " + id + " ");
    EXPECT_EQ(s.get("contacts", "ct_a")->at("creeLe"), "2020-01-01");
    // maj merges the patch into the record but keeps the stored id: "autre" is ignored while
    // "etape" is added.
    auto maj = s.maj("contacts", "ct_b", json::parse(R"({"id":"autre","etape":"demo"})"));
    EXPECT_EQ(maj.at("id"), "ct_b");
    EXPECT_EQ(maj.at("etape"), "demo");
    // An unknown id gives a null value instead of throwing.
    EXPECT_TRUE(s.maj("contacts", "absent", json::object{}).is_null());
    // Removing a call removes its interaction; removing a contact removes its interactions, not its
    // calls.
    EXPECT_TRUE(s.supprimer("appels", "ap_1"));
    EXPECT_EQ(ids(s.liste("interactions")), "in_2 in_3 ");
    // Deleting ct_a removes in_2, the last interaction it still had. ap_2 and ap_3 remain, though
    // their contactId still names ct_a.
    EXPECT_TRUE(s.supprimer("contacts", "ct_a"));
    EXPECT_EQ(ids(s.liste("interactions")), "in_3 ");
    EXPECT_EQ(ids(s.liste("appels")), "ap_2 ap_3 ");
    // Deleting an id that is already gone returns false.
    EXPECT_FALSE(s.supprimer("contacts", "ct_a"));
    // remplacer gives each id-less record a generated id with the collection's own prefix, here
    // "ob_".
    s.remplacer("objections", json::array{json::object{{"libelle", "Trop cher"}}});
    EXPECT_EQ(std::string(s.liste("objections")[0].at("id").get_string()).substr(0, 3), "ob_");
}

TEST(Store, ExportEtDemo) {
    Moteur m(options_test());
    // The export is two-space indented JSON in a fixed key order: version first, then reglages
    // opening with onboarde false.
    auto texte = m.store().exporter();
    EXPECT_TRUE(
        texte.starts_with("{\n  \"version\": 2,\n  \"reglages\": {\n    \"onboarde\": false,"));
    for (const char* langue : {"fr", "en"}) {
        SCOPED_TRACE(langue);
        // The demo data is built in the language just set; SCOPED_TRACE labels any failure with
        // that language.
        appeler(m, "definirLangue", {langue});
        auto etat = appeler_json(m, "etatDemo");
        ASSERT_TRUE(etat.is_object());
        EXPECT_EQ(appeler(m, "chargerEtat", {kv::json_js(etat)}), "ok");
        EXPECT_GE(m.store().liste("contacts").size(), 5u);
        EXPECT_GE(m.store().liste("appels").size(), 3u);
        // Dates are relative to today: the first call was 14 days ago at 10:05 Paris time.
        EXPECT_EQ(m.store().get("appels", "ap_demo0001")->at("debut"), "2024-05-29T08:05:00.000Z");
        // The next-action due date is three days after the test clock's day.
        EXPECT_EQ(m.store().get("contacts", "ct_demo0001")->at("prochaineAction").at("echeance"),
                  "2024-06-15");
        auto sc = appeler_json(m, "scenarioDemo");
        EXPECT_EQ(sc.at("type"), "decouverte");
        EXPECT_GE(sc.at("tours").get_array().size(), 20u);
        EXPECT_EQ(sc.at("langue"), langue);
        // reinitialiser(true) is expected to leave onboarde set to true; the next pass of the loop
        // then loads demo data again.
        m.store().reinitialiser(true);
        EXPECT_EQ(m.store().reglages().at("onboarde"), true);
    }
}
