// Live assistance: the live payload, the user message of the buttons, phases and per-type
// instructions, and the normalisation of the silent follow-up.
#include <gtest/gtest.h>

#include "etat_services.hpp"
#include "moteur/exact/exact.hpp"

namespace json = boost::json;
using kv::exact::membre;
using kv::moteur::Moteur;

namespace {
// Builds the payloadLive argument for call ap_2; extra is pasted before the closing brace, so it
// must start with a comma.
json::value payload(Moteur& m, const std::string& extra = "") {
    return appeler_json(m, "payloadLive", {R"({"appelId":"ap_2")" + extra + "}"});
}
// Asks the engine for the request of a help task and returns the text of the first message of its
// body, or "ERREUR" when the result is not an object.
std::string message(Moteur& m, const std::string& tache, const json::value& p) {
    auto r = appeler_json(m, "requete", {tache, kv::json_js(p), "claude-haiku-4-5"});
    if (!r.is_object()) return "ERREUR";
    return std::string(r.at("corps").at("messages").at(0).at("content").get_string());
}
bool contient(const std::string& s, const std::string& x) {
    return s.find(x) != std::string::npos;
}
}  // namespace

TEST(Live, PayloadDepuisLAppel) {
    Moteur m(options_test());
    charger(m);
    auto p = payload(m);
    // The 120-second window of the settings, counted back from the last segment's start.
    EXPECT_EQ(p.at("fenetreSec"), 120);
    // Only two segments fall inside the window, so transcriptCoupe reports that earlier speech was
    // left out; a 300-second window keeps everything.
    EXPECT_EQ(p.at("transcript").get_array().size(), 2u);
    EXPECT_EQ(p.at("transcriptCoupe"), true);
    EXPECT_EQ(payload(m, R"(,"fenetreSec":300)").at("transcriptCoupe"), false);
    // The last three helps that have a result, by time.
    std::vector<std::string> taches;
    for (auto& a : p.at("aidesPrecedentes").get_array())
        taches.emplace_back(a.at("tache").get_string());
    EXPECT_EQ(taches, (std::vector<std::string>{"questions", "recap", "libre"}));
    // Ticks and obtained items kept only when they belong to the process and its grid.
    EXPECT_EQ(kv::json_js(p.at("etapesCochees")), R"(["ouverture"])");
    EXPECT_EQ(kv::json_js(p.at("qualificationObtenue")), R"(["budget"])");
    // The phase of the first step not ticked is the call type here: not written.
    EXPECT_FALSE(p.get_object().contains("phase"));
    // A phase given by the caller is written back as given.
    EXPECT_EQ(payload(m, R"(,"phase":"negociation")").at("phase"), "negociation");
    // The form of address: detected over the whole transcript, a forced choice kept.
    EXPECT_EQ(p.at("registre").at("registre"), "vous");
    auto force = payload(m, R"(,"registre":{"force":"tu"})");
    EXPECT_EQ(force.at("registre").at("force"), "tu");
    // A detection result supplied by the caller passes through unchanged, confidence included.
    EXPECT_EQ(
        kv::json_js(payload(m, R"(,"registre":{"registre":"tu","confiance":0.9})").at("registre")),
        R"({"registre":"tu","confiance":0.9})");
    // Key questions to spot: a step of the process, a non-negative integer rank, no repeat.
    auto q = payload(
        m, R"(,"questionsAReperer":[{"etapeId":"douleur","rang":0,"question":" Combien  ? "},
        {"etapeId":"douleur","rang":0,"question":"Encore"},{"etapeId":"x","rang":1,"question":"a"},
        {"etapeId":"suite","rang":-1,"question":"a"},{"etapeId":"suite","rang":1.5,"question":"a"}],
        "levierAppel":{"levier":"argent","preuve":"« Le prix compte »"},"tempsFaits":["suite","zzz"],"dureeMs":61234.6)");
    // Of the five entries, the second repeats step douleur at rank 0, the third names an unknown
    // step and the last two have a negative or fractional rank, so only the first survives,
    // trimmed and with its inner run of spaces collapsed.
    EXPECT_EQ(kv::json_js(q.at("questionsAReperer")),
              R"([{"etapeId":"douleur","rang":0,"question":"Combien ?"}])");
    // Missing fields of the lever are filled with empty strings, and the guillemets around the
    // proof are removed.
    EXPECT_EQ(kv::json_js(q.at("levierAppel")),
              R"({"levier":"argent","second":"","preuve":"Le prix compte","source":""})");
    // Unknown step ids are dropped from tempsFaits, and dureeMs is rounded to the nearest integer,
    // 61234.6 giving 61235.
    EXPECT_EQ(kv::json_js(q.at("tempsFaits")), R"(["suite"])");
    EXPECT_EQ(q.at("dureeMs"), 61235);
    // Without anti-repetition, no earlier help is sent.
    std::string etat = kEtatServices;
    const std::string avant = R"("antiRepetition": true)";
    etat.replace(etat.find(avant), avant.size(), R"("antiRepetition": false)");
    // Reloads the same engine with the modified state before reading the payload again.
    charger(m, etat);
    EXPECT_TRUE(payload(m).at("aidesPrecedentes").get_array().empty());
}

