// Follow-up sequences: the plan on business days, phone forms, the life of an activated sequence.
// Expected dates and numbers come from a plain JavaScript reading of the same rules.
#include <gtest/gtest.h>

#include "etat_services.hpp"
#include "moteur/services/textes.hpp"
#include "outils.hpp"
#include "payloads.hpp"

using kv::moteur::Moteur;
namespace json = boost::json;
using kv::json_js;

namespace {

// "motif@date" of each planned step, joined by spaces.
std::string resume_plan(const json::value& plan) {
    // Drives the follow-up features of Moteur by name through the test helpers. appeler returns
    // the raw reply text, with refusals spelled "ERREUR " followed by the message, and
    // appeler_json returns the parsed reply, which is a string when the call is refused. Each test
    // builds its own Moteur from options_test, and some also load state with charger. Sequences
    // travel as JSON text: each call returns a new sequence that is fed to the next, in the order
    // of a sequence's life of plan, proposal, activation, sends, answers, sleep and wake-up.
    std::string r;
    for (const auto& e : plan.at("etapes").as_array()) {
        if (!r.empty()) r += ' ';
        r += std::string(e.at("motif").as_string()) + "@" + std::string(e.at("date").as_string());
    }
    return r;
}

}  // namespace

// Each case pairs planRelances options with the steps as joined by resume_plan. With the Thursday
// call and the default cadence, J+30 lands on a Saturday and moves two days to the Monday, while
// J+60 and J+90 already fall on weekdays and stay.
TEST(Relances, PlanSurJoursOuvres) {
    Moteur m(options_test());
    struct Cas {
        const char* options;
        const char* attendu;
    };
    // With the Saturday call, rhythm 1, 2, 3 gives Sunday, Monday and Tuesday: Sunday moves to
    // Monday, and each later step that meets an occupied day moves on to the next business day,
    // ending on Monday, Tuesday and Wednesday. In the requested-date case, the Saturday date moves
    // to Monday, apres_date follows a week later, and only j60 and j90 of the default cadence
    // remain.
    const Cas cas[] = {
        // Thursday call, default cadence: Friday, Sunday moved to Monday, the Thursday after...
        {R"({"dateAppel":"2024-06-13"})",
         "j1@2024-06-14 j3@2024-06-17 j7@2024-06-20 j14@2024-06-27 j30@2024-07-15 j60@2024-08-12 "
         "j90@2024-09-11"},
        {R"({"dateAppel":"2024-06-14","issue":"gagne"})", "remerciement@2024-06-17"},
        {R"({"dateAppel":"2024-06-13","issue":"perdu"})", "derniere@2024-07-15"},
        // Meeting on Monday booked on Wednesday: the confirmation on Friday; the day after: none.
        {R"({"dateAppel":"2024-06-12","rdv":"2024-06-17"})", "confirmation@2024-06-14"},
        {R"({"dateAppel":"2024-06-12","rdv":"2024-06-13"})", ""},
        {R"({"dateAppel":"2024-06-14","dateDemandee":"2024-07-06"})",
         "date_demandee@2024-07-08 apres_date@2024-07-15 j60@2024-08-13 j90@2024-09-12"},
        {R"({"dateAppel":"2024-06-13","moments":[{"libelle":"Salon","date":"2024-09-18"}]})",
         "j1@2024-06-14 j3@2024-06-17 j7@2024-06-20 j14@2024-06-27 j30@2024-07-15 j60@2024-08-12 "
         "moment@2024-09-18"},
        // Saturday call: two steps never share a day.
        {R"({"dateAppel":"2024-06-15","rythme":[1,2,3]})",
         "j1@2024-06-17 j2@2024-06-18 j3@2024-06-19"},
    };
    // An empty expected string means the plan has no steps, since resume_plan then joins nothing.
    for (const auto& c : cas) {
        json::value p = appeler_json(m, "planRelances", {c.options});
        EXPECT_EQ(resume_plan(p), c.attendu) << c.options;
    }
    // Cadence details on the default Thursday plan: repeats every 90 days after the list, the J+14
    // step at index 3 is short, the J+30 step at index 4 is the first long one, and the note
    // spells out the cadence.
    json::value p = appeler_json(m, "planRelances", {R"({"dateAppel":"2024-06-13"})"});
    EXPECT_EQ(p.at("puisTousLes"), 90);
    EXPECT_EQ(p.at("etapes").at(3).at("longue"), false);
    EXPECT_EQ(p.at("etapes").at(4).at("longue"), true);
    EXPECT_EQ(p.at("note"),
              "Rythme J+1, J+3, J+7, J+14, puis J+30, J+60, J+90 et tous les 3 mois, jusqu'à une "
              "réponse.");
}

