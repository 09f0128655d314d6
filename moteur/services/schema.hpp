// JSON schemas of the model answers, built from five primitives (string, integer, number, boolean,
// enumerated string), lists and objects. Every object lists all its properties as required and
// forbids any other. A small validator checks a value against such a schema.
#pragma once

#include <boost/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::moteur::schema {

namespace json = boost::json;

json::object texte(std::string_view description);
json::object entier(std::string_view description);
json::object nombre(std::string_view description);
json::object booleen(std::string_view description);
// An empty list of values allows only "" (a schema may not have an empty enum).
json::object enumere(const std::vector<std::string>& valeurs, std::string_view description);
json::object liste(json::object item, std::string_view description = {});

// An object built member by member; `fin` gives it its required list and additionalProperties.
class Objet {
  public:
    Objet& operator()(std::string_view cle, json::object schema);
    json::object fin(std::string_view description = {}) const;

  private:
    json::object proprietes_;
};

// Where the value breaks the schema ("$.questions[2].but: expected string"), or nullopt.
std::optional<std::string> valider(const json::value& schema, const json::value& valeur);
// Where a schema breaks the house rule (an object without all its properties required, or that
// allows others), or nullopt.
std::optional<std::string> verifier_strict(const json::value& schema);

}  // namespace kv::moteur::schema