TEST(Live, MessageDesBoutons) {
    Moteur m(options_test());
    charger(m);
    // No sure form of address heard yet: the contact's memory applies.
    auto p = payload(
        m,
        R"(,"registre":{"registre":"inconnu","confiance":0},"detection":{"categorie":"prix","extrait":"c'est trop « cher » pour nous"})");
    // The registre supplied here carries no usable form of address, so the request must fall back
    // to what is stored for the contact.
    std::string o = message(m, "objection", p);
    // The transcript block quotes each segment with its start time as minutes and seconds and a
    // speaker label, between triple quotes.
    EXPECT_TRUE(
        contient(o,
                 "TRANSCRIPT (fenêtre des 2 dernières minutes, le début de l'appel n'est pas "
                 "inclus)\n\"\"\"\n"
                 "[02:00] Vous: Combien de temps ça vous prend ?\n"
                 "[03:20] Prospect: Six heures, et honnêtement c'est trop cher pour nous.\n\"\"\""))
        << o;
    EXPECT_TRUE(contient(o,
                         "DERNIÈRE PHRASE DU PROSPECT (à traiter en priorité)\n« Six heures, et "
                         "honnêtement c'est trop cher pour nous. »"));
    // Guillemets inside the detected extract become plain double quotes, so the extract can itself
    // be framed by guillemets; the category is shown by its label.
    EXPECT_TRUE(contient(o,
                         "DÉTECTION LOCALE\nObjection probable : Prix, sur « c'est trop \" cher \" "
                         "pour nous »\nC'est un indice"));
    EXPECT_TRUE(contient(o,
                         "VOS DERNIÈRES SUGGESTIONS (ne les répétez pas ; si elles se ressemblent, "
                         "changez d'angle)\n"
                         "[Questions] Q1 ? | Q2 ?\n[Récap] prochaine étape : Démo jeudi\n[Question "
                         "libre] Réponse libre"));
    // With no phase in the payload, the instruction comes from the call type.
    EXPECT_TRUE(contient(
        o, "Consigne pour ce type d'appel : En découverte, une objection est une information"));
    // The contact is remembered as "tu".
    EXPECT_TRUE(contient(o,
                         "REGISTRE AVEC LE PROSPECT : tutoiement (repéré lors des échanges "
                         "précédents avec ce prospect). "
                         "Tout ce que le commercial dira ou écrira au prospect (aDire, relance, "
                         "questions, prochaine étape à "
                         "proposer, toute phrase à dire) le tutoie"));

    // The questions task adds the process: ticked steps, steps still to cover, and the
    // qualification items still to obtain, each with its id in brackets.
    std::string q = message(m, "questions", p);
    EXPECT_TRUE(contient(q, "Déroulé suivi : Murmur et le commercial cochent les temps couverts"));
    EXPECT_TRUE(contient(q,
                         "Étapes cochées : Ouverture. Étapes encore à couvrir (les plus lourdes "
                         "d'abord) : Douleur, Prochaine étape."));
    EXPECT_TRUE(contient(q,
                         "Qualification (grille « BANT ») : obtenu pendant cet appel : Budget. "
                         "Encore à obtenir : Échéance "
                         "[echeance], Planning sur tableur [profil_planning_sur_tableur]."));
    EXPECT_TRUE(
        contient(q, "Au moins une des 3 questions cherche l'un des items encore à obtenir."));

    // A phase chosen for the step brings that phase's instruction; a typed precision and own text.
    auto n = payload(m, R"(,"phase":"negociation","demande":"Il veut une remise")");
    std::string x = message(m, "objection", n);
    EXPECT_TRUE(contient(
        x, "Consigne pour l'étape en cours (Négociation) : Ne remisez jamais de vous-même"));
    EXPECT_TRUE(contient(x, "Précision du commercial : « Il veut une remise »."));
    // A consigne field in the payload replaces the built-in instruction text for that phase.
    n.get_object()["consigne"] = "Notre consigne à nous.";
    EXPECT_TRUE(contient(message(m, "objection", n),
                         "Consigne pour l'étape en cours (Négociation) : Notre consigne à nous."));

    // The free question.
    std::string l = message(m, "libre", payload(m, R"(,"demande":"Combien coûte l'offre ?")"));
    EXPECT_TRUE(
        contient(l, "Question du commercial : « Combien coûte l'offre ? ». Répondez directement"));
    // Two "vous" sentences of the salesperson in this call outweigh the remembered "tu".
    EXPECT_TRUE(contient(l,
                         "REGISTRE AVEC LE PROSPECT : vouvoiement (repéré dans cet appel). Tout ce "
                         "que le commercial dira ou "
                         "écrira au prospect (aDire, toute phrase à dire) le vouvoie."));
}

// Builds 300 segments of 80 characters one second apart, all inside a one-hour window, so the
// payload itself is not cut.
TEST(Live, TranscriptLimiteA12000CaracteresDepuisLaFin) {
    Moteur m(options_test());
    charger(m);
    json::array t;
    for (int i = 0; i < 300; ++i)
        t.push_back(json::object{{"locuteur", i % 2 ? "prospect" : "vous"},
                                 {"texte", std::string(80, 'a' + i % 26)},
                                 {"debutMs", i * 1000}});
    // Only the last segment gets a distinct text, so the end of the block can be checked.
    t.back().as_object()["texte"] = "Dernière phrase du prospect.";
    json::object e{{"appelId", "ap_2"}, {"transcript", t}, {"fenetreSec", 3600}};
    auto p = appeler_json(m, "payloadLive", {kv::json_js(e)});
    EXPECT_EQ(p.at("transcriptCoupe"), false);
    // The message trims the transcript to about 12000 UTF-16 units counted from the end: at
    // roughly 95 units per line, 300 lines far exceed that, so the oldest lines are dropped.
    std::string o = message(m, "recap", p);
    auto debut = o.find("TRANSCRIPT (fenêtre des 60 dernières minutes");
    ASSERT_NE(debut, std::string::npos) << o.substr(0, 400);
    auto fin = o.find("\n\"\"\"\n\nDERNIÈRE PHRASE");
    ASSERT_NE(fin, std::string::npos);
    std::string bloc = o.substr(debut, fin - debut);
    // The upper bound leaves 200 units for the block heading; the lower bound shows the trimming
    // removed no more than needed.
    EXPECT_LE(kv::exact::longueur(bloc), 12000u + 200u);
    EXPECT_GT(kv::exact::longueur(bloc), 11000u);
    // The last segment starts at 299000 ms, which the block writes as 04:59.
    EXPECT_TRUE(bloc.ends_with("[04:59] Prospect: Dernière phrase du prospect."));
}

TEST(Live, Phases) {
    Moteur m(options_test());
    struct Cas {
        const char* etape;
        const char* type;
        const char* phase;
    };
    // The cases show that an explicit phase on the step wins, that a step restricted to one call
    // type takes that type, and that a name with no recognised word falls back to the call type; a
    // presentation step reads as demo during prospection but as negociation during a negotiation
    // call.
    const Cas cas[] = {
        {R"({"nom":"Négociation du prix"})", "decouverte", "negociation"},
        {R"({"nom":"Découverte"})", "closing", "closing"},
        {R"({"nom":"Découverte","phase":"demo"})", "closing", "demo"},
        {R"({"nom":"Signature du bon de commande"})", "demo", "closing"},
        {R"({"nom":"Présentation de la solution"})", "prospection", "demo"},
        {R"({"nom":"Présentation de la solution"})", "negociation", "negociation"},
        {R"({"nom":"Tour de table","typesAppel":["upsell"]})", "prospection", "upsell"},
        {R"({"nom":"Tour de table"})", "reunion", "reunion"},
        {R"({"nom":"Tour de table"})", "libre", "libre"},
    };
    for (auto c : cas)
        EXPECT_EQ(appeler(m, "phaseEtape", {c.etape, c.type}), c.phase) << c.etape << " " << c.type;
    // With two call types the step has no single deduced phase, so the result is empty.
    EXPECT_EQ(
        appeler(m, "phaseDeduite", {R"({"nom":"Tour de table","typesAppel":["demo","suivi"]})"}),
        "");
    EXPECT_EQ(appeler(m, "phaseDeduite", {R"({"nom":"Relance de l'offre"})"}), "suivi");
    std::string process =
        R"({"nom":"P","etapes":[{"id":"a","nom":"Accroche"},{"id":"b","nom":"Négociation"},{"id":"c","nom":"Closing"}]})";
    // phaseEnCours uses the first step not ticked: with only a ticked, step b gives negociation;
    // with all three ticked the result is closing, matching the last step's name; with no
    // recognised step name the call type is used.
    EXPECT_EQ(appeler(m, "phaseEnCours", {process, "decouverte", R"(["a"])"}), "negociation");
    EXPECT_EQ(appeler(m, "phaseEnCours", {process, "decouverte", R"(["a","b","c"])"}), "closing");
    EXPECT_EQ(appeler(m, "phaseEnCours", {process, "reunion", "[]"}), "reunion");
    // The free question has no per-type instruction, so the result is empty.
    EXPECT_EQ(appeler(m, "consigneLive", {"libre", "decouverte"}), "");
    EXPECT_TRUE(appeler(m, "consigneLive", {"recap", "prospection"})
                    .starts_with("Le récap sert à réserver le rendez-vous"));
    // typeConsigne answers in JSON: for an objection the phase takes precedence over the context's
    // call type, the free question uses the call type, and with neither present the result is
    // null.
    EXPECT_EQ(appeler(m, "typeConsigne",
                      {"objection", R"({"phase":"negociation","contexte":{"type":"decouverte"}})"}),
              R"("negociation")");
    EXPECT_EQ(appeler(m, "typeConsigne",
                      {"libre", R"({"phase":"negociation","contexte":{"type":"decouverte"}})"}),
              R"("decouverte")");
    EXPECT_EQ(appeler(m, "typeConsigne", {"objection", "{}"}), "null");
}

TEST(Live, NormalisationDuSuivi) {
    Moteur m(options_test());
    // normaliserSuivi checks the model's follow-up against these options: the framework's steps
    // and qualification items, the ressources list and the questions to spot.
    const std::string fw = R"({"etapes":[{"id":"a","nom":"A"},{"id":"b","nom":"B"}],
        "qualification":{"items":[{"id":"budget","nom":"Budget"},{"id":"decideur","nom":"Décideur"}]}})";
    const std::string options =
        R"({"framework":)" + fw +
        R"(,"profil":true,"conseil":true,"ressources":["r1"],"question":true,
        "aReperer":[{"etapeId":"a","rang":0,"question":"Q"},{"etapeId":"b","rang":2,"question":"R"}],"contexte":{}})";
    auto r = appeler_json(m, "normaliserSuivi",
                          {R"({
        "tempsFaits":["a","zz","a","b"],"tempsEnCours":"zz",
        "rappel":"« Budget pas encore abordé avec le prospect ni avec son directeur. »",
        "qualification":[{"item":"budget","valeur":" « 20 k€ » ","preuve":"On a 20 k€"},{"nom":"décideur","valeur":"Karim"},{"item":"budget","valeur":"x"},{"item":"zz","valeur":"y"}],
        "questionsPosees":["Q2", 1, 9],
        "levier":{"levier":"confort","preuve":"\"Je veux du simple\""},
        "conseil":{"moment":"inconnu","texte":"Signal d'achat — proposez une date de démarrage maintenant."},
        "ressource":{"id":"r1","raison":"Il parle du « prix »"},
        "prochaineQuestion":{"texte":"Comme convenu la dernière fois, où en êtes-vous ?","proposeePosee":false}})",
                           options});
    // Unknown step ids and repeats are removed, keeping first-seen order; an unknown current step
    // becomes empty.
    EXPECT_EQ(kv::json_js(r.at("tempsFaits")), R"(["a","b"])");
    EXPECT_EQ(r.at("tempsEnCours"), "");
    // The reminder loses its guillemets and is shortened; the expected text keeps its first nine
    // words.
    EXPECT_EQ(r.at("rappel"), "Budget pas encore abordé avec le prospect ni avec");
    // Items are matched by id or by name; the later budget entry is dropped as a repeat and the
    // unknown item is dropped; the name is filled from the framework, the value is trimmed and
    // unquoted, and a missing proof becomes empty.
    EXPECT_EQ(
        kv::json_js(r.at("qualification")),
        R"([{"item":"budget","nom":"Budget","valeur":"20 k€","preuve":"On a 20 k€"},{"item":"decideur","nom":"Décideur","valeur":"Karim","preuve":""}])");
    // Entries refer to aReperer by one-based position, as a number or as "Qn": "Q2" is the second
    // entry, 1 the first, and 9 is out of range; the output keeps the order of mention and adds a
    // key built from step id and rank.
    EXPECT_EQ(kv::json_js(r.at("questionsPosees")),
              R"([{"etapeId":"b","rang":2,"cle":"b#2"},{"etapeId":"a","rang":0,"cle":"a#0"}])");
    // The proof loses its surrounding double quotes, and the lever is tagged with the source
    // appel.
    EXPECT_EQ(kv::json_js(r.at("levier")),
              R"({"levier":"confort","preuve":"Je veux du simple","source":"appel"})");
    // An unknown moment becomes autre, and the spaced dash in the text is replaced by a comma.
    EXPECT_EQ(
        kv::json_js(r.at("conseil")),
        R"({"moment":"autre","texte":"Signal d'achat, proposez une date de démarrage maintenant."})");
    EXPECT_EQ(r.at("ressource").at("id"), "r1");
    // A question that refers to a past exchange with no history is dropped.
    EXPECT_FALSE(r.get_object().contains("prochaineQuestion"));

    struct Cas {
        const char* question;
        const char* contexte;
        const char* attendu;
    };
    // Each case sends only a next question with the question option on: a question mark is
    // required, an inner spaced dash refuses the text, a reference to a past exchange needs a
    // history entry in the context, and a 23-word question is too long.
    const Cas questions[] = {
        {"Qu'est-ce qui compte le plus pour vous ?", "{}",
         "Qu'est-ce qui compte le plus pour vous ?"},
        {"Qu'est-ce qui compte le plus pour vous", "{}", ""},
        {"Qu'est-ce qui — selon vous — compte ?", "{}", ""},
        {"Comme convenu la dernière fois, où en êtes-vous ?", R"({"historique":[{"titre":"x"}]})",
         "Comme convenu la dernière fois, où en êtes-vous ?"},
        {"un deux trois quatre cinq six sept huit neuf dix onze douze treize quatorze quinze seize "
         "dix-sept dix-huit dix-neuf "
         "vingt vingt-et-un vingt-deux vingt-trois ?",
         "{}", ""},
    };
    for (auto c : questions) {
        auto x = appeler_json(m, "normaliserSuivi",
                              {json::serialize(json::object{
                                   {"prochaineQuestion",
                                    json::object{{"texte", c.question}, {"proposeePosee", true}}}}),
                               std::string(R"({"question":true,"contexte":)") + c.contexte + "}"});
        EXPECT_EQ(x.at("prochaineQuestion").at("texte"), c.attendu) << c.question;
    }
    // A ressource id outside the list, an empty tip and an answer that is not an object.
    auto vide = appeler_json(m, "normaliserSuivi",
                             {R"({"ressource":{"id":"r9"},"conseil":{"texte":"  "}})", options});
    EXPECT_FALSE(vide.get_object().contains("ressource"));
    EXPECT_FALSE(vide.get_object().contains("conseil"));
    // An answer that is not an object still yields the full skeleton with empty lists and strings.
    EXPECT_EQ(
        appeler(m, "normaliserSuivi", {"[1,2]", "{}"}),
        R"({"tempsFaits":[],"tempsEnCours":"","qualification":[],"questionsPosees":[],"rappel":""})");
}

TEST(Live, QuestionsPosees) {
    Moteur m(options_test());
    const std::string liste =
        R"([{"etapeId":"a","rang":0},{"etapeId":"a","rang":1},{"etapeId":"b","rang":0}])";
    // Numbers are one-based positions in liste and strings are "Qn" labels read without case or
    // surrounding space; zero, out-of-range, fractional, unknown and repeated entries are dropped,
    // so the nine inputs give three entries.
    EXPECT_EQ(
        appeler(m, "normaliserQuestionsPosees", {R"([3,"Q1"," q2 ",4,0,"x",1.5,3,"Q3"])", liste}),
        R"([{"etapeId":"b","rang":0,"cle":"b#0"},{"etapeId":"a","rang":0,"cle":"a#0"},{"etapeId":"a","rang":1,"cle":"a#1"}])");
    // A null answer gives an empty list.
    EXPECT_EQ(appeler(m, "normaliserQuestionsPosees", {"null", liste}), "[]");
    EXPECT_EQ(appeler(m, "maxQuestionsAReperer"), "24");
}
