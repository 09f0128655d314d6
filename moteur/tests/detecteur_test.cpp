// The local detectors on transcript sentences: objections with their negation windows, budget,
// decision maker and deadline, and the resolution of dates said in words.
#include "moteur/services/detecteur.hpp"

#include <gtest/gtest.h>

#include "moteur/exact/exact.hpp"
#include "outils.hpp"

namespace json = boost::json;
using kv::moteur::Moteur;

TEST(Detecteur, NormalisationGardeLesPositionsSource) {
    // The input mixes a ligature, a typographic apostrophe, accented capitals, a no-break space
    // and an emoji outside the BMP. The output is lower case and unaccented, with a plain
    // apostrophe and a plain space.
    auto n = kv::moteur::detecteur::normaliser(u"Œuvre d’Élodie\u00a0à 😀 prix");
    EXPECT_EQ(n.texte, u"oeuvre d'elodie a 😀 prix");
    // "oe" both come from the source's first character; the emoji keeps its two units.
    EXPECT_EQ(n.source[0], 0u);
    EXPECT_EQ(n.source[1], 0u);
    EXPECT_EQ(n.source[2], 1u);
    // The last entry equals the source length in UTF-16 units, so the end of the normalised text
    // maps to the end of the source.
    EXPECT_EQ(n.source.back(), std::u16string(u"Œuvre d’Élodie\u00a0à 😀 prix").size());
}

TEST(Detecteur, Objections) {
    Moteur m(options_test());
    struct Cas {
        const char* texte;
        const char* categorie;  // "" for none
    };
    // Negated or neutral wordings such as "pas si cher", "le bon moment pour en parler" and "Pas
    // besoin de me rappeler" must give no category, while typographic apostrophes and English
    // phrasings reach the same categories as the French forms.
    const Cas cas[] = {
        {"C'est trop cher pour nous", "prix"},
        {"Honnêtement, c’est hors de prix.", "prix"},
        {"C'est pas si cher", ""},
        {"Ce n'est pas cher du tout", ""},
        {"Le budget est validé depuis mars.", ""},
        {"We're over budget this year", "prix"},
        {"It's not that expensive", ""},
        {"On n'a pas de budget", "prix"},
        {"Rappelez-moi à la rentrée", "timing"},
        {"Ce n’est pas le bon moment", "timing"},
        {"C'est le bon moment pour en parler", ""},
        {"Not the right time for us", "timing"},
        {"Je dois y réfléchir", "reflexion"},
        {"Let me sleep on it", "reflexion"},
        {"On utilise déjà Aircall", "concurrent"},
        {"On a déjà un prestataire pour ça", "concurrent"},
        {"We already use another vendor", "concurrent"},
        {"Je dois en parler à mon associé", "decideur"},
        {"Ce n'est pas moi qui décide", "decideur"},
        {"I need to check with my boss", "decideur"},
        {"On n'a pas besoin de ça", "besoin"},
        {"Pas besoin de me rappeler, c'est bon", ""},
        {"Je ne vois pas l'intérêt", "besoin"},
        {"Not interested, thanks", "besoin"},
        {"Je suis sceptique sur l'IA", "confiance"},
        {"On a déjà essayé un outil comme ça", "confiance"},
        {"Envoyez-moi une présentation par mail", "info"},
        {"Can you email me the deck?", "info"},
        {"Bonjour, merci pour votre temps", ""},
        {"ok", ""},
        {"", ""},
    };
    for (auto c : cas) {
        // detecterObjection answers JSON null when nothing matches, and otherwise an object that
        // holds categorie.
        auto r = appeler_json(m, "detecterObjection", {c.texte});
        // An empty expected category is recognised by its first character being the terminator.
        if (!*c.categorie)
            EXPECT_TRUE(r.is_null()) << c.texte << " -> " << r;
        else
            EXPECT_EQ(kv::exact::membre(r, "categorie"), c.categorie) << c.texte << " -> " << r;
    }
}

TEST(Detecteur, PoidsPuisLongueurPuisPosition) {
    Moteur m(options_test());
    // "trop cher" (6) beats the bare "budget" (3); a decision maker (9) beats both.
    auto r = appeler_json(m, "detecterObjection",
                          {"Le budget, c'est trop cher, et je dois en parler à mon DG."});
    EXPECT_EQ(r.at("categorie"), "decideur");
    // The extract "Trop cher." shows that the heavier "trop cher" match beats the earlier "budget"
    // one, and that the extract is the sentence holding the winning match, not the first sentence.
    r = appeler_json(m, "detecterObjection", {"Le budget ? Trop cher."});
    EXPECT_EQ(r.at("categorie"), "prix");
    EXPECT_EQ(r.at("extrait"), "Trop cher.");
}

