// The form of address: detection over a transcript, the effective choice, the contact's memory,
// the indicator and the instruction line of the prompts.
#include <gtest/gtest.h>

#include "etat_services.hpp"
#include "moteur/exact/exact.hpp"

namespace json = boost::json;
using kv::moteur::Moteur;

namespace {
// A transcript from (speaker, sentence) pairs, one segment every 10 seconds.
std::string transcript(std::initializer_list<std::pair<const char*, const char*>> l) {
    // The segments get debutMs 0, 10000, 20000 and so on. DemandesExplicites relies on the third
    // segment starting at 20000 for depuisMs.
    json::array t;
    int i = 0;
    for (auto [qui, texte] : l)
        t.push_back(json::object{{"locuteur", qui}, {"texte", texte}, {"debutMs", 10000 * i++}});
    // The array is returned as JSON text because the engine's operations take string arguments.
    return kv::json_js(t);
}
// The call language defaults to "fr"; passing "en" or "multi" changes which sentences count.
json::value detecter(Moteur& m, const std::string& t, const std::string& langue = "fr") {
    return appeler_json(m, "detecterRegistre", {t, langue});
}
}  // namespace

TEST(Tutoiement, Detection) {
    Moteur m(options_test());
    // Each case pairs a transcript with the expected register, a confidence compared within 1e-9,
    // and the exact reason string.
    struct Cas {
        std::string transcript;
        const char* registre;
        double confiance;
        const char* raison;
    };
    // Speaker "vous" is the salesperson and "prospect" the other party, as the reason strings
    // show. The expected confidences are 0.75 for two "tu" sentences against a later "vous", and
    // 0.72 when the salesperson says "vous" twice over the prospect's "tu". Two unopposed prospect
    // "tu" sentences give 0.68, and any single sentence gives 0.4.
    const Cas cas[] = {
        // Two "tu" sentences and one "vous" after them.
        {transcript({{"vous", "Tu as vu le devis ?"},
                     {"vous", "Dis-moi ce que tu en penses."},
                     {"vous", "Vous me direz."}}),
         "tu", 0.75, "Le commercial tutoie le prospect."},
        {transcript({{"vous", "Vous avez un moment ?"},
                     {"vous", "Votre équipe est là ?"},
                     {"prospect", "Oui, tu peux y aller."},
                     {"prospect", "Écoute, on verra."}}),
         "vous", 0.72, "Le prospect tutoie, mais le commercial le vouvoie."},
        {transcript(
             {{"prospect", "Tu sais, ton outil me plaît."}, {"prospect", "Dis-moi le prix."}}),
         "tu", 0.68, "Le prospect tutoie le commercial, qui ne le contredit pas."},
        {transcript({{"prospect", "Vous pouvez m'envoyer ça ?"}}), "vous", 0.4,
         "Le prospect vouvoie le commercial."},
        {transcript({{"vous", "Tu es là ?"}}), "tu", 0.4,
         "Un seul tutoiement du commercial : à confirmer."},
        // "vous deux", "vous tous", "rendez-vous" and reported speech do not count.
        {transcript({{"vous", "On se voit au rendez-vous de jeudi ?"},
                     {"vous", "Vous deux, vous tous, venez."},
                     {"vous", "Il m'a dit : vous verrez."}}),
         "inconnu", 0, "Aucune marque de tutoiement ni de vouvoiement."},
        {transcript({{"vous", "Il m'a dit que tu étais le meilleur."},
                     {"vous", "« Tu verras », a-t-il ajouté."}}),
         "inconnu", 0, "Aucune marque de tutoiement ni de vouvoiement."},
        {"[]", "inconnu", 0, "Rien n'a encore été dit."},
    };
    // Streaming the transcript into each failure message shows which case failed.
    for (auto& c : cas) {
        auto d = detecter(m, c.transcript);
        EXPECT_EQ(d.at("registre"), c.registre) << c.transcript;
        EXPECT_NEAR(d.at("confiance").to_number<double>(), c.confiance, 1e-9) << c.transcript;
        EXPECT_EQ(d.at("raison"), c.raison) << c.transcript;
    }
}

