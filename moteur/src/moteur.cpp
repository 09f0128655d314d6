/*
 * Implements the Engine's call machinery: result wrapping, argument conversion, language
 * normalisation, a cache of parsed embedded data, and dispatch by name. `operations()`
 * concatenates every module table once, the constructor indexes it by name, and `appeler` looks an
 * operation up and turns any exception into an error text. Messages come from the embedded
 * messages.json through `donnee_json`, in the current language.
 */
#include "moteur/src/moteur.hpp"

#include <mutex>
#include <new>

#include "commun/json_js.hpp"
#include "moteur/exact/lecture.hpp"
#include "moteur/exact/texte.hpp"
#include "moteur/src/catalogue.hpp"
#include "moteur/src/store.hpp"

namespace kv::moteur {

Resultat Resultat::donnees(json::value v) {
    Resultat r;
    r.genre_ = Genre::json;
    r.valeur_ = std::move(v);
    return r;
}
Resultat Resultat::texte(std::string s) {
    Resultat r;
    r.genre_ = Genre::texte;
    r.valeur_ = json::string(s);
    return r;
}
Resultat Resultat::nombre(double d) {
    Resultat r;
    r.genre_ = Genre::nombre;
    r.valeur_ = d;
    return r;
}
Resultat Resultat::booleen(bool b) {
    Resultat r;
    r.genre_ = Genre::booleen;
    r.valeur_ = b;
    return r;
}

std::string Resultat::en_texte() const {
    // Structured data is serialised as JSON text, and scalars are turned into their plain text
    // form.
    if (genre_ == Genre::json) return json_js(valeur_);
    return exact::chaine(valeur_);
}

json::value arg_json(Arguments a, std::size_t i) {
    if (i >= a.size()) return nullptr;
    const json::value& v = a[i];
    // Non-string values pass through unchanged, so a caller may give either a parsed value or its
    // JSON text.
    if (!v.is_string()) return v;
    const auto& s = v.get_string();
    if (s.empty()) return nullptr;
    ErreurJson e;
    auto r = lire_json(s, e);
    if (!r) throw Erreur(e.message());
    return std::move(*r);
}

std::string arg_texte(Arguments a, std::size_t i) {
    if (i >= a.size()) return {};
    return exact::texte_ou_vide(a[i]);
}

std::string normaliser_langue(std::string_view s) {
    std::string l = exact::minuscules(exact::rogner(s));
    if (l == "english") return "en";
    // "en" followed by nothing, a non-word character or '_' counts as English: "en-GB" and "en_US"
    // give "en", while "enx" or "en1" fall through to "fr".
    if (l.size() >= 2 && l.compare(0, 2, "en") == 0) {
        if (l.size() == 2) return "en";
        unsigned char c = static_cast<unsigned char>(l[2]);
        bool mot = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        if (!mot || c == '_' || c == '-') return "en";
    }
    return "fr";
}

const json::value& donnee_json(std::string_view nom) {
    // Parsed once per process; the data never changes.
    static std::mutex m;
    // The values sit behind unique_ptr so the references handed out stay valid when the map
    // rehashes on later inserts; the mutex guards this shared cache across Engine instances.
    static std::unordered_map<std::string, std::unique_ptr<json::value>> cache;
    std::lock_guard l(m);
    auto it = cache.find(std::string(nom));
    if (it != cache.end()) return *it->second;
    std::string_view brut = donnee_embarquee(nom);
    if (brut.empty()) throw std::logic_error("donnée embarquée absente : " + std::string(nom));
    ErreurJson e;
    auto v = lire_json(brut, e);
    if (!v)
        throw std::logic_error("donnée embarquée illisible : " + std::string(nom) + " : " +
                               e.message());
    // Only a successfully parsed file is stored, so a missing or broken file throws again on every
    // request.
    auto& place = cache[std::string(nom)];
    place = std::make_unique<json::value>(std::move(*v));
    return *place;
}

const std::vector<Operation>& operations() {
    // Built once on first use; the tables are appended in the listed order, which is the
    // declaration order operations() promises.
    static const std::vector<Operation> toutes = [] {
        std::vector<Operation> r;
        for (auto table : {operations_catalogue(), operations_store(), operations_requete(),
                           operations_brief(), operations_live(), operations_detecteur(),
                           operations_registre(), operations_process(), operations_demo_reponses(),
                           // Follow-up sequences, call metrics and costs.
                           operations_relances(), operations_metriques(), operations_analyse()})
            r.insert(r.end(), table.begin(), table.end());
        return r;
    }();
    return toutes;
}

Moteur::Moteur(Options o)
    : options_(std::move(o)),
      catalogue_(std::make_unique<Catalogue>()),
      store_(std::make_unique<Store>(*this)) {
    // The map keys are string_views into the static tables, so they outlive the Engine. emplace
    // keeps an existing entry, so when two tables declare the same name the first one declared is
    // the one called.
    for (auto& op : operations()) operations_.emplace(op.nom, op.f);
}

Moteur::~Moteur() = default;

const std::string& Moteur::definir_langue(std::string_view l) {
    langue_ = normaliser_langue(l);
    return langue_;
}

const std::string& Moteur::langue_textes() const {
    static const std::string francais = "fr";
    // While a model request is being built the French texts are used, whatever the interface
    // language; the static gives a reference that stays valid.
    return textes_du_modele_ ? francais : langue_;
}

std::string Moteur::message(std::string_view id) const {
    const auto& m = exact::membre(donnee_json("messages.json"), id);
    const auto& en = exact::membre(m, "en");
    // The English text is used only when it is a string; otherwise the French one is the fallback.
    if (anglais() && en.is_string()) return std::string(en.get_string());
    return std::string(exact::texte(exact::membre(m, "fr")));
}

std::string Moteur::nouvel_id(std::string_view prefixe) const {
    return exact::id_aleatoire(prefixe, options_.aleatoire);
}

Moteur::Issue Moteur::appeler(std::string_view nom, Arguments args) {
    Issue issue;
    try {
        auto it = operations_.find(nom);
        // An unknown name becomes an ordinary failure whose text is the message followed by the
        // name.
        if (it == operations_.end()) throw Erreur(message("fonction_inconnue") + std::string(nom));
        issue.valeur = it->second(*this, args);
        issue.ok = true;
    } catch (const std::bad_alloc&) {
        issue.erreur = message("memoire");
    } catch (const std::exception& e) {
        issue.erreur = e.what();
    } catch (...) {
        issue.erreur = message("erreur_inconnue");
    }
    return issue;
}

Moteur::Issue Moteur::appeler_textes(std::string_view nom, std::span<const std::string> args) {
    std::vector<json::value> v;
    v.reserve(args.size());
    // Each string becomes a JSON string argument, so structured arguments are then parsed from
    // their text by arg_json.
    for (auto& a : args) v.emplace_back(json::string(a));
    return appeler(nom, v);
}

}  // namespace kv::moteur