TEST(Relances, JoursOuvresEtMoments) {
    Moteur m(options_test());
    // jourOuvre moves a weekend day forward to Monday, or back to Friday when the direction is -1,
    // and leaves a weekday unchanged.
    EXPECT_EQ(appeler(m, "jourOuvre", {"2024-06-15"}), "2024-06-17");
    EXPECT_EQ(appeler(m, "jourOuvre", {"2024-06-16", "-1"}), "2024-06-14");
    EXPECT_EQ(appeler(m, "jourOuvre", {"2024-06-12"}), "2024-06-12");
    EXPECT_EQ(appeler(m, "estJourOuvre", {"2024-06-16"}), "false");
    struct Cas {
        const char* appel;
        int mois;
        const char* attendu;  // "" when dropped
    };
    // Each expected date falls in the weeks before the named month. With month 6 and a mid-June
    // call that stretch has already passed, so the expected date is in the following year.
    const Cas cas[] = {{"2024-12-15", 1, "2024-12-18"},
                       {"2024-03-10", 1, "2024-12-18"},
                       {"2024-06-12", 7, "2024-06-17"},
                       {"2024-06-12", 6, "2025-05-19"}};
    for (const auto& c : cas) {
        // The moment is known only by its month and goes in as a one-element JSON array; the call
        // date is the second argument.
        json::value r = appeler_json(
            m, "normaliserMoments",
            {R"([{"libelle":"Budget voté","mois":)" + std::to_string(c.mois) + "}]", c.appel});
        std::string date = r.as_array().empty() ? "" : std::string(r.at(0).at("date").as_string());
        EXPECT_EQ(date, c.attendu) << c.appel << " mois " << c.mois;
    }
}

TEST(Relances, RythmeTape) {
    Moteur m(options_test());
    // Days typed in any order and case come back sorted, and the trailing repeat phrase adds
    // nothing to the list.
    EXPECT_EQ(appeler(m, "lireRythme", {"J+7, J+1, j3 puis tous les 90 jours"}), "[1,3,7]");
    EXPECT_EQ(appeler(m, "lireRythme", {"bientôt"}),
              "ERREUR Écrivez au moins un jour, par exemple J+1, J+3, J+7.");
    // Limits: every day lies between 1 and 365, and a rhythm holds at most 10 days, as the
    // eleven-number case shows.
    EXPECT_EQ(appeler(m, "lireRythme", {"J+1, J+400"}),
              "ERREUR Chaque relance tombe entre J+1 et J+365.");
    EXPECT_EQ(appeler(m, "lireRythme", {"1 2 3 4 5 6 7 8 9 10 11"}),
              "ERREUR 10 relances au plus dans un rythme.");
    // Duplicates are merged and both string and number days are accepted, so ["J+3",1,1] reads as
    // days 1 and 3.
    EXPECT_EQ(appeler(m, "texteRythme", {"[\"J+3\",1,1]"}), "J+1, J+3, puis tous les 3 mois");
    // The language setting holds for later calls on the same Moteur, so the next messages come
    // back in English.
    appeler(m, "definirLangue", {"en"});
    EXPECT_EQ(appeler(m, "lireRythme", {"soon"}),
              "ERREUR Enter at least one day, for example Day 1, Day 3, Day 7.");
    EXPECT_EQ(appeler(m, "texteRythme", {"[1,3]"}), "Day 1, Day 3, then every 3 months");
}

