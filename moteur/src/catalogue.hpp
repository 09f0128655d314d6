// The product's reference tables (donnees/catalogue.fr.json) and their English overlay
// (donnees/catalogue.en.json), merged by id, kept per language.
#pragma once

#include <boost/json.hpp>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kv::moteur {

namespace json = boost::json;

// The overlay rule: lists of records with an id merge entry by entry with an object keyed by id;
// objects merge key by key; anything else from the overlay replaces the base.
json::value fusionner_traduction(const json::value& base, const json::value* calque);

class Catalogue {
  public:
    Catalogue();
    // One table in a language ("fr" or "en"); localised tables are merged with the overlay.
    const json::value& table(std::string_view nom, std::string_view langue);
    // The whole catalogue of `donnees` in a language.
    const json::object& donnees(std::string_view langue);
    // Table name -> ids of the base that have no English entry (only tables with at least one).
    json::object traductions_manquantes() const;

    // Call-type predicates.
    std::string famille(std::string_view type);
    bool est_reunion(std::string_view type);
    bool est_client(std::string_view type);
    bool sans_etapes(std::string_view type);  // the open call or a meeting type
    std::vector<std::string> types_avec_etapes();
    bool est_phase(std::string_view type);  // one of PHASES_ETAPE

  private:
    const json::object& base() const;
    const json::object& calque() const;
    std::map<std::string, json::value, std::less<>> tables_en_;
    std::map<std::string, json::object, std::less<>> donnees_;
};

// Names of the tables translated by the overlay.
const std::vector<std::string_view>& tables_localisees();

}  // namespace kv::moteur
