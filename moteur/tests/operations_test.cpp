// The operation surface: lookup by name, the call convention, the language.
#include <gtest/gtest.h>

#include <set>

#include "outils.hpp"

using kv::moteur::Moteur;

// Unknown names come back as a failed result whose message carries the name, even names that look
// like generic members such as version or toString; the appeler helper turns any failure into text
// starting with "ERREUR ".
TEST(Operations, NomInconnuEtConvention) {
    Moteur m(options_test());
    EXPECT_EQ(appeler(m, "nExistePas"), "ERREUR Fonction du moteur inconnue : nExistePas");
    EXPECT_EQ(appeler(m, "version"), "ERREUR Fonction du moteur inconnue : version");
    EXPECT_EQ(appeler(m, "toString"), "ERREUR Fonction du moteur inconnue : toString");
    // After a failure the Engine keeps working.
    EXPECT_EQ(appeler(m, "langue"), "fr");
    // Structured results are JSON text, never the empty text.
    EXPECT_EQ(appeler(m, "traductionsManquantes"), "{}");
    // A default-constructed Resultat renders as "null" rather than as empty text.
    EXPECT_EQ(kv::moteur::Resultat().en_texte(), "null");
}

// arg_json reads an argument by index. An empty string and an index past the end both give null, a
// string holding JSON is parsed, a non-string value passes through unchanged, and unparsable text
// throws Erreur. arg_texte renders the number 5 as "5" and a missing index as "".
TEST(Operations, ArgumentsSelonLaRegle) {
    boost::json::value args[] = {boost::json::string(""), boost::json::string("[1,2]"),
                                 boost::json::value(5), boost::json::string("{")};
    EXPECT_TRUE(kv::moteur::arg_json(args, 0).is_null());
    EXPECT_EQ(kv::json_js(kv::moteur::arg_json(args, 1)), "[1,2]");
    EXPECT_EQ(kv::moteur::arg_json(args, 2), 5);
    EXPECT_TRUE(kv::moteur::arg_json(args, 9).is_null());
    EXPECT_THROW(kv::moteur::arg_json(args, 3), kv::moteur::Erreur);
    EXPECT_EQ(kv::moteur::arg_texte(args, 2), "5");
    EXPECT_EQ(kv::moteur::arg_texte(args, 9), "");
}

TEST(Operations, LangueNormalisee) {
    Moteur m(options_test());
    struct Cas {
        const char* entree;
        const char* langue;
    };
    // The cases show that case, surrounding spaces and a region suffix after "-" or "_" are
    // ignored, and that "English" counts as en. Every other input falls back to fr, including
    // "enfant", which only starts with "en".
    const Cas cas[] = {{"en-GB", "en"}, {"EN", "en"},     {"English", "en"}, {" en_US ", "en"},
                       {"en", "en"},    {"", "fr"},       {"auto", "fr"},    {"es", "fr"},
                       {"multi", "fr"}, {"enfant", "fr"}, {"fr-CA", "fr"}};
    for (auto c : cas) EXPECT_EQ(appeler(m, "definirLangue", {c.entree}), c.langue) << c.entree;
    appeler(m, "definirLangue", {"en"});
    EXPECT_EQ(appeler(m, "langue"), "en");
    // Once the language is en, both the engine's own errors and the chargerEtat error are worded
    // in English.
    EXPECT_EQ(appeler(m, "nExistePas"), "ERREUR Unknown engine function: nExistePas");
    EXPECT_EQ(appeler(m, "chargerEtat", {"x"}), "ERREUR This file is not valid JSON.");
}

TEST(Operations, DeclarationsCoherentes) {
    // One declaration per name, each with a tuple of arguments and a result type; an operation
    // without arguments answers with the kind its declared type says.
    Moteur m(options_test());
    std::set<std::string_view> noms;
    // Each declared operation must have a unique name, an arguments text shaped like a JSON array,
    // and a non-empty result type. Operations with an empty tuple are also called with no
    // arguments, and the kind of their result is checked.
    for (const auto& op : kv::moteur::operations()) {
        EXPECT_TRUE(noms.insert(op.nom).second) << op.nom;
        EXPECT_TRUE(op.arguments.starts_with("[") && op.arguments.ends_with("]")) << op.nom;
        EXPECT_FALSE(op.resultat.empty()) << op.nom;
        if (op.arguments != "[]") continue;
        auto r = m.appeler(op.nom, {});
        ASSERT_TRUE(r.ok) << op.nom << ": " << r.erreur;
        using Genre = kv::moteur::Resultat::Genre;
        // The declared type maps to a kind: "number" to nombre, "boolean" to booleen, "string" or
        // "Langue" to texte, and any other type, such as an object type, to json.
        Genre attendu = op.resultat == "number"                              ? Genre::nombre
                        : op.resultat == "boolean"                           ? Genre::booleen
                        : op.resultat == "string" || op.resultat == "Langue" ? Genre::texte
                                                                             : Genre::json;
        EXPECT_EQ(r.valeur.genre(), attendu) << op.nom << " déclarée " << op.resultat;
    }
    EXPECT_EQ(noms.size(), kv::moteur::operations().size());
}