TEST(Relances, TelephoneEtLiens) {
    Moteur m(options_test());
    // National forms reduce to digits with the 33 country code: a leading 0 or 0033 is replaced, a
    // (0) or 0 after +33 is dropped, and a nine-digit number gains 33. Numbers too short to
    // complete give an empty reply.
    const std::pair<const char*, const char*> cas[] = {
        {"06 12 34 56 78", "33612345678"},
        {"+33 (0)6 12 34 56 78", "33612345678"},
        {"0033 6 12 34 56 78", "33612345678"},
        {"612345678", "33612345678"},
        {"+33 06 12 34 56 78", "33612345678"},
        {"+1 415 555 0100", "14155550100"},
        {"01 23", ""},
        {"0612", ""},
    };
    for (auto [n, attendu] : cas) EXPECT_EQ(appeler(m, "normaliserTelephone", {n}), attendu) << n;
    // The message is percent-encoded as UTF-8: spaces become %20, the accented letter becomes two
    // escaped bytes, and & becomes %26, so it cannot end the text parameter.
    EXPECT_EQ(appeler(m, "lienWhatsApp", {"06 12 34 56 78", "Bonjour Léa & co"}),
              "https://wa.me/33612345678?text=Bonjour%20L%C3%A9a%20%26%20co");
    EXPECT_EQ(appeler(m, "lienEmail", {"lea@exemple.fr", "Suite", "a b"}),
              "mailto:lea@exemple.fr?subject=Suite&body=a%20b");
    EXPECT_EQ(
        appeler(m, "texteRelance", {R"({"canal":"email","objet":"Suite","message":"Bonjour"})"}),
        "Objet : Suite\n\nBonjour");
    EXPECT_EQ(appeler(m, "normaliserLien", {"calendly.com/lea"}), "https://calendly.com/lea");
    EXPECT_EQ(appeler(m, "normaliserLien", {"javascript:alert(1)"}), "");
    EXPECT_EQ(appeler(m, "normaliserLien", {"pas un lien"}), "");
    // Default channel: WhatsApp for an informal contact with a phone, else e-mail, else copy.
    EXPECT_EQ(appeler(m, "canalParDefaut", {R"({"whatsapp":true,"email":true})", "true"}),
              "whatsapp");
    EXPECT_EQ(appeler(m, "canalParDefaut", {R"({"whatsapp":true,"email":true})", "false"}),
              "email");
    EXPECT_EQ(appeler(m, "canalParDefaut", {R"({})", "true"}), "copier");
    // "06 12" is too short to normalize, so the whatsapp channel is off even though a phone field
    // is present.
    EXPECT_EQ(appeler(m, "canauxContact", {R"({"prenom":"Léa","tel":"06 12","email":"a@b.fr"})"}),
              R"({"whatsapp":false,"email":true,"copier":true})");
}

namespace {

// A proposal for a Thursday call, activated on the Friday morning.
json::value sequence_active(Moteur& m, const std::string& options) {
    // Two drafted steps, day 1 by email and day 3 by whatsapp, stand for the model's proposal.
    // normaliserRelances fits them to the plan that the options describe, and activerRelance
    // receives ap_1, the activation time and cpt_1.
    std::string brut =
        R"({"etapes":[{"jour":1,"canal":"email","objet":"Suite","message":"Merci pour l'échange."},
                      {"jour":3,"canal":"whatsapp","message":"Petit rappel."}]})";
    std::string prop = appeler(m, "normaliserRelances", {brut, options});
    return appeler_json(m, "activerRelance", {prop, "ap_1", "2024-06-14T07:00:00Z", "cpt_1"});
}

}  // namespace

