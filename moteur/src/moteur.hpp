// The Engine: operations called by name with JSON-text or plain-string arguments, one interface
// language, the catalogue and the state mirror. One instance is owned by one thread.
#pragma once

#include <boost/json.hpp>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "moteur/exact/aleatoire.hpp"
#include "moteur/exact/temps.hpp"

namespace kv::moteur {

namespace json = boost::json;

// An operation's failure; its message is shown to the user unchanged.
struct Erreur : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What an operation gives back: structured data (JSON text at the boundary) or a scalar used as it
// is. An operation with nothing to return gives structured null, written "null".
class Resultat {
  public:
    enum class Genre { json, texte, nombre, booleen };
    static Resultat donnees(json::value v);
    static Resultat texte(std::string s);
    static Resultat nombre(double d);
    static Resultat booleen(bool b);
    Resultat() = default;  // structured null

    Genre genre() const { return genre_; }
    const json::value& valeur() const { return valeur_; }
    // As the Engine returns it across the boundary: JSON text for structured data, the scalar as
    // text otherwise ("fr", "42", "true").
    std::string en_texte() const;

  private:
    Genre genre_ = Genre::json;
    json::value valeur_;  // the data, or the scalar as a JSON string / number / boolean
};

using Arguments = std::span<const json::value>;

class Moteur;
using FonctionOperation = Resultat (*)(Moteur&, Arguments);
// One operation, declared once: its name, its function, and its signature as the page sees it, in
// TypeScript (web/src/moteur/operations.ts is generated from it): the arguments as a labelled
// tuple ("[tache: string, payload: Json]"), the result as a type ("Json", "string | null", ...).
// Json stands for any JSON value; a structured argument may also be given as its JSON text.
struct Operation {
    std::string_view nom;
    FonctionOperation f;
    std::string_view arguments;
    std::string_view resultat;
};

// Call convention. A structured argument: a string is parsed as JSON (the empty string is null,
// invalid JSON fails with the parser's message), any other value is used unchanged, a missing one
// is null.
json::value arg_json(Arguments a, std::size_t i);
// A plain argument: String() of the value, "" when missing or null.
std::string arg_texte(Arguments a, std::size_t i);

// "fr" or "en": "en" for en, en-GB, en_US, EN, English...; everything else is "fr".
std::string normaliser_langue(std::string_view s);

class Catalogue;
class Store;

struct Options {
    exact::Horloge horloge = exact::Horloge::systeme();
    exact::SourceAleatoire aleatoire = exact::source_systeme();
};

class Moteur {
  public:
    explicit Moteur(Options o = {});
    ~Moteur();
    Moteur(const Moteur&) = delete;
    Moteur& operator=(const Moteur&) = delete;

    struct Issue {
        bool ok = false;
        Resultat valeur;
        std::string erreur;
    };
    // Runs one operation. Never throws: any failure becomes the error text, and the Engine stays
    // usable.
    Issue appeler(std::string_view nom, Arguments args);
    Issue appeler_textes(std::string_view nom, std::span<const std::string> args);

    const std::string& langue() const { return langue_; }
    // Stores the normalised language and returns it.
    const std::string& definir_langue(std::string_view l);
    bool anglais() const { return langue_ == "en"; }
    // The language of the texts the Engine writes: the interface language, except while a model
    // request is built (TextesDuModele), whose texts are French whatever the interface.
    const std::string& langue_textes() const;
    bool textes_anglais() const { return langue_textes() == "en"; }
    bool textes_du_modele() const { return textes_du_modele_; }
    void definir_textes_du_modele(bool oui) { textes_du_modele_ = oui; }
    // The text of a message of messages.json in the current language.
    std::string message(std::string_view id) const;
    // French or English form, the English one only in English and when it exists.
    std::string_view texte(std::string_view fr, std::string_view en) const {
        return anglais() && !en.empty() ? en : fr;
    }

    Catalogue& catalogue() { return *catalogue_; }
    Store& store() { return *store_; }
    const exact::Horloge& horloge() const { return options_.horloge; }
    double maintenant() const { return options_.horloge.maintenant(); }
    std::string nouvel_id(std::string_view prefixe) const;

  private:
    Options options_;
    std::string langue_ = "fr";
    bool textes_du_modele_ = false;
    std::unique_ptr<Catalogue> catalogue_;
    std::unique_ptr<Store> store_;
    std::unordered_map<std::string_view, FonctionOperation> operations_;
};

// Every operation, in declaration order; the module tables below put together.
const std::vector<Operation>& operations();
// Operation tables, one per module; moteur.cpp puts them together.
std::span<const Operation> operations_catalogue();
std::span<const Operation> operations_store();
std::span<const Operation> operations_requete();
std::span<const Operation> operations_brief();
std::span<const Operation> operations_live();
std::span<const Operation> operations_detecteur();
std::span<const Operation> operations_registre();
std::span<const Operation> operations_process();
std::span<const Operation> operations_demo_reponses();
// Follow-up sequences, call metrics and costs.
std::span<const Operation> operations_relances();
std::span<const Operation> operations_metriques();
std::span<const Operation> operations_analyse();

// Data file compiled into the binary (donnees/NOM), empty when unknown.
std::string_view donnee_embarquee(std::string_view nom);
// The parsed data file; throws when it is missing or broken (a build fault).
const json::value& donnee_json(std::string_view nom);

}  // namespace kv::moteur
