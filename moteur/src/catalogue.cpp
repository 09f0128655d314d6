/*
 * Serves reference tables from a French base JSON and an English overlay, and caches the merged
 * results on the Catalogue. table() does every lookup: it returns the French base table unless
 * English is asked for a localised table, in which case it merges the overlay once through
 * fusionner_traduction and keeps the result in tables_en_. donnees() builds on table() to assemble
 * every table for one language, and traductions_manquantes() compares base ids with overlay keys.
 * The classification helpers (famille, est_reunion, sans_etapes, est_phase) read only French
 * tables, and the operations at the end expose language and data calls on the Moteur.
 */
#include "moteur/src/catalogue.hpp"

#include <algorithm>

#include "moteur/exact/lecture.hpp"
#include "moteur/src/moteur.hpp"

namespace kv::moteur {

namespace {
// True only for a non-empty array in which every element is an object with an "id". An empty array
// returns false, so an overlay value simply replaces it.
bool liste_a_ids(const json::value& v) {
    const auto* a = v.if_array();
    if (!a || a->empty()) return false;
    return std::all_of(a->begin(), a->end(), [](const json::value& e) {
        return e.is_object() && e.get_object().contains("id");
    });
}

// Overlay entries are keyed by the id's text, so every id goes through exact::chaine before an
// overlay lookup or membership test.
std::string cle_id(const json::value& id) {
    return exact::chaine(id);
}

// Tables checked for missing translations: the localised list minus MODELES, GRILLE_CLIENT,
// GRILLES_RETIREES and ETAPES_ANALYSE.
const std::vector<std::string_view> kVerifiees = {"TYPES_APPEL",
                                                  "ETAPES",
                                                  "DIMENSIONS",
                                                  "METHODES",
                                                  "CATEGORIES_OBJECTION",
                                                  "CATEGORIES_QUESTION",
                                                  "ROLES",
                                                  "STYLES",
                                                  "LANGUES",
                                                  "SOURCES_AUDIO",
                                                  "TYPES_INTERACTION",
                                                  "GRILLES_QUALIFICATION",
                                                  "LEVIERS_ACHETEUR",
                                                  "MODELES_DEROULE"};
}  // namespace

// Only these tables are merged with the English overlay; any other table is served from the French
// base in every language.
const std::vector<std::string_view>& tables_localisees() {
    static const std::vector<std::string_view> t = {"TYPES_APPEL",
                                                    "ETAPES",
                                                    "DIMENSIONS",
                                                    "METHODES",
                                                    "CATEGORIES_OBJECTION",
                                                    "CATEGORIES_QUESTION",
                                                    "ROLES",
                                                    "STYLES",
                                                    "MODELES",
                                                    "LANGUES",
                                                    "SOURCES_AUDIO",
                                                    "TYPES_INTERACTION",
                                                    "GRILLE_CLIENT",
                                                    "GRILLES_QUALIFICATION",
                                                    "LEVIERS_ACHETEUR",
                                                    "MODELES_DEROULE",
                                                    "GRILLES_RETIREES",
                                                    "ETAPES_ANALYSE"};
    return t;
}

// Recursive merge. A null or absent overlay keeps the base. For an id list with an object overlay,
// each element is merged with the overlay entry under its id, so the base order and length are
// kept, elements without an entry stay French, and overlay keys matching no id are ignored.
// Objects merge key by key and gain overlay-only keys. In every other case the overlay value
// replaces the base entirely. Example: base {"nom":"Appel","x":2} with overlay {"nom":"Call"}
// gives {"nom":"Call","x":2}.
json::value fusionner_traduction(const json::value& base, const json::value* calque) {
    if (!calque || calque->is_null()) return base;
    if (liste_a_ids(base) && calque->is_object()) {
        json::array r;
        r.reserve(base.get_array().size());
        const auto& o = calque->get_object();
        for (const auto& e : base.get_array()) {
            const json::value* entree = o.if_contains(cle_id(e.get_object().at("id")));
            r.push_back(fusionner_traduction(e, entree));
        }
        return r;
    }
    if (base.is_object() && calque->is_object()) {
        json::object r = base.get_object();
        for (const auto& m : calque->get_object()) {
            if (auto* b = r.if_contains(m.key()))
                *b = fusionner_traduction(*b, &m.value());
            else
                r[m.key()] = m.value();
        }
        return r;
    }
    return *calque;
}

Catalogue::Catalogue() = default;

const json::object& Catalogue::base() const {
    return donnee_json("catalogue.fr.json").get_object();
}
const json::object& Catalogue::calque() const {
    return donnee_json("catalogue.en.json").get_object();
}

// Unknown names yield exact::rien(). An English merge is computed on the first request only, and
// the returned reference points into tables_en_ or the base data.
const json::value& Catalogue::table(std::string_view nom, std::string_view langue) {
    const json::value* b = base().if_contains(nom);
    if (!b) return exact::rien();
    const auto& loc = tables_localisees();
    if (langue != "en" || std::find(loc.begin(), loc.end(), nom) == loc.end()) return *b;
    auto it = tables_en_.find(nom);
    if (it == tables_en_.end())
        it = tables_en_
                 .emplace(std::string(nom), fusionner_traduction(*b, calque().if_contains(nom)))
                 .first;
    return it->second;
}

// Every language other than "en" falls back to "fr", so at most two bundles are cached in
// donnees_, each built once on first request.
const json::object& Catalogue::donnees(std::string_view langue) {
    std::string l = langue == "en" ? "en" : "fr";
    auto it = donnees_.find(l);
    if (it != donnees_.end()) return it->second;
    json::object d;
    for (const auto& m : base()) d[m.key()] = table(m.key(), l);
    // The starter contents in both languages, whatever the interface language.
    json::object fr, en;
    for (std::string_view t : {"MODELES_DEROULE", "GRILLES_QUALIFICATION", "GRILLE_CLIENT"}) {
        fr[t] = table(t, "fr");
        en[t] = table(t, "en");
    }
    d["CONTENUS_FR"] = std::move(fr);
    d["CONTENUS_EN"] = std::move(en);
    d["LANGUE"] = l;
    return donnees_.emplace(l, std::move(d)).first->second;
}

// Lists, per verified array table, the non-null ids absent from the overlay. Every id counts as
// missing when the overlay lacks the table or it is not an object. Tables with nothing missing are
// left out.
json::object Catalogue::traductions_manquantes() const {
    json::object r;
    for (auto nom : kVerifiees) {
        const json::value* b = base().if_contains(nom);
        if (!b || !b->is_array()) continue;
        const json::value* c = calque().if_contains(nom);
        json::array manquants;
        for (const auto& e : b->get_array()) {
            const auto& id = exact::membre(e, "id");
            if (id.is_null()) continue;
            if (!c || !c->is_object() || !c->get_object().contains(cle_id(id)))
                manquants.push_back(id);
        }
        if (!manquants.empty()) r[nom] = std::move(manquants);
    }
    return r;
}

// Finds the first TYPES_APPEL entry with this id and returns its famille only if FAMILLES_APPEL
// lists it. An unknown type or an unlisted family falls back to "vente".
std::string Catalogue::famille(std::string_view type) {
    const auto& familles = exact::liste(table("FAMILLES_APPEL", "fr"));
    for (const auto& t : exact::liste(table("TYPES_APPEL", "fr"))) {
        if (exact::texte(exact::membre(t, "id")) != type) continue;
        const auto& f = exact::membre(t, "famille");
        for (const auto& x : familles)
            if (x == f) return std::string(f.get_string());
        break;
    }
    return "vente";
}

// An empty type is never a meeting or a client call, and no lookup is made for it.
bool Catalogue::est_reunion(std::string_view type) {
    return !type.empty() && famille(type) == "reunion";
}
bool Catalogue::est_client(std::string_view type) {
    return !type.empty() && famille(type) == "client";
}

// The free call type and any meeting-family type have no stages.
bool Catalogue::sans_etapes(std::string_view type) {
    return type == exact::texte(table("TYPE_APPEL_LIBRE", "fr")) || est_reunion(type);
}

// Keeps the TYPES_APPEL catalogue order.
std::vector<std::string> Catalogue::types_avec_etapes() {
    std::vector<std::string> r;
    for (const auto& t : exact::liste(table("TYPES_APPEL", "fr"))) {
        std::string id(exact::texte(exact::membre(t, "id")));
        if (!sans_etapes(id)) r.push_back(id);
    }
    return r;
}

bool Catalogue::est_phase(std::string_view type) {
    for (const auto& p : exact::liste(table("PHASES_ETAPE", "fr")))
        if (exact::texte(p) == type) return true;
    return false;
}

namespace {
Resultat op_definir_langue(Moteur& m, Arguments a) {
    return Resultat::texte(m.definir_langue(arg_texte(a, 0)));
}
Resultat op_langue(Moteur& m, Arguments) {
    return Resultat::texte(m.langue());
}
Resultat op_donnees(Moteur& m, Arguments) {
    return Resultat::donnees(m.catalogue().donnees(m.langue()));
}
Resultat op_traductions_manquantes(Moteur& m, Arguments) {
    return Resultat::donnees(m.catalogue().traductions_manquantes());
}

// Each entry gives the exposed name, the handler, then the argument and result signatures as text.
const Operation kOperations[] = {
    {"definirLangue", op_definir_langue, "[langue: string]", "Langue"},
    {"langue", op_langue, "[]", "Langue"},
    {"donnees", op_donnees, "[]", "Record<string, unknown>"},
    {"traductionsManquantes", op_traductions_manquantes, "[]", "Record<string, unknown>"},
};
}  // namespace

// The span views a static array, so it stays valid for the whole program.
std::span<const Operation> operations_catalogue() {
    return kOperations;
}

}  // namespace kv::moteur
