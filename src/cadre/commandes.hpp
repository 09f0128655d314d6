// Named commands: the registry, argument decoding, and the dispatcher that runs a call on its
// thread. Knows nothing of the product: each feature declares its commands once (name, arguments,
// result type, allowed windows, thread) and everything else (permissions, the page's typed map) is
// read from those declarations.
#pragma once

#include <boost/json.hpp>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "cadre/resultat.hpp"

namespace cadre {

namespace json = boost::json;
using Octets = std::vector<std::uint8_t>;

// One-way binary channel from the host to a page (audio packets, ...). `envoyer` may be called from
// any thread; messages reach the page in the order they were sent. Returns false once the page is
// gone, so producers can stop.
class Canal {
  public:
    virtual ~Canal() = default;
    virtual bool envoyer(std::span<const std::uint8_t> message) = 0;
};

enum class Type {
    texte,          // JSON string
    texte_ou_null,  // JSON string or null; a missing key reads as null
    booleen,        // JSON boolean
    nombre,         // JSON number
    tableau,        // JSON array
    objet,          // JSON object
    canal,          // a channel created by the page (see Canal)
    quelconque,     // any JSON value, missing reads as null
};

struct Param {
    std::string nom;
    Type type;
    bool optionnel = false;  // missing means null; only for texte / booleen / nombre / tableau
    // The page's TypeScript type when narrower than the JSON type ("number[]" for a byte array).
    std::string_view ts = {};
};

enum class Fil { principal, pool };

// What a command returns: a JSON value, raw bytes, or an error text ("message" or "code|message").
struct Erreur {
    std::string texte;
};
using Reponse = std::variant<json::value, Octets, Erreur>;

inline Reponse ok(json::value v = nullptr) {
    return Reponse{std::move(v)};
}
inline Reponse erreur(std::string texte) {
    return Reponse{Erreur{std::move(texte)}};
}
// The failure's text in the language of the moment.
inline Reponse erreur(const Echec& e) {
    return erreur(e.texte());
}
// Nothing (null) on success.
inline Reponse repondre(const Fait& f) {
    return f ? ok() : erreur(f.erreur());
}

// Services a command may need from the window layer. Absent (null) in the headless runner, where a
// command that needs a window fails with a clear message.
class Fenetres;

// Decoded arguments. Accessors assume the dispatcher already checked presence and types.
class Args {
  public:
    Args(const json::object& brut, std::string fenetre,
         std::map<std::string, std::shared_ptr<Canal>> canaux, Fenetres* fenetres,
         const Octets* corps = nullptr, const std::map<std::string, std::string>* entetes = nullptr)
        : brut_(brut),
          fenetre_(std::move(fenetre)),
          canaux_(std::move(canaux)),
          fenetres_(fenetres),
          corps_(corps),
          entetes_(entetes) {}

    const json::object& brut() const { return brut_; }
    const std::string& fenetre() const { return fenetre_; }  // label of the calling window
    Fenetres* fenetres() const { return fenetres_; }

    std::string texte(std::string_view cle) const;
    std::optional<std::string> texte_ou_null(std::string_view cle) const;
    bool booleen(std::string_view cle) const;
    std::optional<bool> booleen_ou_null(std::string_view cle) const;
    double nombre(std::string_view cle) const;
    std::optional<double> nombre_ou_null(std::string_view cle) const;
    const json::array& tableau(std::string_view cle) const;  // empty array when optional & missing
    const json::value& valeur(std::string_view cle) const;   // null when missing
    std::shared_ptr<Canal> canal(std::string_view cle) const;

    // Raw calls (a byte body with headers instead of a JSON object).
    const Octets* corps() const { return corps_; }
    std::optional<std::string> entete(std::string_view nom) const;