TEST(Detecteur, ExtraitDeLaPhraseEntiere) {
    Moteur m(options_test());
    auto r =
        appeler_json(m, "detecterObjection",
                     {"Bonjour. Honnêtement,   c'est trop cher pour nous ! On verra plus tard."});
    // The extract is the sentence around the match, bounded by the surrounding sentence breaks,
    // with the triple space collapsed to one and the closing "!" kept.
    EXPECT_EQ(r.at("extrait"), "Honnêtement, c'est trop cher pour nous !");
    // A long sentence keeps 45 characters on each side of the match.
    std::string avant(80, 'a'), apres(80, 'b');
    r = appeler_json(m, "detecterObjection", {avant + " c'est trop cher " + apres});
    std::string e(r.at("extrait").get_string());
    EXPECT_TRUE(e.starts_with("…")) << e;
    EXPECT_TRUE(e.ends_with("…")) << e;
    EXPECT_NE(e.find("trop cher"), std::string::npos);
    // The bound adds 45 characters on each side, the nine of "trop cher", two ellipses and 8 more.
    // It is counted by kv::exact::longueur, not in bytes, since "…" takes several bytes in UTF-8.
    EXPECT_LE(kv::exact::longueur(e), 45u + 9u + 45u + 2u + 8u);
}

TEST(Detecteur, Qualification) {
    Moteur m(options_test());
    struct Cas {
        const char* texte;
        const char* resultat;
    };
    // Past losses, a bare pronoun as decision maker, and past or follow-up dates all yield
    // nothing. Values come out as short rewritten labels, so "Mon DG signe tout" becomes "Son DG
    // signe".
    const Cas cas[] = {
        {"On a un budget de 20 k€ par an maximum",
         R"([{"champ":"budget","valeur":"20 k€ par an maximum"}])"},
        {"on a perdu 20 k€ l'an dernier", "[]"},
        {"On peut mettre environ 15 000 euros HT dessus",
         R"([{"champ":"budget","valeur":"Environ 15 000 euros HT"}])"},
        {"Pas de budget pour l'instant",
         R"([{"champ":"budget","valeur":"Pas de budget pour l'instant"}])"},
        {"Le budget est débloqué", R"([{"champ":"budget","valeur":"Budget débloqué"}])"},
        {"Pas encore de budget voté",
         R"([{"champ":"budget","valeur":"Pas de budget pour l'instant"}])"},
        {"C'est moi qui décide",
         R"([{"champ":"decideur","valeur":"Claire, décisionnaire direct"}])"},
        {"Mon DG signe tout", R"([{"champ":"decideur","valeur":"Son DG signe"}])"},
        {"Il faut la signature du DAF", R"([{"champ":"decideur","valeur":"Le DAF signe"}])"},
        {"On attend l'avis du comité", R"([{"champ":"decideur","valeur":"Avis du comité"}])"},
        {"C'est Karim qui décide", R"([{"champ":"decideur","valeur":"Karim décide"}])"},
        {"C'est lui qui décide", "[]"},
        {"Je dois en parler avec mon associé",
         R"([{"champ":"decideur","valeur":"Son associé à consulter"}])"},
        {"Le contrat se termine fin mars",
         R"([{"champ":"echeance","valeur":"Fin du contrat actuel fin mars"}])"},
        {"l'an dernier en mars", "[]"},
        {"On en reparle fin mars", "[]"},
        {"Il faut que ce soit en place avant la rentrée",
         R"([{"champ":"echeance","valeur":"Démarrage avant la rentrée"}])"},
        {"On veut signer le 15 octobre",
         R"([{"champ":"echeance","valeur":"Signature le 15 octobre"}])"},
        {"Le contrat a fini en mars 2019", "[]"},
        {"Dans trois semaines on y verra plus clair",
         R"([{"champ":"echeance","valeur":"Dans trois semaines"}])"},
    };
    for (auto c : cas) {
        // The contact's prenom "Claire" is what the "C'est moi qui décide" case puts into its
        // value.
        auto r = appeler_json(m, "detecterQualification", {c.texte, R"({"prenom":"Claire"})"});
        // extrait is erased so that the comparison covers only champ and valeur.
        for (auto& x : r.get_array()) x.get_object().erase("extrait");
        EXPECT_EQ(kv::json_js(r), c.resultat) << c.texte;
    }
    // A bare "oui" with an empty contact gives an empty array.
    EXPECT_EQ(appeler(m, "detecterQualification", {"oui", "{}"}), "[]");
    // The three detectors run independently.
    auto r = appeler_json(
        m, "detecterQualification",
        {"Mon DG valide, on a 50 k€ de budget, et il faut démarrer le 1er mars.", "{}"});
    // One sentence carrying a decision maker, an amount and a date gives three results, each with
    // the whole sentence as its extract.
    EXPECT_EQ(r.get_array().size(), 3u);
    EXPECT_EQ(r.at(0).at("extrait"),
              "Mon DG valide, on a 50 k€ de budget, et il faut démarrer le 1er mars.");
}

TEST(Detecteur, ResolutionDesEcheances) {
    Moteur m(options_test());
    // 2024-06-13 is a Thursday.
    struct Cas {
        const char* texte;
        const char* jour;
    };
    // With a Thursday base, "jeudi" goes to the following week's 06-20, while "vendredi prochain"
    // is the coming 06-14. "dans 3 semaines" adds 21 days. "1er mars" and "March 15th" are already
    // past in 2024, so they roll to 2025. Slash dates read day first, and "31/02" cannot exist, so
    // it gives null.
    const Cas cas[] = {
        {"jeudi", "2024-06-20"},
        {"vendredi prochain", "2024-06-14"},
        {"demain matin", "2024-06-14"},
        {"après-demain", "2024-06-15"},
        {"aujourd'hui", "2024-06-13"},
        {"ce soir", "2024-06-13"},
        {"dans 3 semaines", "2024-07-04"},
        {"dans deux jours", "2024-06-15"},
        {"le 15 octobre", "2024-10-15"},
        {"1er mars", "2025-03-01"},
        {"15/10", "2024-10-15"},
        {"05/01/25", "2025-01-05"},
        {"semaine prochaine", "2024-06-17"},
        {"fin de semaine", "2024-06-14"},
        {"tomorrow", "2024-06-14"},
        {"day after tomorrow", "2024-06-15"},
        {"March 15th", "2025-03-15"},
        {"15th of July", "2024-07-15"},
        {"by Friday", "2024-06-14"},
        {"in two weeks", "2024-06-27"},
        {"next week", "2024-06-17"},
        {"2025-01-03, au plus tard", "2025-01-03"},
        {"31/02", ""},
        {"rien de prévu", ""},
    };
    for (auto c : cas) {
        // The expected answer is either a quoted ISO date or the literal null.
        std::string attendu = *c.jour ? std::string("\"") + c.jour + "\"" : "null";
        EXPECT_EQ(appeler(m, "resoudreEcheance", {c.texte, "2024-06-13"}), attendu) << c.texte;
    }
    // A base on a Saturday: "this week" is today; an invalid base gives nothing; no base is today.
    EXPECT_EQ(appeler(m, "resoudreEcheance", {"cette semaine", "2024-06-15"}), "\"2024-06-15\"");
    EXPECT_EQ(appeler(m, "resoudreEcheance", {"demain", "pas une date"}), "null");
    EXPECT_EQ(appeler(m, "resoudreEcheance", {"demain", ""}), "\"2024-06-13\"");
    // Month first only in the English interface.
    appeler(m, "definirLangue", {"en"});
    // After the switch to English, "10/15" is read month first and resolves to 15 October.
    EXPECT_EQ(appeler(m, "resoudreEcheance", {"10/15", "2024-06-13"}), "\"2024-10-15\"");
}

TEST(Detecteur, TexteHostileSansEmballement) {
    // Long or adversarial sentences go through every pattern within the match limits: nothing runs
    // into them, and the results stay sound.
    Moteur m(options_test());
    // depassements is read before the inputs and compared after them, so any pattern that reached
    // its match limit makes the final check fail.
    auto avant = kv::exact::Regex::depassements();
    // The inputs are a long run of one letter, a long run of leading spaces, 2000 repeated number
    // groups before a budget cue, 3000 repeated negation fragments, and a run of dots before a
    // decision phrase.
    std::vector<std::string> textes = {std::string(20000, 'a'),
                                       std::string(5000, ' ') + "trop cher",
                                       [] {
                                           std::string s;
                                           for (int i = 0; i < 2000; ++i) s += "1 000 ";
                                           return s + "k€ de budget";
                                       }(),
                                       [] {
                                           std::string s;
                                           for (int i = 0; i < 3000; ++i) s += "pas le ";
                                           return s;
                                       }(),
                                       std::string(3000, '.') + "c'est moi qui décide"};
    for (auto& t : textes) {
        // rfind with position 0 checks whether the answer starts with "ERREUR"; each detector must
        // return a result here, not an error.
        EXPECT_NE(appeler(m, "detecterObjection", {t}).rfind("ERREUR", 0), 0u);
        EXPECT_NE(appeler(m, "detecterQualification", {t, "{}"}).rfind("ERREUR", 0), 0u);
        EXPECT_NE(appeler(m, "resoudreEcheance", {t, "2024-06-13"}).rfind("ERREUR", 0), 0u);
    }
    EXPECT_EQ(kv::exact::Regex::depassements(), avant);
    // Even after 5000 spaces, the trailing "trop cher" is still found as a price objection.
    EXPECT_EQ(appeler_json(m, "detecterObjection", {textes[1]}).at("categorie"), "prix");
}