TEST(Relances, PropositionActivationEnvoi) {
    Moteur m(options_test());
    json::value s = sequence_active(
        m, R"({"dateAppel":"2024-06-13","rythme":[1,3],"telephone":true,"email":true})");
    ASSERT_TRUE(s.is_object()) << s;
    EXPECT_EQ(s.at("statut"), "active");
    EXPECT_EQ(s.at("version"), 2);
    auto& e = s.at("etapes").as_array();
    // The model's messages land on the short planned steps; two steps stay ahead.
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].at("message"), "Merci pour l'échange.");
    EXPECT_EQ(e[0].at("canal"), "email");
    // J+3 from the Thursday call is a Sunday, so the second step sits on the Monday.
    EXPECT_EQ(e[1].at("date"), "2024-06-17");

    // Marking a step sent of a repeating sequence adds a quarterly step 90 days after the last.
    json::value s1 = appeler_json(
        m, "marquerRelanceEnvoyee",
        {json_js(s), "r1", R"({"canal":"whatsapp","maintenant":"2024-06-14T09:00:00Z"})"});
    auto& e1 = s1.at("etapes").as_array();
    ASSERT_EQ(e1.size(), 3u);
    // The channel given at send time is stored as canalEnvoi on the sent step.
    EXPECT_EQ(e1[0].at("canalEnvoi"), "whatsapp");
    EXPECT_EQ(e1[2].at("motif"), "trimestre");
    EXPECT_EQ(e1[2].at("date"), "2024-09-16");  // 90 days after Monday 17 June is a Sunday
    // Each further 90-day step here lands on a Sunday and moves to the Monday.
    EXPECT_EQ(appeler(m, "apercuSuiteRelance", {json_js(s1), "2"}),
              R"(["2024-12-16","2025-03-17"])");
    // The sequence given is never changed.
    EXPECT_EQ(s.at("etapes").as_array().size(), 2u);

    // Non-repeating: sending the last step finishes it; cancelling puts it back.
    json::object fin = s.as_object();
    // Clearing puisTousLes on a copy turns the repeat off without touching s.
    fin["puisTousLes"] = nullptr;
    json::value t = appeler_json(m, "marquerRelanceEnvoyee", {json_js(fin), "r1", "{}"});
    t = appeler_json(m, "marquerRelanceEnvoyee", {json_js(t), "r2", "{}"});
    EXPECT_EQ(t.at("statut"), "terminee");
    // Cancelling the last send reopens both the step and the sequence.
    t = appeler_json(m, "annulerEnvoiRelance", {json_js(t), "r2"});
    EXPECT_EQ(t.at("statut"), "active");
    EXPECT_EQ(t.at("etapes").at(1).at("statut"), "a_venir");

    // An empty step list is refused at activation.
    EXPECT_EQ(appeler(m, "activerRelance", {R"({"etapes":[]})", "ap_1", "", "c"}),
              "ERREUR Gardez au moins une relance avant d'activer la séquence.");
}

// Three starting points feed the refusals: a sequence with r1 sent, a stopped one, and the
// untouched one, so each case meets only its own rule.
TEST(Relances, ModificationsRefusees) {
    Moteur m(options_test());
    json::value s = sequence_active(m, R"({"dateAppel":"2024-06-13","rythme":[1,3],"email":true})");
    std::string seq = json_js(s);
    std::string envoyee = appeler(m, "marquerRelanceEnvoyee", {seq, "r1", "{}"});
    // With "autre" as the second argument, the stored raisonArret is manuel.
    std::string arretee = appeler(m, "arreterRelance", {seq, "autre", ""});
    EXPECT_EQ(appeler_json(m, "arreterRelance", {seq, "autre", ""}).at("raisonArret"), "manuel");
    struct Cas {
        std::string sequence, etape, patch, erreur;
    };
    // Among the date refusals, the call day itself lies outside the allowed window, and the Friday
    // already holds r1.
    const Cas cas[] = {
        {envoyee, "r1", R"({"message":"x"})", "Cette relance est déjà envoyée."},
        {arretee, "r2", R"({"message":"x"})", "Cette séquence est arrêtée."},
        {seq, "r2", R"({"message":"  "})", "Écrivez le message de la relance."},
        {seq, "r2", R"({"canal":"pigeon"})", "Canal inconnu."},
        {seq, "r2", R"({"date":""})", "Choisissez une date."},
        {seq, "r2", R"({"date":"2024-06-13"})", "Choisissez une date après l'appel, dans l'année."},
        {seq, "r2", R"({"date":"2024-06-14"})", "Une autre relance tombe déjà ce jour-là."},
        {seq, "r9", R"({"message":"x"})", "Cette relance n'existe plus."},
    };
    for (const auto& c : cas)
        EXPECT_EQ(appeler(m, "modifierEtapeRelance", {c.sequence, c.etape, c.patch}),
                  "ERREUR " + c.erreur)
            << c.patch;
    // A valid message is not saved when its date is refused: the whole patch is rejected and the
    // reply is the error string.
    json::value r = appeler_json(m, "modifierEtapeRelance",
                                 {seq, "r2", R"({"message":"Nouveau","date":"2024-06-12"})"});
    EXPECT_TRUE(r.is_string());  // refused: before the call
    r = appeler_json(m, "modifierEtapeRelance",
                     {seq, "r2", R"({"message":"Nouveau","date":"2024-06-19"})"});
    // Moving r2 to the Wednesday gives jour 6, counted from the Thursday call, and the edited step
    // gains ecriteLe.
    EXPECT_EQ(r.at("etapes").at(1).at("jour"), 6);
    EXPECT_TRUE(r.at("etapes").at(1).as_object().contains("ecriteLe"));
}

