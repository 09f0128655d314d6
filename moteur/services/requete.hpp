// Model requests: every task's validation, system blocks, user content, answer schema, output
// budget and effort, and the body of a Messages API request.
#pragma once

#include <boost/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::moteur {
class Moteur;
}

namespace kv::moteur::requete {

namespace json = boost::json;

struct Bloc {
    std::string texte;
    bool cache = true;
};

struct Requete {
    std::vector<Bloc> systeme;
    // The user content: a text, or content blocks (files first) when files are attached.
    std::string contenu;
    json::array blocs_fichiers;
    json::object schema;
    double max_tokens = 0;
    std::optional<double> max_tokens_opus;
    std::string effort;
    // Extra exceptions of the response-language line (English interface).
    std::vector<std::string> exceptions_langue;
};

// Builds the request of a task for a payload, under the payload's language. Throws Erreur with the
// validation messages.
Requete construire(Moteur& m, std::string_view tache, const json::value& payload);
// The request record (`system`, `messages`, `schema`, `maxTokens`, `maxTokensOpus`, `effort`).
json::object enregistrement(const Requete& r);
// The Messages API body for a model; without the format, the schema travels as a last,
// uncached system block.
json::object corps(Moteur& m, const Requete& r, std::string_view modele, bool format);

bool effort_supporte(std::string_view modele);
bool repli_supporte(std::string_view modele);
bool erreur_de_format(std::string_view message);

// The date line of the preamble ("DATE DU JOUR : ...").
std::string ligne_date(Moteur& m);
std::string saison(int mois, int jour);

// Common rule blocks of the system prompts.
std::string regles_donnees(Moteur& m);
std::string categories_objection(Moteur& m);

}  // namespace kv::moteur::requete