  private:
    const json::object& brut_;
    std::string fenetre_;
    std::map<std::string, std::shared_ptr<Canal>> canaux_;
    Fenetres* fenetres_;
    const Octets* corps_;
    const std::map<std::string, std::string>* entetes_;
};

// The type of a command's result as the page sees it, written in TypeScript.
namespace retour {
inline constexpr std::string_view rien = "null";
inline constexpr std::string_view texte = "string";
inline constexpr std::string_view texte_ou_null = "string | null";
inline constexpr std::string_view booleen = "boolean";
inline constexpr std::string_view nombre = "number";
inline constexpr std::string_view octets = "ArrayBuffer";
}  // namespace retour

struct Commande {
    std::string nom;
    std::vector<Param> params{};
    std::string_view retour = retour::rien;  // a literal: declarations live for the whole run
    std::vector<std::string> fenetres{};     // labels of the windows allowed to call it
    Fil fil = Fil::principal;
    std::function<Reponse(const Args&)> executer;
    bool brut = false;  // called with a raw byte body and headers instead of a JSON object
};

class Registre {
  public:
    void ajouter(Commande c);
    const Commande* trouver(std::string_view nom) const;
    std::vector<std::string> noms() const;  // sorted
    // The permission table: true when `commande` is declared and `fenetre` is one of its windows.
    bool permise(std::string_view fenetre, std::string_view commande) const;

  private:
    std::unordered_map<std::string, Commande> commandes_;
};

// The page's typed command map: a TypeScript module naming each declared command (but those
// `exclure` rejects) with its argument object and result types. `entete` heads the module.
std::string module_typescript(const Registre& registre, std::string_view entete,
                              const std::function<bool(const Commande&)>& exclure = {});

// Runs closures on the main (event-loop) thread and on the worker pool.
class Executeur {
  public:
    virtual ~Executeur() = default;
    virtual void sur_principal(std::function<void()> f) = 0;
    virtual void sur_pool(std::function<void()> f) = 0;
};

// Messages of refusals (unknown command, forbidden, bad arguments) are produced by this function so
// the application can give them in its interface language.
struct TextesRefus {
    std::function<std::string(std::string_view commande)> inconnue;
    std::function<std::string(std::string_view commande, std::string_view fenetre)> interdite;
    std::function<std::string(std::string_view commande, std::string_view cle)> manquant;
    std::function<std::string(std::string_view commande, std::string_view cle, Type attendu)> type;
    // A call that does not come from the application's own page (wrong key, origin or frame).
    std::function<std::string()> etrangere;
    // A text argument that is not valid Unicode (a lone surrogate from the page's string).
    std::function<std::string(std::string_view commande, std::string_view cle)> texte_invalide;
};

struct Appel {
    std::string fenetre;
    std::string nom;
    json::object args;
    std::map<std::string, std::shared_ptr<Canal>> canaux;  // channel arguments, by key
    Octets corps;                                          // raw calls only
    std::map<std::string, std::string> entetes;            // raw calls only (lower-case names)
};

// Outcome of a call: refused (never ran), or the command's own answer.
struct Issue {
    bool refusee = false;
    Reponse reponse;
};

class Repartiteur {
  public:
    Repartiteur(const Registre& registre, Executeur& executeur, TextesRefus textes,
                Fenetres* fenetres = nullptr)
        : registre_(registre),
          executeur_(executeur),
          textes_(std::move(textes)),
          fenetres_(fenetres) {}

    // Checks and decodes on the calling thread, runs the command on its thread, then delivers the
    // outcome on the main thread. Must be called from the main thread.
    void appeler(Appel appel, std::function<void(Issue)> fin);

    // Checks only: the refusal text, or nothing when the call may run.
    std::optional<std::string> verifier(const Appel& appel) const;

    void definir_fenetres(Fenetres* f) { fenetres_ = f; }

  private:
    const Registre& registre_;
    Executeur& executeur_;
    TextesRefus textes_;
    Fenetres* fenetres_;
};

// Runs a command body, turning any exception into an error text that names the command, in the
// language of the moment (never the exception's own words).
Reponse executer_protege(const Commande& c, const Args& a);

// What an exception caught at a command or service boundary becomes.
Echec echec_inattendu(std::string_view nom);

}  // namespace cadre