// Starts from a sequence whose first step is sent, answers "not now", then lets the contact fall
// asleep and wake.
TEST(Relances, ReponsePasMaintenantEtSommeil) {
    Moteur m(options_test());
    json::value s = sequence_active(m, R"({"dateAppel":"2024-06-13","rythme":[1,3],"email":true})");
    std::string envoyee = appeler(m, "marquerRelanceEnvoyee",
                                  {json_js(s), "r1", R"({"maintenant":"2024-06-14T09:00:00Z"})"});
    // A resume date on a Saturday moves to Monday; the step already sent is kept.
    json::value r =
        appeler_json(m, "repondreRelance", {envoyee, "pas_maintenant", R"({"date":"2024-07-06"})"});
    ASSERT_TRUE(r.is_object()) << r;
    auto& e = r.at("etapes").as_array();
    EXPECT_EQ(e[0].at("statut"), "envoyee");
    EXPECT_EQ(e[1].at("motif"), "reprise");
    EXPECT_EQ(e[1].at("date"), "2024-07-08");
    EXPECT_EQ(r.at("reponse").at("reprise"), "2024-07-08");
    EXPECT_EQ(appeler(m, "repondreRelance", {envoyee, "pas_maintenant", "{}"}),
              "ERREUR Choisissez une date ou une durée.");
    // A duration of "2s" from a Wednesday gives the Wednesday two weeks later, 14 days on,
    // returned as a JSON string.
    EXPECT_EQ(appeler(m, "jourReprise", {R"({"duree":"2s"})", "2024-06-12T08:00:00Z"}),
              "\"2024-06-26\"");
    EXPECT_EQ(appeler(m, "jourReprise", {R"({"date":"2024-06-12"})", ""}),
              "ERREUR Choisissez une date après aujourd'hui.");

    // Every short step sent, the last 3 days before: the contact goes dormant, and wakes up.
    json::value deux = appeler_json(m, "marquerRelanceEnvoyee",
                                    {envoyee, "r2", R"({"maintenant":"2024-06-17T09:00:00Z"})"});
    json::object contact{{"id", "ct_1"}, {"prenom", "Léa"}, {"etape", "decouverte"}};
    contact["relance"] = deux;
    std::string c = json_js(contact);
    // The last send was on the Monday: two days later the contact stays awake, and on the third
    // day it must sleep.
    EXPECT_EQ(appeler(m, "doitPasserEnSommeil", {c, "2024-06-19"}), "false");
    EXPECT_EQ(appeler(m, "doitPasserEnSommeil", {c, "2024-06-20"}), "true");
    EXPECT_EQ(appeler(m, "contactsAEndormir", {"[" + c + "]", "2024-06-20"}), R"(["ct_1"])");
    json::value dort = appeler_json(m, "passerEnSommeil", {c, "2024-06-20T08:00:00Z"});
    EXPECT_EQ(dort.at("etape"), "sommeil");
    // The stage before sleep is kept so that waking can restore it.
    EXPECT_EQ(dort.at("etapeAvantSommeil"), "decouverte");
    // A call starting after the sleep time restores the earlier stage and removes sommeilLe.
    json::value reveil =
        appeler_json(m, "reveilApresAppel", {json_js(dort), R"({"debut":"2024-06-21T08:00:00Z"})"});
    EXPECT_EQ(reveil.at("etape"), "decouverte");
    EXPECT_FALSE(reveil.as_object().contains("sommeilLe"));
    // A call starting before the sleep time leaves the contact asleep.
    json::value garde =
        appeler_json(m, "reveilApresAppel", {json_js(dort), R"({"debut":"2024-06-19T08:00:00Z"})"});
    EXPECT_EQ(garde.at("etape"), "sommeil");
}

