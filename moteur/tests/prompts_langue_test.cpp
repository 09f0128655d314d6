// The prompts are French in both interfaces. The English interface sends the same system prompt,
// context text and schema descriptions, plus the response-language line and its own rows of the
// call-language line (French as well).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "etat_services.hpp"
#include "moteur/exact/exact.hpp"
#include "moteur/services/contexte.hpp"
#include "payloads.hpp"

namespace json = boost::json;
using kv::moteur::Moteur;

namespace {

// One row of the expected call-language line: the interface language, the call language, the
// single-language flag, and the exact text.
struct LigneLangue {
    const char* interface;
    const char* appel;
    bool une_langue;
    const char* ligne;
};

// Language instruction by interface language, call language and single-language mode.
const LigneLangue kLignesLangue[] = {
    {"fr", "fr", false, "Langue de l'appel : français."},
    {"fr", "fr", true, "Langue de l'appel : français."},
    {"fr", "en", false,
     "Langue de l'appel : anglais. Écrivez en anglais tout ce que le commercial dit au "
     "prospect (phrases à dire, relances, questions, parades, ouverture), le reste en "
     "français."},
    {"fr", "en", true,
     "Langue de l'appel : anglais. Le transcript est en anglais, mais écrivez tout en "
     "français, phrases à dire comprises."},
    {"fr", "multi", false,
     "Langue de l'appel : détection automatique. Écrivez les phrases à dire au prospect dans "
     "la langue qu'il parle, le reste en français."},
    {"fr", "multi", true,
     "Langue de l'appel : détection automatique. Écrivez tout en français, phrases à dire "
     "comprises, quelle que soit la langue du prospect."},
    {"en", "en", false, "Langue de l'appel : anglais. Écrivez tout en anglais."},
    {"en", "en", true, "Langue de l'appel : anglais. Écrivez tout en anglais."},
    {"en", "fr", false,
     "Langue de l'appel : français. Écrivez en français tout ce que le commercial dit au "
     "prospect (phrases à dire, relances, questions, parades, ouverture), le reste en "
     "anglais."},
    {"en", "fr", true,
     "Langue de l'appel : français. Le transcript est en français, mais écrivez tout en "
     "anglais (la langue de l'interface du commercial), phrases à dire comprises."},
    {"en", "multi", false,
     "Langue de l'appel : détection automatique. Écrivez les phrases à dire au prospect dans "
     "la langue qu'il parle, le reste en anglais."},
    {"en", "multi", true,
     "Langue de l'appel : détection automatique. Écrivez tout en anglais, phrases à dire "
     "comprises, quelle que soit la langue du prospect."},
};

// Linear search for the row matching all three keys, returning nullptr when there is none. Callers
// that use ->ligne directly rely on the row existing.
const LigneLangue* ligne_langue(std::string_view interface, std::string_view appel,
                                bool une_langue) {
    for (const auto& l : kLignesLangue)
        if (l.interface == interface && l.appel == appel && l.une_langue == une_langue) return &l;
    return nullptr;
}

// The preamble is the first message's content. When that content is an array of blocks rather than
// a string, the text of its first block is used.
std::string preambule(const json::value& requete) {
    const auto& c = requete.at("corps").at("messages").at(0).at("content");
    return std::string(c.is_string() ? c.get_string() : c.at(0).at("text").get_string());
}

// The paragraph of the preamble after the date line, "" when there is none.
std::string ligne_reponse(const json::value& requete) {
    std::string p = preambule(requete);
    // The text before the first blank line is skipped. For "D\n\nLANGUE X\n\nrest" the result is
    // "LANGUE X". Any other second paragraph, or a text with no blank line, gives "".
    auto debut = p.find("\n\n");
    if (debut == std::string::npos) return {};
    debut += 2;
    auto fin = p.find("\n\n", debut);
    std::string l = p.substr(debut, fin == std::string::npos ? std::string::npos : fin - debut);
    return l.starts_with("LANGUE DE RÉPONSE") ? l : std::string();
}

// Applies f to every string of a JSON value.
void pour_chaque_texte(json::value& v, const std::function<void(std::string&)>& f) {
    // The boost string is copied into a std::string, edited by f and written back. Arrays and
    // objects recurse, and numbers, booleans and null are left untouched.
    if (auto* s = v.if_string()) {
        std::string t(*s);
        f(t);
        *s = t;
    } else if (auto* a = v.if_array()) {
        for (auto& x : *a) pour_chaque_texte(x, f);
    } else if (auto* o = v.if_object()) {
        for (auto& x : *o) pour_chaque_texte(x.value(), f);
    }
}

std::size_t remplacer(std::string& s, const std::string& de, const std::string& par) {
    std::size_t n = 0;
    // The search resumes after the inserted text, so a replacement that contains de is not scanned
    // again. Each occurrence is replaced once and counted.
    for (auto i = s.find(de); i != std::string::npos; i = s.find(de, i + par.size())) {
        s.replace(i, de.size(), par);
        ++n;
    }
    return n;
}

}  // namespace