TEST(Tutoiement, DemandesExplicites) {
    Moteur m(options_test());
    // Heard once after several "vous": the request wins, from its time.
    auto d = detecter(m, transcript({{"vous", "Vous êtes bien Claire ?"},
                                     {"vous", "Vous avez deux minutes ?"},
                                     {"prospect", "On peut se tutoyer ?"},
                                     {"vous", "Avec plaisir."}}));
    // The request overrides two earlier "vous" sentences. Confidence is at least 0.85, explicite
    // is "tu", and depuisMs is 20000, the start of the segment holding the request.
    EXPECT_EQ(d.at("registre"), "tu");
    EXPECT_GE(d.at("confiance").to_number<double>(), 0.85);
    EXPECT_EQ(d.at("explicite"), "tu");
    EXPECT_EQ(d.at("depuisMs"), 20000);
    EXPECT_EQ(d.at("raison"), "Tutoiement proposé pendant l'appel.");
    // Ignored when the salesperson then says "vous" three times and never "tu".
    d = detecter(m, transcript({{"prospect", "On peut se tutoyer ?"},
                                {"vous", "Vous pensez à quoi ?"},
                                {"vous", "Votre équipe est prête ?"},
                                {"vous", "Vous me direz."}}));
    // Three "vous" sentences and no "tu" from the salesperson after the request cancel it, and
    // plain detection applies again.
    EXPECT_EQ(d.at("registre"), "vous");
    EXPECT_EQ(d.at("raison"), "Le commercial vouvoie le prospect.");
    // A negation is no request; stopping "vous" always is; asking for "vous".
    EXPECT_EQ(
        detecter(m, transcript({{"prospect", "Je ne veux pas qu'on se tutoie."}})).at("explicite"),
        nullptr);
    // Asking to stop saying "vous" counts as a request for "tu", even with no other mark in the
    // transcript.
    EXPECT_EQ(detecter(m, transcript({{"prospect", "On peut arrêter de se vouvoyer, non ?"}}))
                  .at("registre"),
              "tu");
    d = detecter(
        m, transcript({{"vous", "Tu vas bien ?"}, {"prospect", "Je préfère qu'on se vouvoie."}}));
    // The prospect's request for "vous" outweighs the salesperson's earlier "tu" and gives the
    // 0.85 of an explicit request.
    EXPECT_EQ(d.at("registre"), "vous");
    EXPECT_EQ(d.at("confiance"), 0.85);
    // An English call does not apply; a multilingual call skips sentences without French.
    d = detecter(m, transcript({{"vous", "Tu es là ?"}}), "en");
    // With call language "en", detection is marked sansObjet and the register stays unknown, even
    // for a French "tu" sentence.
    EXPECT_EQ(d.at("sansObjet"), true);
    EXPECT_EQ(d.at("registre"), "inconnu");
    // "Te" and "Ta" look like French "tu" marks. Under "multi" these Spanish sentences are
    // skipped; under "fr" they count as "tu".
    auto espagnol = transcript({{"vous", "Te llamo mañana"}, {"vous", "Ta casa es bonita"}});
    EXPECT_EQ(detecter(m, espagnol, "multi").at("registre"), "inconnu");
    EXPECT_EQ(detecter(m, espagnol, "fr").at("registre"), "tu");
}