TEST(Relances, RelancesDuJourTrieesParDatePuisNom) {
    Moteur m(options_test());
    auto contact = [](const char* id, const char* prenom, const char* date, const char* statut) {
        return json::object{
            {"id", id},
            {"prenom", prenom},
            {"relance",
             json::object{{"statut", statut},
                          {"etapes", json::array{json::object{
                                         {"id", "r1"}, {"date", date}, {"statut", "a_venir"}}}}}}};
    };
    json::array contacts{contact("c1", "Zoé", "2024-06-12", "active"),
                         contact("c2", "Élodie", "2024-06-12", "active"),
                         contact("c3", "Adam", "2024-06-10", "active"),
                         contact("c4", "Bob", "2024-06-13", "active"),
                         contact("c5", "Carl", "2024-06-01", "arretee")};
    // Only active sequences with steps due up to the given day count, so c4, due the next day, and
    // c5, whose sequence is stopped, are left out. The overdue c3 comes first, then same-day
    // contacts by name, with Élodie ahead of Zoé.
    EXPECT_EQ(appeler(m, "relancesDuJour", {json_js(contacts), "2024-06-12"}),
              R"([{"contactId":"c3","etapeId":"r1","date":"2024-06-10","enRetard":true},)"
              R"({"contactId":"c2","etapeId":"r1","date":"2024-06-12","enRetard":false},)"
              R"({"contactId":"c1","etapeId":"r1","date":"2024-06-12","enRetard":false}])");
    // statutsRelance maps each step id to its status on the given day.
    EXPECT_EQ(appeler(m, "statutsRelance", {json_js(contacts[0].at("relance")), "2024-06-11"}),
              R"({"r1":"a_venir"})");
}

