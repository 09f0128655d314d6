// The state mirror: the application's document as last pushed, with its collections, ids and
// lookups. Only the Engine thread touches it; the application pushes a fresh copy before every
// computation that reads it, so changes made here live until the next push.
#pragma once

#include <boost/json.hpp>
#include <boost/json/monotonic_resource.hpp>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kv::moteur {

namespace json = boost::json;
class Moteur;

class Store {
  public:
    explicit Store(Moteur& m);

    // The document with every default filled in, empty collections.
    static json::object etat_vide();
    // Replaces the state with the normalised value (text is parsed first). Fails with the import's
    // messages and leaves the state unchanged.
    void importer(json::value v);
    void importer_texte(std::string_view texte);
    void reinitialiser(bool demo);

    const json::object& etat() const { return etat_->get_object(); }
    const json::object& reglages() const;
    const json::object& entreprise() const;
    void maj_reglages(const json::value& patch);
    void maj_entreprise(const json::value& patch);

    // Collections: profilsClients, objections, contacts, interactions, appels. Any other name fails
    // with "Collection inconnue : " and the name.
    const json::array& liste(std::string_view col) const;
    const json::value* get(std::string_view col, std::string_view id) const;
    json::value ajouter(std::string_view col, const json::value& fiche);
    json::value maj(std::string_view col, std::string_view id, const json::value& patch);
    bool supprimer(std::string_view col, std::string_view id);
    void remplacer(std::string_view col, const json::array& fiches);

    json::array interactions_de(std::string_view contact_id) const;
    json::array appels_de(std::string_view contact_id) const;
    const json::value* dernier_appel(std::string_view contact_id) const;
    json::array chercher_contacts(std::string_view requete) const;

    // The whole document as JSON text indented by two spaces.
    std::string exporter() const;

  private:
    json::array& liste_mutable(std::string_view col);
    std::string maintenant_iso() const;
    Moteur& m_;
    // Declared before the state: destroyed after it.
    std::unique_ptr<json::monotonic_resource> arene_;
    std::optional<json::value> etat_;
};

// Deep merge used for settings: objects merge key by key, any other value replaces; a non-object
// value never replaces an object default (a null must not wipe a settings group).
void fusion_profonde(json::object& cible, const json::object& patch);

}  // namespace kv::moteur