TEST(Tutoiement, EffectifMemoireEtIndicateur) {
    Moteur m(options_test());
    // registreEffectif takes one JSON object of inputs and returns the chosen value with its
    // source and confidence.
    auto eff = [&](const std::string& o) { return appeler_json(m, "registreEffectif", {o}); };
    // An English call returns sansObjet with a null value, even when a choice is forced.
    EXPECT_EQ(kv::json_js(eff(R"({"langue":"en","force":"tu"})")),
              R"({"valeur":null,"source":"sans_objet","confiance":0,"sansObjet":true})");
    // A forced choice in memory beats both the remembered value and a 0.9 detection, with
    // confidence 1.
    EXPECT_EQ(
        kv::json_js(eff(
            R"({"memoire":{"force":"tu","valeur":"vous"},"detection":{"registre":"vous","confiance":0.9}})")),
        R"({"valeur":"tu","source":"force","confiance":1})");
    // A 0.72 detection beats a remembered "tu", and the source becomes "appel".
    EXPECT_EQ(
        kv::json_js(
            eff(R"({"memoire":{"valeur":"tu"},"detection":{"registre":"vous","confiance":0.72}})")),
        R"({"valeur":"vous","source":"appel","confiance":0.72})");
    // A 0.5 detection loses to the remembered value, which is reported at 0.6 because the memory
    // carries no confidence of its own.
    EXPECT_EQ(
        kv::json_js(
            eff(R"({"memoire":{"valeur":"tu"},"detection":{"registre":"vous","confiance":0.5}})")),
        R"({"valeur":"tu","source":"contact","confiance":0.6})");
    // With no memory and no detection the given default applies at confidence 0. With no default
    // either, the result is "vous".
    EXPECT_EQ(kv::json_js(eff(R"({"defaut":"tu"})")),
              R"({"valeur":"tu","source":"defaut","confiance":0})");
    EXPECT_EQ(kv::json_js(eff("{}")), R"({"valeur":"vous","source":"defaut","confiance":0})");

    // A remembered "tu" is not replaced by a "vous" at 0.72; it is at 0.82; a forced choice stays.
    const std::string memoire = R"({"valeur":"tu","confiance":0.85,"force":"tu"})";
    // A fixed date and call id let the merged record's "le" and "appelId" be compared as exact
    // text.
    const std::string options = R"({"date":"2024-06-12","appelId":"ap_9"})";
    // A "vous" at 0.72 does not overturn a remembered "tu" at 0.85, so nothing is updated and
    // "null" comes back.
    EXPECT_EQ(appeler(m, "fusionnerRegistre",
                      {memoire, R"({"registre":"vous","confiance":0.72})", options}),
              "null");
    // At 0.82 the value switches to "vous". The forced choice is carried over, and "le" and
    // "appelId" are stamped from the options.
    EXPECT_EQ(
        appeler(m, "fusionnerRegistre",
                {memoire, R"({"registre":"vous","confiance":0.82})", options}),
        R"({"valeur":"vous","confiance":0.82,"force":"tu","le":"2024-06-12","appelId":"ap_9"})");
    // A detection that agrees with the memory yields no update.
    EXPECT_EQ(
        appeler(m, "fusionnerRegistre", {memoire, R"({"registre":"tu","confiance":0.9})", options}),
        "null");
    // With no memory, a "tu" at 0.5 is still too weak to be recorded.
    EXPECT_EQ(
        appeler(m, "fusionnerRegistre", {"null", R"({"registre":"tu","confiance":0.5})", options}),
        "null");
    // choisirRegistre stores the chosen value as "force" and keeps the detected "valeur".
    EXPECT_EQ(appeler(m, "choisirRegistre", {R"({"valeur":"tu"})", "vous"}),
              R"({"valeur":"tu","force":"vous"})");
    // "auto" removes "force". A memory that held only "force" becomes empty and is returned as
    // null.
    EXPECT_EQ(appeler(m, "choisirRegistre", {R"({"valeur":"tu","force":"vous"})", "auto"}),
              R"({"valeur":"tu"})");
    EXPECT_EQ(appeler(m, "choisirRegistre", {R"({"force":"vous"})", "auto"}), "null");

    // The label and detail depend on the source. "choix" is the forced value for source "force"
    // and "auto" for the other sources.
    EXPECT_EQ(
        appeler(m, "libelleRegistre", {R"({"valeur":"tu","source":"force"})"}),
        R"({"libelle":"Tutoiement","detail":"Choisi par vous. Murmur s'y tient pour ce contact.","choix":"tu"})");
    EXPECT_EQ(
        appeler(m, "libelleRegistre", {R"({"valeur":"tu","source":"contact"})"}),
        R"({"libelle":"Tutoiement détecté","detail":"Repéré lors d'un appel précédent : briefs, aides et relances tutoient.","choix":"auto"})");
    EXPECT_EQ(
        appeler(m, "libelleRegistre", {R"({"valeur":"vous","source":"defaut"})"}),
        R"({"libelle":"Vouvoiement","detail":"Par défaut, tant qu'aucun tutoiement n'est repéré.","choix":"auto"})");
    // After the switch to English, labels come from the English texts, and the third entry of
    // registreInfos' choices reads "Automatic".
    appeler(m, "definirLangue", {"en"});
    EXPECT_EQ(
        appeler_json(m, "libelleRegistre", {R"({"valeur":"tu","source":"appel"})"}).at("libelle"),
        "Informal (tu) detected");
    EXPECT_EQ(appeler_json(m, "registreInfos").at("choix").at(2).at("label"), "Automatic");
}

TEST(Tutoiement, LigneDesPromptsEtApresAppel) {
    Moteur m(options_test());
    charger(m);
    // The expected line says the "tu" was found in earlier exchanges, so this check depends on
    // what charger stores for ct_1.
    std::string ctx = appeler(m, "contexteAppel", {R"({"contactId":"ct_1","type":"decouverte"})"});
    auto brief = appeler_json(m, "requete", {"brief", R"({"contexte":)" + ctx + "}", "m"});
    // The prompt text is read from the content of the first message in the request body.
    std::string contenu(brief.at("corps").at("messages").at(0).at("content").get_string());
    EXPECT_TRUE(
        contenu.ends_with("REGISTRE AVEC LE PROSPECT : tutoiement (repéré lors des échanges "
                          "précédents avec ce prospect). Tout ce que le commercial "
                          "dira ou écrira au prospect (ouverture, parades, questions, transitions "
                          "et questions de qualification) le tutoie : tu, te, "
                          "toi, ton, ta, tes, impératif au singulier, jamais « vous » pour lui. Ce "
                          "qui s'adresse au commercial reste au vous. Cette "
                          "consigne passe avant toute autre règle sur le registre."))
        << contenu;
    // An English call carries no instruction line at all.
    std::string en =
        appeler(m, "contexteAppel", {R"({"contactId":"ct_1","type":"decouverte","langue":"en"})"});
    // For an English call the word "REGISTRE" appears nowhere in the prompt.
    brief = appeler_json(m, "requete", {"brief", R"({"contexte":)" + en + "}", "m"});
    EXPECT_EQ(std::string(brief.at("corps").at("messages").at(0).at("content").get_string())
                  .find("REGISTRE"),
              std::string::npos);
    // An automatic call language adds the sentence for other languages.
    std::string multi = appeler(m, "contexteAppel",
                                {R"({"contactId":"ct_1","type":"decouverte","langue":"multi"})"});
    // Under "multi", the prompt ends with a sentence telling the model to keep each other
    // language's usual polite form.
    brief = appeler_json(m, "requete", {"brief", R"({"contexte":)" + multi + "}", "m"});
    EXPECT_TRUE(std::string(brief.at("corps").at("messages").at(0).at("content").get_string())
                    .ends_with("En français seulement : dans une autre langue, gardez la forme "
                               "polie habituelle de cette langue."));

    // After the running call: two "vous" sentences (0.72) do not replace the remembered "tu".
    EXPECT_EQ(appeler(m, "registreApresAppel", {"ap_2"}), "null");
    // An unknown call id returns an ERREUR string rather than throwing.
    EXPECT_EQ(appeler(m, "registreApresAppel", {"ap_absent"}), "ERREUR Cet appel est introuvable.");
}