TEST(Relances, PayloadsDuMiroirEtRedaction) {
    Moteur m(options_test());
    charger(m);
    // Relies on the state loaded by charger, in which ap_1 is analysed and ap_2 is not.
    json::value infos = appeler_json(m, "infosRelances", {"ap_1"});
    EXPECT_EQ(infos.at("dateAppel"), "2024-06-01");
    EXPECT_EQ(infos.at("telephone"), true);
    EXPECT_EQ(infos.at("informel"), true);
    EXPECT_EQ(appeler(m, "infosRelances", {"ap_9"}), "ERREUR Cet appel est introuvable.");
    EXPECT_EQ(appeler(m, "payloadRelances", {"ap_2"}),
              "ERREUR Analysez l'appel avant de préparer une relance.");
    std::string p = appeler(m, "payloadRelances", {"ap_1"});
    // The payload goes through requete as a relances request and must come back as an object.
    json::value r = requete(m, "relances", p);
    ASSERT_TRUE(r.is_object()) << r;

    // An activated sequence stored on the contact: its long step is written the day before.
    json::value s =
        appeler_json(m, "normaliserRelances",
                     {R"({"etapes":[{"jour":1,"message":"Merci Claire."}]})", json_js(infos)});
    s = appeler_json(m, "activerRelance", {json_js(s), "ap_1", "2024-06-01T12:00:00Z", "local"});
    ASSERT_TRUE(s.is_object()) << s;
    std::string longue;
    // The first step past day 14 is taken as the long one, and its id is kept for the writing
    // request.
    for (const auto& e : s.at("etapes").as_array())
        if (e.at("jour").to_number<double>() > 14 && longue.empty())
            longue = e.at("id").as_string();
    kv::ErreurJson err;
    json::value base = *kv::lire_json(kEtatServices, err);
    // The activated sequence is placed on the first contact of the base state, which is then
    // reloaded so that ct_1 carries it.
    base.at("contacts").at(0).as_object()["relance"] = s;
    charger(m, json_js(base));
    json::value red = appeler_json(m, "payloadRedaction", {"ct_1", longue, R"({"mode":"etape"})"});
    ASSERT_TRUE(red.is_object()) << red;
    EXPECT_EQ(red.at("redaction").at("mode"), "etape");
    EXPECT_TRUE(requete(m, "relances", json_js(red)).is_object());
    EXPECT_EQ(appeler(m, "payloadRedaction", {"ct_2", "r1", "{}"}),
              "ERREUR Ce contact n'a pas de relance.");
    EXPECT_EQ(appeler(m, "payloadRedaction", {"ct_1", "r99", "{}"}),
              "ERREUR Cette relance n'existe plus.");
    // In rdv mode no step id is needed.
    EXPECT_TRUE(appeler_json(m, "payloadRedaction", {"ct_1", "", R"({"mode":"rdv"})"}).is_object());

    json::value ecrite =
        appeler_json(m, "appliquerRedaction",
                     {json_js(s), longue,
                      R"({"message":"Une nouveauté pour vos lundis.","raison":"Nouveauté"})", ""});
    for (const auto& e : ecrite.at("etapes").as_array())
        if (e.at("id").as_string() == longue) {
            EXPECT_EQ(e.at("message"), "Une nouveauté pour vos lundis.");
            EXPECT_TRUE(e.as_object().contains("ecriteLe"));
        }
    // A blank message from the writer is refused.
    EXPECT_EQ(appeler(m, "appliquerRedaction", {json_js(s), longue, R"({"message":" "})", ""}),
              "ERREUR Le message reçu est vide. Réessayez.");
    json::value demo =
        appeler_json(m, "relancesDemo", {R"({"dateAppel":"2024-06-13","prenom":"Léa"})"});
    EXPECT_EQ(demo.at("source"), "demo");
    // The demo text must use the first name given.
    EXPECT_NE(std::string(demo.at("etapes").at(0).at("message").as_string()).find("Léa"),
              std::string::npos);
}

// For each language a fresh Moteur runs the text-producing calls. The rhythm includes day 200 so
// that a long step is built, and afterwards textes_manquants must return an empty list.
TEST(Relances, TextesDansLesDeuxLangues) {
    for (std::string langue : {"fr", "en"}) {
        Moteur m(options_test());
        charger(m);
        appeler(m, "definirLangue", {langue});
        appeler(m, "relancesInfos");
        for (const char* o :
             {R"({"dateAppel":"2024-06-13","moments":[{"libelle":"Salon","mois":9}]})",
              R"({"dateAppel":"2024-06-13","issue":"gagne"})",
              R"({"dateAppel":"2024-06-13","issue":"perdu"})",
              R"({"dateAppel":"2024-06-13","rdv":"2024-06-20"})",
              R"({"dateAppel":"2024-06-13","rdv":"2024-06-14"})",
              R"({"dateAppel":"2024-06-13","dateDemandee":"2024-07-01"})"}) {
            appeler(m, "planRelances", {o});
            appeler(m, "relancesDemo", {o});
        }
        json::value s =
            sequence_active(m, R"({"dateAppel":"2024-06-13","rythme":[1,3,200],"email":true})");
        json::object contact{{"id", "ct_9"}, {"relance", s}};
        for (const char* r : {"interesse", "pas_interesse", "pas_maintenant"}) {
            json::value x =
                appeler_json(m, "contactApresReponse",
                             {json_js(contact), r, R"({"duree":"1m","raison":"Pas de budget"})"});
            // Each kind of answer must yield an interaction object in both languages.
            EXPECT_TRUE(x.at("interaction").is_object()) << langue << " " << r;
        }
        EXPECT_TRUE(kv::moteur::textes_manquants().empty()) << langue;
    }
}