TEST(PromptsLangue, LigneDeLangueParInterfaceAppelEtModeUneLangue) {
    Moteur m(options_test());
    for (const auto& c : kLignesLangue) {
        // contexte::ligne_langue reads the engine's interface language, so each row sets that
        // first.
        m.definir_langue(c.interface);
        EXPECT_EQ(kv::moteur::contexte::ligne_langue(m, c.appel, c.une_langue), c.ligne)
            << c.interface << " " << c.appel << " " << c.une_langue;
    }
    // A call language that is not known reads as French.
    m.definir_langue("fr");
    EXPECT_EQ(kv::moteur::contexte::ligne_langue(m, "", false), "Langue de l'appel : français.");
    m.definir_langue("en");
    // Under en, the unknown call language "es" in single-language mode gives the same text as the
    // en/fr single-language row.
    EXPECT_EQ(kv::moteur::contexte::ligne_langue(m, "es", true),
              ligne_langue("en", "fr", true)->ligne);
}

TEST(PromptsLangue, LigneDeLangueDeReponseEtSesExceptionsParTache) {
    Moteur m(options_test());
    charger(m);
    appeler(m, "definirLangue", {"en"});
    // Builds a decouverte context for ct_1 with the given call language.
    auto ctx = [&](const char* langue) {
        return appeler(m, "contexteAppel",
                       {std::string(R"({"contactId":"ct_1","type":"decouverte","langue":")") +
                        langue + "\"}"});
    };
    const std::string transcript =
        R"([{"locuteur":"vous","texte":"Bonjour","debutMs":0},{"locuteur":"prospect","texte":"C'est cher.","debutMs":5000}])";
    // The expected response paragraph is assembled from debut, then an optional task clause, then
    // valeurs, then methode for analyse only, then fin.
    const std::string debut =
        "LANGUE DE RÉPONSE : anglais (américain). Écrivez tout le texte que vous rendez dans un "
        "anglais américain naturel et direct, même quand la demande, le contexte ou l'appel sont "
        "en français. Exceptions : les citations du transcript ou des textes fournis restent mot "
        "pour mot";
    const std::string valeurs =
        ". Les identifiants et les valeurs imposées par le schéma restent inchangés ; jamais de "
        "tiret long.";
    const std::string fin = " Cette consigne prime sur toute autre consigne de langue.";
    const std::string methode =
        " Sans méthode imposée, nommez les étapes « Opening », « Discovery », « Value "
        "proposition », « Objection handling », « Close » et la méthode « Call flow ».";
    const std::string analyse =
        " ; l'e-mail de suivi et les messages de relance vont au prospect : écrivez-les dans la "
        "langue de l'appel (";
    const std::string relances =
        " ; l'objet et le message vont au prospect : écrivez-les dans la langue de l'appel (";
    struct Cas {
        const char* tache;
        std::string payload;
        std::string ligne;
    };
    // The clause varies by task. analyse and relances name the call language, with "celle que
    // parle le prospect" for multi. A brief with a French call adds a sentence, while a brief with
    // an English call adds none. argumentaire_rediger keeps the source's words.
    const Cas cas[] = {
        {"objection", payload_live(m), debut + valeurs + fin},
        {"contact_depuis_texte", R"({"texte":"Claire Morel, DAF chez Acme"})",
         debut + valeurs + fin},
        {"analyse", R"({"contexte":)" + ctx("fr") + R"(,"transcript":)" + transcript + "}",
         debut + analyse + "français)" + valeurs + methode + fin},
        {"analyse", R"({"contexte":)" + ctx("en") + R"(,"transcript":)" + transcript + "}",
         debut + analyse + "anglais)" + valeurs + methode + fin},
        {"relances",
         R"({"contexte":)" + ctx("multi") +
             R"(,"analyse":{"verdict":"ok"},"appel":{"debut":"2024-06-12T07:00:00Z"}})",
         debut + relances + "celle que parle le prospect)" + valeurs + fin},
        {"brief", R"({"contexte":)" + ctx("fr") + "}",
         debut +
             " ; les phrases que le commercial dira au prospect sont écrites en français, la "
             "langue de l'appel" +
             valeurs + fin},
        {"brief", R"({"contexte":)" + ctx("en") + "}", debut + valeurs + fin},
        {"argumentaire_rediger", R"({"partie":"cycle","types":["prospection"]})",
         debut +
             " ; les mots de l'équipe ou de la source que la consigne demande de garder restent "
             "tels quels" +
             valeurs + fin},
    };
    for (const auto& c : cas) {
        auto r = requete(m, c.tache, c.payload);
        // The interface stays en throughout. An object here means the engine answered with JSON
        // rather than an error.
        ASSERT_TRUE(r.is_object()) << c.tache << " " << r;
        EXPECT_EQ(ligne_reponse(r), c.ligne) << c.tache;
    }
    // The French interface, or a payload in French, gets none.
    json::value francais =
        kv::lire_json(payload_live(m), *std::make_unique<kv::ErreurJson>()).value();
    // langueInterface set to fr in the payload removes the response-language paragraph even when
    // the engine's interface is en.
    francais.get_object()["langueInterface"] = "fr";
    for (const char* langue : {"fr", "en"}) {
        appeler(m, "definirLangue", {langue});
        auto r = requete(m, "objection", kv::json_js(francais));
        EXPECT_EQ(preambule(r).find("LANGUE DE RÉPONSE"), std::string::npos) << langue;
    }
}

