/*
 * Loads each embedded text file once per sort into a flat map from dotted keys to JSON nodes. A
 * `Textes` key is looked up in the model texts, then in the English texts when the engine uses
 * English, then in the French texts. Keys that are not found are kept in a mutex-guarded set,
 * which `textes_manquants` returns and `oublier_textes_manquants` empties.
 */
#include "moteur/services/textes.hpp"

#include <mutex>
#include <set>
#include <unordered_map>

#include "moteur/exact/exact.hpp"
#include "moteur/services/outils.hpp"
#include "moteur/src/moteur.hpp"

namespace kv::moteur {

namespace {

// The transparent hash, together with `std::equal_to<>`, lets `find` take a `string_view` without
// building a `std::string`.
struct HachageTexte {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using Index = std::unordered_map<std::string, const json::value*, HachageTexte, std::equal_to<>>;

// Every node is indexed, objects included, so `valeur` can return a whole subtree. Under "live",
// {"a":{"b":"x"}} gives "live", "live.a" and "live.a.b". `emplace` keeps the first entry of a
// duplicate key. `chemin` is restored after each member so siblings start from the same prefix.
void indexer(const json::value& v, std::string& chemin, Index& index) {
    index.emplace(chemin, &v);
    if (const auto* o = v.if_object()) {
        for (const auto& m : *o) {
            std::size_t n = chemin.size();
            chemin += '.';
            chemin += m.key();
            indexer(m.value(), chemin, index);
            chemin.resize(n);
        }
    }
}

enum class Sorte { modele, francais, anglais };

// Every key of one sort of text file, "file.key.subkey" -> value; built once.
const Index& index_textes(Sorte sorte) {
    // One flag and one map per sort, picked by the enum's value, 0 to 2.
    static std::once_flag fait[3];
    static Index index[3];
    auto i = static_cast<std::size_t>(sorte);
    std::call_once(fait[i], [&] {
        std::string_view suffixe = sorte == Sorte::modele    ? ".modele.json"
                                   : sorte == Sorte::anglais ? ".en.json"
                                                             : ".fr.json";
        for (std::string_view fichier : fichiers_de_textes()) {
            std::string nom = std::string(fichier) + std::string(suffixe);
            // A file that has no embedded data for this sort is skipped.
            if (donnee_embarquee(nom).empty()) continue;
            std::string chemin(fichier);
            indexer(donnee_json(nom), chemin, index[i]);
        }
    });
    return index[i];
}

// A text for the model is never overlaid: it is the same in both interfaces.
const json::value* chercher(const Moteur& m, std::string_view cle) {
    for (Sorte sorte : {Sorte::modele, Sorte::anglais, Sorte::francais}) {
        if (sorte == Sorte::anglais && !m.textes_anglais()) continue;
        const auto& index = index_textes(sorte);
        if (auto it = index.find(cle); it != index.end()) return it->second;
    }
    return nullptr;
}

std::mutex verrou_manquants;
std::set<std::string>& manquants() {
    static std::set<std::string> s;
    return s;
}

void noter_manquant(std::string cle) {
    std::lock_guard l(verrou_manquants);
    manquants().insert(std::move(cle));
}

// A string is returned as is, a list as its items joined with "\n", and any other value through
// `exact::chaine`.
std::string en_texte(const json::value& v) {
    if (v.is_string()) return std::string(v.get_string());
    if (v.is_array()) {
        std::string r;
        bool premier = true;
        for (const auto& l : v.get_array()) {
            if (!premier) r += '\n';
            premier = false;
            r += exact::texte(l);
        }
        return r;
    }
    return exact::chaine(v);
}

}  // namespace

// A missing key is recorded and the full key is returned, so the gap shows in the text instead of
// failing.
std::string Textes::operator()(std::string_view cle) const {
    std::string complete = prefixe_ + std::string(cle);
    const json::value* v = chercher(m_, complete);
    if (!v) {
        noter_manquant(complete);
        return complete;
    }
    return en_texte(*v);
}

std::string Textes::operator()(std::string_view cle, std::string_view v) const {
    return remplir((*this)(cle), {{"v", v}});
}

const json::value& Textes::valeur(std::string_view cle) const {
    std::string complete = prefixe_ + std::string(cle);
    const json::value* v = chercher(m_, complete);
    if (!v) {
        noter_manquant(std::move(complete));
        return exact::rien();
    }
    return *v;
}

// Unlike the other readers, a missing key here is not recorded.
std::optional<std::string> Textes::si_present(std::string_view cle) const {
    const json::value* v = chercher(m_, prefixe_ + std::string(cle));
    if (!v) return std::nullopt;
    return en_texte(*v);
}

std::span<const std::string_view> fichiers_de_textes() {
    static constexpr std::string_view fichiers[] = {
        "commun",       "contexte", "live",     "suivi",         "brief",
        "taches",       "analyse",  "relances", "process",       "fiches",
        "argumentaire", "registre", "schemas",  "reponses_demo", "detecteur"};
    return fichiers;
}

std::vector<std::string> textes_manquants() {
    std::lock_guard l(verrou_manquants);
    return {manquants().begin(), manquants().end()};
}

void oublier_textes_manquants() {
    std::lock_guard l(verrou_manquants);
    manquants().clear();
}

}  // namespace kv::moteur