TEST(PromptsLangue, InterfaceAnglaiseMemesPromptsFrancaisPlusLesLignesDeLangue) {
    // Every task's request in the English interface is the French one, with the response-language
    // line after the date line and the English interface's rows of the call-language line.
    Moteur fr(options_test()), en(options_test());
    // Both engines share the same fixed clock and seed, so the generated ids and dates in their
    // payloads match.
    charger(fr);
    charger(en);
    appeler(en, "definirLangue", {"en"});
    // The English interface's row of the call-language line -> the French interface's one.
    std::vector<std::pair<std::string, std::string>> lignes;
    // Maps the English interface's rows for calls in fr and multi to the French interface's rows,
    // both with and without single-language mode.
    for (const char* appel : {"fr", "multi"})
        for (bool une : {false, true})
            lignes.emplace_back(ligne_langue("en", appel, une)->ligne,
                                ligne_langue("fr", appel, une)->ligne);
    // Each interface builds its own payloads, as the application does.
    auto en_francais = payloads(fr), en_anglais = payloads(en);
    ASSERT_EQ(en_francais.size(), en_anglais.size());
    for (std::size_t i = 0; i < en_francais.size(); ++i) {
        const std::string& tache = en_francais[i].first;
        // Same model and format for both engines, so only the interface language differs.
        json::value a = requete(fr, tache, en_francais[i].second, "claude-sonnet-5-5", "false");
        json::value b = requete(en, tache, en_anglais[i].second, "claude-sonnet-5-5", "false");
        ASSERT_TRUE(a.is_object() && b.is_object()) << tache << " " << b;
        std::string reponse = ligne_reponse(b);
        EXPECT_TRUE(reponse.starts_with("LANGUE DE RÉPONSE : anglais (américain). "))
            << tache << "\n"
            << preambule(b);
        EXPECT_TRUE(reponse.ends_with(" Cette consigne prime sur toute autre consigne de langue."))
            << tache;
        EXPECT_EQ(ligne_reponse(a), "") << tache;
        std::size_t retirees = 0, lignes_appel = 0;
        // Removes the response paragraph together with one surrounding blank line and rewrites the
        // English call-language rows. Afterwards b must serialise exactly like a.
        pour_chaque_texte(b, [&](std::string& s) {
            retirees += remplacer(s, "\n\n" + reponse + "\n\n", "\n\n");
            for (auto& [de, par] : lignes) lignes_appel += remplacer(s, de, par);
        });
        EXPECT_EQ(retirees, 1u) << tache;
        // A call-language row must be rewritten in b exactly when a contains a call-language line.
        bool avec_ligne_appel = kv::json_js(a).find("Langue de l'appel : ") != std::string::npos;
        EXPECT_EQ(lignes_appel > 0, avec_ligne_appel) << tache;
        EXPECT_EQ(kv::json_js(a), kv::json_js(b)) << tache;
    }
    // The live tasks write their context in single-language mode.
    auto b = requete(en, "objection", en_anglais[0].second);
    // en_anglais[0] is the objection live payload, whose system part carries the en/fr
    // single-language row.
    EXPECT_NE(kv::json_js(b.at("corps").at("system")).find(ligne_langue("en", "fr", true)->ligne),
              std::string::npos);
}
