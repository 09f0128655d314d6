/*
 * Normalises sales processes and qualification grids from stored or incoming JSON into a bounded,
 * deduplicated form, and picks from that form the steps and grid items that apply to one call
 * type. forme_framework is the entry point: it shapes general steps with forme_etapes and per-type
 * flows with forme_deroules, and shapes the grid by passing migrer_grille's output to
 * normaliser_grille. etapes_pour_type, grille_du_type and items_du_type then select from it using
 * catalogue rules such as QUALIFICATION_PAR_TYPE. Stored processes are read from the store's
 * frameworks array, and every public function is also reachable by name through the kOperations
 * table.
 */
#include "moteur/services/process.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "moteur/exact/exact.hpp"
#include "moteur/services/outils.hpp"
#include "moteur/src/catalogue.hpp"
#include "moteur/src/moteur.hpp"
#include "moteur/src/store.hpp"

namespace kv::moteur::process {

namespace {

using exact::membre;

// An empty type never has steps; otherwise the answer is whether the catalogue lists it among the
// types with steps.
bool type_avec_etapes(Moteur& m, std::string_view t) {
    return !t.empty() && contient(m.catalogue().types_avec_etapes(), t);
}

// Looks in the French table, so the answer does not depend on the current text language.
bool type_connu(Moteur& m, std::string_view t) {
    return !t.empty() && !entree_id(m.catalogue().table("TYPES_APPEL", "fr"), t).is_null();
}

// The id is cut to 60 characters. A missing id becomes "e" plus the 1-based position, and a
// duplicate gets "_" plus the position appended until unused: two steps named "intro" at positions
// 1 and 2 become "intro" and "intro_2". Optional fields are written only when non-empty, and the
// weight is clamped to 0..100 with 0 as default.
json::object forme_etape(Moteur& m, const json::value& e, std::size_t position,
                         std::set<std::string>& vus) {
    json::object r;
    std::string id = coupe(membre(e, "id"), 60);
    if (id.empty()) id = "e" + std::to_string(position);
    while (vus.count(id)) id += "_" + std::to_string(position);
    vus.insert(id);
    r["id"] = id;
    r["nom"] = coupe(membre(e, "nom"), 200);
    r["criteres"] = textes(membre(e, "criteres"), 30, 500);
    r["poids"] = entier_borne(membre(e, "poids"), 0, 100, 0);
    if (std::string o = coupe(membre(e, "objectif"), 500); !o.empty()) r["objectif"] = o;
    if (auto q = textes(membre(e, "questions"), 8, 500); !q.empty()) r["questions"] = std::move(q);
    if (std::string t = coupe(membre(e, "transition"), 500); !t.empty()) r["transition"] = t;
    json::array types;
    // Up to 20 distinct call types, each cut to 40 characters.
    for (const auto& t : exact::liste(membre(e, "typesAppel"))) {
        std::string s = coupe(t, 40);
        if (s.empty() || types.size() >= 20) continue;
        if (std::find(types.begin(), types.end(), json::value(s)) == types.end())
            types.emplace_back(s);
    }
    if (!types.empty()) r["typesAppel"] = std::move(types);
    json::array objections;
    for (const auto& o : exact::liste(membre(e, "objections"))) {
        if (objections.size() >= 10) break;
        // An objection may be a plain string or an object with texte; at most 10 are kept, and
        // those with no text are skipped.
        std::string t = coupe(o.is_string() ? o : membre(o, "texte"), 500);
        if (t.empty()) continue;
        objections.push_back(
            json::object{{"texte", t}, {"reponse", coupe(membre(o, "reponse"), 1000)}});
    }
    if (!objections.empty()) r["objections"] = std::move(objections);
    std::string phase(exact::texte(membre(e, "phase")));
    // The phase is kept only when the catalogue knows it.
    if (m.catalogue().est_phase(phase)) r["phase"] = phase;
    return r;
}

// Non-object entries and entries with a blank name are skipped before a position is given, so
// positions and the max count only kept steps.
json::array forme_etapes(Moteur& m, const json::value& l, std::size_t max) {
    json::array r;
    std::set<std::string> vus;
    for (const auto& e : exact::liste(l)) {
        if (r.size() >= max) break;
        if (!e.is_object() || coupe(membre(e, "nom"), 200).empty()) continue;
        r.push_back(forme_etape(m, e, r.size() + 1, vus));
    }
    return r;
}

// The qualification rule of a call type, read in the current text language; null when the type has
// none.
const json::value& regle_type(Moteur& m, std::string_view type) {
    return membre(m.catalogue().table("QUALIFICATION_PAR_TYPE", m.langue_textes()), type);
}

// A template grid (table entry) in grid form.
json::object grille_modele(const json::value& modele) {
    json::object g;
    g["methode"] = exact::texte(membre(modele, "id"));
    g["nom"] = exact::texte(membre(modele, "label"));
    g["genre"] = exact::texte(membre(modele, "genre"));
    g["items"] = copie(membre(modele, "items"));
    return g;
}

// Looks in the active templates, then the retired ones, then the single client grid; returns null
// when none matches. The retired table is what lets migrer_grille compare a grid with a withdrawn
// method.
const json::value& modele_grille(Moteur& m, std::string_view id, std::string_view langue) {
    for (auto t : {"GRILLES_QUALIFICATION", "GRILLES_RETIREES"}) {
        const auto& e = entree_id(m.catalogue().table(t, langue), id);
        if (!e.is_null()) return e;
    }
    const auto& client = m.catalogue().table("GRILLE_CLIENT", langue);
    if (exact::texte(membre(client, "id")) == id) return client;
    return exact::rien();
}

}  // namespace

std::string label_modele_deroule(Moteur& m, std::string_view id) {
    // These two ids are answered without the catalogue; any other id takes its label from
    // MODELES_DEROULE, or "" when it is not listed.
    if (id == "maison") return m.textes_anglais() ? "Your own process" : "Process maison";
    if (id == "conserve") return m.textes_anglais() ? "Your call flow" : "Votre déroulé";
    return std::string(exact::texte(membre(entree_id(table(m, "MODELES_DEROULE"), id), "label")));
}

// Keeps one flow per call type with steps; the first flow of a type whose steps survive wins. A
// flow with no valid steps is dropped without claiming its type, so a later flow of the same type
// can still take it. A template not listed in IDS_MODELES_DEROULE and other than "conserve" is
// stored as "maison".
json::array forme_deroules(Moteur& m, const json::value& deroules) {
    json::array r;
    std::set<std::string> types;
    const auto& ids = exact::liste(m.catalogue().table("IDS_MODELES_DEROULE", "fr"));
    for (const auto& d : exact::liste(deroules)) {
        if (!d.is_object()) continue;
        std::string type(exact::texte(membre(d, "type")));
        if (!type_avec_etapes(m, type) || types.count(type)) continue;
        json::array temps = forme_etapes(m, membre(d, "temps"), 30);
        if (temps.empty()) continue;
        types.insert(type);
        std::string modele(exact::texte(membre(d, "modele")));
        bool connu = modele == "conserve" ||
                     std::any_of(ids.begin(), ids.end(),
                                 [&](const json::value& i) { return i == json::value(modele); });
        json::object o;
        o["type"] = type;
        o["modele"] = connu ? modele : "maison";
        o["temps"] = std::move(temps);
        if (std::string s = coupe(membre(d, "objectif"), 300); !s.empty()) o["objectif"] = s;
        if (std::string s = coupe(membre(d, "phraseCle"), 500); !s.empty()) o["phraseCle"] = s;
        // demo is kept only when it is exactly true.
        if (membre(d, "demo") == json::value(true)) o["demo"] = true;
        r.push_back(std::move(o));
    }
    return r;
}

// Returns null for a non-object, a blank name, or a process with neither general steps nor flows.
json::value forme_framework(Moteur& m, const json::value& p) {
    if (!p.is_object()) return nullptr;
    std::string nom = coupe(membre(p, "nom"), 120);
    if (nom.empty()) return nullptr;
    json::array etapes = forme_etapes(m, membre(p, "etapes"), 30);
    json::array deroules = forme_deroules(m, membre(p, "deroules"));
    if (etapes.empty() && deroules.empty()) return nullptr;
    json::object r;
    r["id"] = exact::texte_si_vrai(membre(p, "id"));
    r["nom"] = nom;
    r["description"] = coupe(membre(p, "description"), 2000);
    if (std::string me = coupe(membre(p, "methode"), 40); !me.empty()) r["methode"] = me;
    r["etapes"] = std::move(etapes);
    // The stored grid is migrated first and then normalised; a grid that normalises to null is
    // left out.
    if (membre(p, "qualification").is_object()) {
        json::value g =
            normaliser_grille(m, migrer_grille(m, membre(p, "qualification"))["grille"]);
        if (!g.is_null()) r["qualification"] = std::move(g);
    }
    if (!deroules.empty()) r["deroules"] = std::move(deroules);
    // partScore is written only when the input holds a number, then clamped to 0..60.
    if (exact::est_nombre(membre(p, "partScore")))
        r["partScore"] = entier_borne(membre(p, "partScore"), 0, 60, 40);
    // profilAcheteur is stored only when explicitly false; any other value leaves it absent.
    if (membre(p, "profilAcheteur") == json::value(false)) r["profilAcheteur"] = false;
    json::array appels;
    // Only call types with steps, deduplicated; unlike typesAppel on steps, there is no count
    // limit.
    for (const auto& t : exact::liste(membre(p, "appels"))) {
        std::string s = coupe(t, 40);
        if (!type_avec_etapes(m, s)) continue;
        if (std::find(appels.begin(), appels.end(), json::value(s)) == appels.end())
            appels.emplace_back(s);
    }
    if (!appels.empty()) r["appels"] = std::move(appels);
    return r;
}

// Shapes all flows, then returns the one for this type, or null.
json::value deroule_de(Moteur& m, const json::value& p, std::string_view type) {
    for (auto& d : forme_deroules(m, membre(p, "deroules")))
        if (exact::texte(membre(d, "type")) == type) return d;
    return nullptr;
}

// A missing or non-numeric partScore gives 40.
double part_score_framework(const json::value& p) {
    return entier_borne(membre(p, "partScore"), 0, 60, 40);
}

// Branches in order: a null or unshaped process and an empty type are returned as they are; a flow
// for the type replaces the general steps; a client type that is not a phase gets a flow built
// from the "simple" template, then the function runs again; remaining flows are dropped and the
// function runs again on the general steps; finally the general steps are filtered by their
// typesAppel.
json::value etapes_pour_type(Moteur& m, const json::value& brut, std::string_view type) {
    json::value f = forme_framework(m, brut);
    if (f.is_null() || type.empty()) return f;
    auto& p = f.get_object();
    const json::value* flux = nullptr;
    // forme_deroules keeps one flow per type, so at most one flow can match here.
    if (auto* d = p.if_contains("deroules"))
        for (const auto& x : d->get_array())
            if (exact::texte(membre(x, "type")) == type) flux = &x;

    if (flux) {
        json::object r = p;
        r.erase("deroules");
        r["etapes"] = membre(*flux, "temps");
        std::string modele(exact::texte(membre(*flux, "modele")));
        json::object d;
        d["type"] = type;
        d["modele"] = modele;
        // Format "<type label> · <template label>": a type with no catalogue label and template
        // "maison", in French texts, gives "<type id> · Process maison".
        d["nom"] = libelle_type(m, type) + " · " + label_modele_deroule(m, modele);
        if (auto* o = flux->get_object().if_contains("objectif")) d["objectif"] = *o;
        if (auto* o = flux->get_object().if_contains("phraseCle")) d["phraseCle"] = *o;
        // When the flow asks for a demo and is not itself the demo flow, the names and objectives
        // of the demo flow's steps are attached; with no demo flow nothing is attached.
        if (type != "demo" && membre(*flux, "demo") == json::value(true)) {
            for (const auto& x : p.at("deroules").get_array()) {
                if (exact::texte(membre(x, "type")) != "demo") continue;
                json::array etapes;
                for (const auto& e : x.at("temps").get_array()) {
                    json::object s{{"nom", membre(e, "nom")}};
                    if (auto* o = e.get_object().if_contains("objectif")) s["objectif"] = *o;
                    etapes.push_back(std::move(s));
                }
                d["demo"] = std::move(etapes);
            }
        }
        r["deroule"] = std::move(d);
        json::array cycle;
        // The cycle lists the general steps tagged with this call type, next to the flow's own
        // steps.
        for (const auto& e : p.at("etapes").get_array()) {
            const auto& types = exact::liste(membre(e, "typesAppel"));
            if (std::find(types.begin(), types.end(), json::value(type)) == types.end()) continue;
            json::object c{{"nom", membre(e, "nom")}};
            if (auto* o = e.get_object().if_contains("objectif")) c["objectif"] = *o;
            c["criteres"] = membre(e, "criteres");
            cycle.push_back(std::move(c));
        }
        if (!cycle.empty()) r["cycle"] = std::move(cycle);
        return r;
    }

    // Types that are also phases never get the synthetic "simple" flow.
    bool historique = m.catalogue().est_phase(type);
    if (m.catalogue().est_client(type) && !historique) {
        const auto& simple = entree_id(table(m, "MODELES_DEROULE"), "simple");
        const auto& temps = membre(membre(simple, "types"), type);
        if (!exact::liste(temps).empty()) {
            json::object q = p;
            // No existing flow has this type (the branch above would have returned), so on the
            // second pass the appended flow is the one that matches.
            json::array d = q.contains("deroules") ? q["deroules"].get_array() : json::array();
            d.push_back(
                json::object{{"type", type}, {"modele", "simple"}, {"temps", copie(temps)}});
            q["deroules"] = std::move(d);
            return etapes_pour_type(m, q, type);
        }
    }
    // Flows exist but none for this type: they are removed and the process is reshaped from its
    // general steps alone.
    if (p.contains("deroules")) {
        p.erase("deroules");
        // Null when the process was accepted only for its flows and has no general steps.
        if (p.at("etapes").get_array().empty()) return nullptr;
        return etapes_pour_type(m, f, type);
    }
    const auto& etapes = p.at("etapes").get_array();
    bool avec_types = std::any_of(etapes.begin(), etapes.end(), [](const json::value& e) {
        return e.get_object().contains("typesAppel");
    });
    // When no step names its call types, every step applies.
    if (!avec_types) return f;
    json::array gardees;
    for (const auto& e : etapes) {
        const auto& types = exact::liste(membre(e, "typesAppel"));
        if (types.empty() ||
            std::find(types.begin(), types.end(), json::value(type)) != types.end())
            gardees.push_back(e);
    }
    // Steps with no typesAppel always stay; if filtering would leave nothing, the unfiltered steps
    // are kept.
    if (!gardees.empty()) p["etapes"] = std::move(gardees);
    return f;
}

// A blank method becomes "perso"; the matching template (possibly none) gives the fallback name
// and genre. Up to 12 ordinary and 6 profile items are kept; each needs an object with a name. Ids
// come from cle_item of the id, else of the name, else "item_" plus the position, and duplicates
// get "_" plus the position. Profile items are placed after the ordinary ones. Returns null when
// no item is kept.
json::value normaliser_grille(Moteur& m, const json::value& g) {
    if (!g.is_object()) return nullptr;
    std::string methode = coupe(membre(g, "methode"), 40);
    if (methode.empty()) methode = "perso";
    const auto& modele = modele_grille(m, methode, m.langue_textes());
    json::array ordinaires, profils;
    std::set<std::string> ids;
    std::size_t position = 0;
    for (const auto& it : exact::liste(membre(g, "items"))) {
        std::string nom = coupe(membre(it, "nom"), 80);
        if (!it.is_object() || nom.empty()) continue;
        bool profil = exact::vrai(membre(it, "profil"));
        // An item past its cap is skipped before the position counter moves, so positions count
        // only kept items.
        if ((profil ? profils.size() >= 6 : ordinaires.size() >= 12)) continue;
        ++position;
        std::string id = cle_item(exact::texte_si_vrai(membre(it, "id")));
        if (id.empty()) id = cle_item(nom);
        if (id.empty()) id = "item_" + std::to_string(position);
        while (ids.count(id)) id += "_" + std::to_string(position);
        // cle_item gives at most 40 characters; a duplicate suffix can lengthen the id before this
        // cut to 44.
        id = id.substr(0, 44);
        ids.insert(id);
        json::object o;
        o["id"] = id;
        o["nom"] = nom;
        if (std::string s = coupe(membre(it, "sigle"), 3); !s.empty()) o["sigle"] = s;
        o["pourquoi"] = coupe(membre(it, "pourquoi"), 300);
        o["questions"] = textes(membre(it, "questions"), 3, 300);
        std::string champ(exact::texte(membre(it, "champ")));
        // Only these four champ values are kept.
        if (champ == "budget" || champ == "decideur" || champ == "echeance" || champ == "douleur")
            o["champ"] = champ;
        // profil is checked by truthiness and then stored as its own value cut to 60 characters.
        if (profil) o["profil"] = coupe(membre(it, "profil"), 60);
        if (std::string a(exact::texte(membre(it, "appel"))); !a.empty())
            o["appel"] = coupe(membre(it, "appel"), 40);
        std::string format(exact::texte(membre(it, "format")));
        if (format == "ouinon" || format == "montant" || format == "date") o["format"] = format;
        (profil ? profils : ordinaires).push_back(std::move(o));
    }
    if (ordinaires.empty() && profils.empty()) return nullptr;
    json::object r;
    r["methode"] = methode;
    std::string nom = coupe(membre(g, "nom"), 80);
    if (nom.empty()) nom = std::string(exact::texte(membre(modele, "label")));
    // Name order: the grid's own name, then the template label, then a fixed default in the
    // interface language.
    if (nom.empty()) nom = m.textes_anglais() ? "My scorecard" : "Ma grille";
    r["nom"] = nom;
    std::string genre(exact::texte(membre(g, "genre")));
    // Only these three genres are accepted; otherwise the template's genre is used, and "faits"
    // when that is empty too.
    if (genre != "faits" && genre != "familles" && genre != "signaux")
        genre = exact::texte(membre(modele, "genre"));
    if (genre.empty()) genre = "faits";
    r["genre"] = genre;
    for (auto& p : profils) ordinaires.push_back(std::move(p));
    r["items"] = std::move(ordinaires);
    return r;
}

// Only the methods essentiel, spin and soncas migrate; any other grid is copied with change false.
// A migrating grid that is empty, or holds the template's items unchanged, becomes the bant
// template ("retiree_modele"). Otherwise it is kept as "perso" ("retiree_perso"), and renamed to
// the default name when its name is blank or equals the template's French or English label.
json::object migrer_grille(Moteur& m, const json::value& g) {
    std::string methode(exact::texte(membre(g, "methode")));
    if (methode != "essentiel" && methode != "spin" && methode != "soncas")
        return json::object{{"grille", copie(g)}, {"change", false}, {"raison", ""}};
    const auto& items = exact::liste(membre(g, "items"));
    auto modele_inchange = [&](std::string_view langue) {
        const auto& ref = exact::liste(membre(modele_grille(m, methode, langue), "items"));
        // Unchanged means the same number of items with the same id and name in the same order;
        // both languages are tried, so a grid saved under either interface is recognised.
        if (ref.size() != items.size()) return false;
        for (std::size_t i = 0; i < ref.size(); ++i)
            if (membre(ref[i], "id") != membre(items[i], "id") ||
                membre(ref[i], "nom") != membre(items[i], "nom"))
                return false;
        return true;
    };
    if (items.empty() || modele_inchange("fr") || modele_inchange("en")) {
        json::object bant = grille_modele(entree_id(table(m, "GRILLES_QUALIFICATION"), "bant"));
        return json::object{
            {"grille", std::move(bant)}, {"change", true}, {"raison", "retiree_modele"}};
    }
    json::object r = copie(g).get_object();
    r["methode"] = "perso";
    std::string nom(exact::rogner(exact::texte_si_vrai(membre(g, "nom"))));
    std::string fr(exact::texte(membre(modele_grille(m, methode, "fr"), "label")));
    std::string en(exact::texte(membre(modele_grille(m, methode, "en"), "label")));
    if (nom.empty() || nom == fr || nom == en)
        r["nom"] = m.textes_anglais() ? "My scorecard" : "Ma grille";
    return json::object{{"grille", std::move(r)}, {"change", true}, {"raison", "retiree_perso"}};
}

// A stored qualification grid wins when it normalises to something; otherwise the template named
// by the process's method is used, and bant when that method is unknown.
json::value grille_framework(Moteur& m, const json::value& p) {
    const auto& q = membre(p, "qualification");
    if (q.is_object()) {
        json::value g = normaliser_grille(m, migrer_grille(m, q)["grille"]);
        if (!g.is_null()) return g;
    }
    std::string methode(exact::texte(membre(p, "methode")));
    const auto& modele = entree_id(table(m, "GRILLES_QUALIFICATION"), methode);
    const auto& choisi =
        modele.is_null() ? entree_id(table(m, "GRILLES_QUALIFICATION"), "bant") : modele;
    return normaliser_grille(m, grille_modele(choisi));
}

bool grille_client_pour_type(Moteur& m, std::string_view type) {
    return exact::texte(membre(regle_type(m, type), "grille")) == "client";
}

// For a client rule the given grid is ignored: the grid is rebuilt from the GRILLE_CLIENT items
// whose ids the rule lists (all of them when the list is empty) and then normalised.
json::value grille_du_type(Moteur& m, const json::value& g, std::string_view type) {
    if (!grille_client_pour_type(m, type)) return normaliser_grille(m, g);
    const auto& regle = regle_type(m, type);
    const auto& client = table(m, "GRILLE_CLIENT");
    const auto& ids = exact::liste(membre(regle, "ids"));
    json::array items;
    for (const auto& it : exact::liste(membre(client, "items")))
        if (ids.empty() || std::find(ids.begin(), ids.end(), membre(it, "id")) != ids.end())
            items.push_back(it);
    json::object r{{"methode", "client"},
                   {"nom", exact::texte(membre(client, "label"))},
                   {"genre", "faits"},
                   {"items", std::move(items)}};
    return normaliser_grille(m, r);
}

// Returns the ids of the grid items that apply to a call type. Under a client rule only a grid
// with method "client" gives any, filtered by the rule's ids. Otherwise an item whose call and the
// asked type are both known applies when the asked type comes at or after the item's call in
// TYPES_APPEL: with the order [a, b, c], an item for b applies to b and c but not a. Items with no
// known call follow the rule's champs and ids, and all apply when the rule lists neither.
std::vector<std::string> items_du_type(Moteur& m, const json::value& g, std::string_view type) {
    std::vector<std::string> r;
    const auto& regle = regle_type(m, type);
    const auto& items = exact::liste(membre(g, "items"));
    if (exact::texte(membre(regle, "grille")) == "client") {
        if (exact::texte(membre(g, "methode")) != "client") return r;
        const auto& ids = exact::liste(membre(regle, "ids"));
        for (const auto& it : items)
            if (ids.empty() || std::find(ids.begin(), ids.end(), membre(it, "id")) != ids.end())
                r.emplace_back(exact::texte(membre(it, "id")));
        return r;
    }
    std::vector<std::string> ordre;
    for (const auto& t : exact::liste(m.catalogue().table("TYPES_APPEL", "fr")))
        ordre.emplace_back(exact::texte(membre(t, "id")));
    // Position in the French table order; both types are checked as known before this is used, so
    // each is found.
    auto rang = [&](std::string_view t) {
        return static_cast<long>(std::find(ordre.begin(), ordre.end(), t) - ordre.begin());
    };
    const auto& champs = exact::liste(membre(regle, "champs"));
    const auto& ids = exact::liste(membre(regle, "ids"));
    for (const auto& it : items) {
        std::string appel(exact::texte(membre(it, "appel")));
        bool vise;
        if (type_connu(m, appel) && type_connu(m, type)) {
            vise = rang(type) >= rang(appel);
        } else if (champs.empty() && ids.empty()) {
            vise = true;
        } else {
            vise = std::find(champs.begin(), champs.end(), membre(it, "champ")) != champs.end() ||
                   std::find(ids.begin(), ids.end(), membre(it, "id")) != ids.end();
        }
        if (vise) r.emplace_back(exact::texte(membre(it, "id")));
    }
    return r;
}

// Builds up to 6 profile items, first from the profile's qualification (an array, or an object
// with items), then from its criteres. Duplicates by cle_item of the name are skipped. Ids come
// from the source's id, else "profil_" plus the key. Criteres have no source object, so they get
// "profil_" ids and an empty pourquoi and questions. Each item is marked with the profile id, or
// "profil" when it has none.
json::array items_du_profil(Moteur&, const json::value& profil) {
    json::array r;
    std::set<std::string> cles;
    std::string id_profil = exact::texte_si_vrai(membre(profil, "id"));
    if (id_profil.empty()) id_profil = "profil";
    const json::value& q = membre(profil, "qualification");
    const auto& propres = q.is_array() ? q.get_array() : exact::liste(membre(q, "items"));
    auto ajouter = [&](const json::value& source, std::string nom) {
        if (r.size() >= 6) return;
        // The name is cut to 80 characters before its key is made, so two names that differ only
        // past that point count as duplicates.
        nom = coupe(json::value(nom), 80);
        std::string cle = cle_item(nom);
        if (nom.empty() || cle.empty() || cles.count(cle)) return;
        cles.insert(cle);
        json::object o;
        std::string id = cle_item(exact::texte_si_vrai(membre(source, "id")));
        o["id"] = id.empty() ? "profil_" + cle : id;
        o["nom"] = nom;
        o["pourquoi"] = coupe(membre(source, "pourquoi"), 300);
        o["questions"] = textes(membre(source, "questions"), 3, 300);
        std::string champ(exact::texte(membre(source, "champ")));
        if (champ == "budget" || champ == "decideur" || champ == "echeance" || champ == "douleur")
            o["champ"] = champ;
        o["profil"] = id_profil;
        r.push_back(std::move(o));
    };
    for (const auto& it : propres) ajouter(it, texte_element(it));
    for (const auto& c : exact::liste(membre(profil, "criteres")))
        ajouter(exact::rien(), texte_element(c));
    return r;
}

// Normalises the grid, drops its existing profile items, adds the profile's items whose name key
// and id clash with no ordinary item, then normalises again, which applies the 12 and 6 caps and
// id deduplication once more. A grid that normalises to null is returned as null.
json::value grille_avec_profil(Moteur& m, const json::value& g, const json::value& profil) {
    json::value n = normaliser_grille(m, g);
    if (n.is_null()) return n;
    json::array items;
    std::set<std::string> cles, ids;
    for (const auto& it : n.at("items").get_array()) {
        if (it.get_object().contains("profil")) continue;
        cles.insert(cle_item(exact::texte(membre(it, "nom"))));
        ids.insert(std::string(exact::texte(membre(it, "id"))));
        items.push_back(it);
    }
    if (profil.is_object())
        for (auto& it : items_du_profil(m, profil)) {
            std::string cle = cle_item(exact::texte(membre(it, "nom")));
            if (cles.count(cle) || ids.count(std::string(exact::texte(membre(it, "id"))))) continue;
            items.push_back(std::move(it));
        }
    n.get_object()["items"] = std::move(items);
    return normaliser_grille(m, n);
}

bool est_levier(Moteur& m, std::string_view id) {
    return !id.empty() && !entree_id(m.catalogue().table("LEVIERS_ACHETEUR", "fr"), id).is_null();
}

// Null unless levier is a known lever. The second lever is cleared when it is unknown or equals
// the first; preuve is unquoted and cut to 300 characters.
json::value profil_acheteur_de(Moteur& m, const json::value& v) {
    std::string levier(exact::texte(membre(v, "levier")));
    if (!est_levier(m, levier)) return nullptr;
    std::string second(exact::texte(membre(v, "second")));
    if (!est_levier(m, second) || second == levier) second.clear();
    json::object r;
    r["levier"] = levier;
    r["second"] = second;
    r["preuve"] = net(exact::texte_si_vrai(membre(v, "preuve")), 300);
    r["source"] = exact::texte_si_vrai(membre(v, "source"));
    return r;
}

// Each heard entry is matched to a grid item by its item, itemId or id member (the first key that
// finds an item wins), else by cle_item of its nom or item text. An item is filled once, by the
// first matching entry with a non-blank value; entries without a value do not claim it.
json::array normaliser_qualification_entendue(Moteur&, const json::value& l,
                                              const json::value& grille) {
    json::array r;
    const auto& items = exact::liste(membre(grille, "items"));
    std::set<std::string> pris;
    for (const auto& e : exact::liste(l)) {
        if (!e.is_object()) continue;
        const json::value* item = nullptr;
        for (auto cle : {"item", "itemId", "id"}) {
            std::string id = exact::texte_si_vrai(membre(e, cle));
            if (id.empty()) continue;
            // The loop does not stop at the first match, so when ids repeat the last item with
            // that id is taken.
            for (const auto& it : items)
                if (exact::texte(membre(it, "id")) == id) item = &it;
            if (item) break;
        }
        if (!item) {
            std::string cle = cle_item(exact::texte_si_vrai(membre(e, "nom")));
            if (cle.empty()) cle = cle_item(exact::texte_si_vrai(membre(e, "item")));
            for (const auto& it : items)
                if (!cle.empty() && cle_item(exact::texte(membre(it, "nom"))) == cle) item = &it;
        }
        if (!item) continue;
        std::string id(exact::texte(membre(*item, "id")));
        std::string valeur = net(exact::texte_si_vrai(membre(e, "valeur")), 200);
        if (valeur.empty() || pris.count(id)) continue;
        pris.insert(id);
        r.push_back(json::object{{"item", id},
                                 {"nom", membre(*item, "nom")},
                                 {"valeur", valeur},
                                 {"preuve", net(exact::texte_si_vrai(membre(e, "preuve")), 300)}});
    }
    return r;
}

// For each known step in order, the first unused entry with a matching step id is taken, else the
// first unused one with the same trimmed lower-case name. An entry with no objective, transition
// or question is skipped without being marked used. Output follows the step order and carries the
// step's id.
json::array normaliser_guide_etapes(Moteur&, const json::value& brut, const json::value& etapes,
                                    std::size_t max_questions) {
    const json::value& l = brut.is_array() ? brut : membre(brut, "etapes");
    const auto& entrees = exact::liste(l);
    std::vector<bool> pris(entrees.size(), false);
    json::array r;
    for (const auto& e : exact::liste(etapes)) {
        std::string id(exact::texte_si_vrai(membre(e, "id")));
        std::string nom = exact::minuscules(exact::rogner(exact::texte_si_vrai(membre(e, "nom"))));
        std::size_t choisi = entrees.size();
        for (std::size_t i = 0; i < entrees.size() && choisi == entrees.size(); ++i) {
            if (pris[i] || !entrees[i].is_object()) continue;
            std::string x = exact::texte_si_vrai(
                exact::ou(membre(entrees[i], "etapeId"), membre(entrees[i], "id")));
            if (!id.empty() && x == id) choisi = i;
        }
        for (std::size_t i = 0; i < entrees.size() && choisi == entrees.size(); ++i) {
            if (pris[i] || !entrees[i].is_object()) continue;
            std::string x =
                exact::minuscules(exact::rogner(exact::texte_si_vrai(membre(entrees[i], "nom"))));
            if (!nom.empty() && x == nom) choisi = i;
        }
        if (choisi == entrees.size()) continue;
        const auto& x = entrees[choisi];
        std::string objectif = coupe(membre(x, "objectif"), 500);
        std::string transition = coupe(membre(x, "transition"), 500);
        json::array questions = textes(membre(x, "questions"), max_questions, 500);
        if (objectif.empty() && transition.empty() && questions.empty()) continue;
        pris[choisi] = true;
        r.push_back(json::object{{"etapeId", id},
                                 {"objectif", objectif},
                                 {"questions", std::move(questions)},
                                 {"transition", transition}});
    }
    return r;
}

namespace {
// Pointers to the stored processes whose id is truthy and whose supprimeLe is not; empty when the
// state has no frameworks array.
std::vector<const json::value*> processus_stockes(Moteur& m) {
    std::vector<const json::value*> r;
    const auto* l = m.store().etat().if_contains("frameworks");
    if (!l || !l->is_array()) return r;
    for (const auto& f : l->get_array())
        if (exact::vrai(membre(f, "id")) && !exact::vrai(membre(f, "supprimeLe"))) r.push_back(&f);
    return r;
}
}  // namespace

bool process_existe(Moteur& m, std::string_view id) {
    for (auto* f : processus_stockes(m))
        if (exact::chaine(membre(*f, "id")) == id) return true;
    return false;
}

// Null when the id is empty, no stored process has it, or shaping the process gives null.
json::value process_stocke(Moteur& m, std::string_view id) {
    if (id.empty()) return nullptr;
    for (auto* f : processus_stockes(m))
        if (exact::chaine(membre(*f, "id")) == id) return forme_framework(m, *f);
    return nullptr;
}

// An active process marked parDefaut is preferred; only an explicit actif false makes a process
// inactive. Otherwise active processes are tried by majLe, greatest text first with missing values
// last, and the first that shapes is returned; null when none does.
json::value process_repli(Moteur& m) {
    auto stockes = processus_stockes(m);
    for (auto* f : stockes)
        if (membre(*f, "actif") != json::value(false) && exact::vrai(membre(*f, "parDefaut"))) {
            json::value c = forme_framework(m, *f);
            if (!c.is_null()) return c;
        }
    std::vector<const json::value*> actifs;
    for (auto* f : stockes)
        if (membre(*f, "actif") != json::value(false)) actifs.push_back(f);
    exact::tri_stable(actifs.begin(), actifs.end(), [](const json::value* a, const json::value* b) {
        std::string x = exact::texte_si_vrai(membre(*a, "majLe")),
                    y = exact::texte_si_vrai(membre(*b, "majLe"));
        // The comparator returns -1, 0 or 1: a comes first when its majLe text is greater than
        // b's.
        return y < x ? -1 : (x < y ? 1 : 0);
    });
    for (auto* f : actifs) {
        json::value c = forme_framework(m, *f);
        if (!c.is_null()) return c;
    }
    return nullptr;
}

// Known value of a grid item for a contact: the first qualification entry naming the item's id
// with a non-blank value, else one naming its champ, else the contact's champs[champ] with source
// "fiche" and no date; null when none.
json::value connu_pour_item(const json::value& contact, const json::value& item) {
    std::string id(exact::texte(membre(item, "id")));
    std::string champ(exact::texte(membre(item, "champ")));
    const json::value* trouve = nullptr;
    for (const auto& e : exact::liste(membre(contact, "qualification")))
        if (exact::texte(membre(e, "item")) == id &&
            !exact::rogner(exact::texte_si_vrai(membre(e, "valeur"))).empty()) {
            trouve = &e;
            break;
        }
    if (!trouve && !champ.empty())
        for (const auto& e : exact::liste(membre(contact, "qualification")))
            if (exact::texte(membre(e, "item")) == champ &&
                !exact::rogner(exact::texte_si_vrai(membre(e, "valeur"))).empty()) {
                trouve = &e;
                break;
            }
    if (trouve)
        return json::object{
            {"valeur", exact::rogner(exact::texte_si_vrai(membre(*trouve, "valeur")))},
            {"date", exact::texte_si_vrai(membre(*trouve, "date"))},
            {"source", exact::texte_si_vrai(membre(*trouve, "source"))}};
    if (!champ.empty()) {
        std::string v(
            exact::rogner(exact::texte_si_vrai(membre(membre(contact, "champs"), champ))));
        if (!v.empty()) return json::object{{"valeur", v}, {"date", ""}, {"source", "fiche"}};
    }
    return nullptr;
}

}  // namespace kv::moteur::process

namespace kv::moteur {
namespace {
using namespace process;
json::value en_json(const std::vector<std::string>& v) {
    json::array a;
    for (auto& x : v) a.emplace_back(x);
    return a;
}
Resultat op_forme_framework(Moteur& m, Arguments a) {
    return Resultat::donnees(forme_framework(m, arg_json(a, 0)));
}
Resultat op_forme_deroules(Moteur& m, Arguments a) {
    return Resultat::donnees(forme_deroules(m, arg_json(a, 0)));
}
Resultat op_deroule_de(Moteur& m, Arguments a) {
    return Resultat::donnees(deroule_de(m, arg_json(a, 0), arg_texte(a, 1)));
}
Resultat op_label_modele(Moteur& m, Arguments a) {
    return Resultat::texte(label_modele_deroule(m, arg_texte(a, 0)));
}
Resultat op_etapes_pour_type(Moteur& m, Arguments a) {
    return Resultat::donnees(etapes_pour_type(m, arg_json(a, 0), arg_texte(a, 1)));
}
Resultat op_part_score(Moteur&, Arguments a) {
    return Resultat::nombre(part_score_framework(arg_json(a, 0)));
}
Resultat op_grille_framework(Moteur& m, Arguments a) {
    return Resultat::donnees(grille_framework(m, arg_json(a, 0)));
}
Resultat op_migrer_grille(Moteur& m, Arguments a) {
    return Resultat::donnees(migrer_grille(m, arg_json(a, 0)));
}
Resultat op_normaliser_grille(Moteur& m, Arguments a) {
    return Resultat::donnees(normaliser_grille(m, arg_json(a, 0)));
}
Resultat op_grille_du_type(Moteur& m, Arguments a) {
    return Resultat::donnees(grille_du_type(m, arg_json(a, 0), arg_texte(a, 1)));
}
Resultat op_grille_client(Moteur& m, Arguments a) {
    return Resultat::booleen(grille_client_pour_type(m, arg_texte(a, 0)));
}
Resultat op_items_du_type(Moteur& m, Arguments a) {
    return Resultat::donnees(en_json(items_du_type(m, arg_json(a, 0), arg_texte(a, 1))));
}
Resultat op_grille_avec_profil(Moteur& m, Arguments a) {
    return Resultat::donnees(grille_avec_profil(m, arg_json(a, 0), arg_json(a, 1)));
}
Resultat op_items_du_profil(Moteur& m, Arguments a) {
    return Resultat::donnees(items_du_profil(m, arg_json(a, 0)));
}
Resultat op_profil_acheteur(Moteur& m, Arguments a) {
    return Resultat::donnees(profil_acheteur_de(m, arg_json(a, 0)));
}
// Lever ids in the French table's order.
Resultat op_ids_leviers(Moteur& m, Arguments) {
    json::array r;
    for (const auto& l : exact::liste(m.catalogue().table("LEVIERS_ACHETEUR", "fr")))
        r.push_back(exact::membre(l, "id"));
    return Resultat::donnees(std::move(r));
}
Resultat op_qualif_entendue(Moteur& m, Arguments a) {
    return Resultat::donnees(normaliser_qualification_entendue(m, arg_json(a, 0), arg_json(a, 1)));
}
Resultat op_guide_etapes(Moteur& m, Arguments a) {
    return Resultat::donnees(normaliser_guide_etapes(m, arg_json(a, 0), arg_json(a, 1)));
}

// Each entry holds the operation name, its handler, the argument signature text and the result
// type text; every handler passes its JSON or text arguments to the function above and wraps the
// result in a Resultat.
const Operation kOperations[] = {
    {"formeFramework", op_forme_framework, "[process: Json]", "Json"},
    {"formeDeroules", op_forme_deroules, "[deroules: Json]", "Json[]"},
    {"derouleDe", op_deroule_de, "[process: Json, type: string]", "Json"},
    {"labelModeleDeroule", op_label_modele, "[id: string]", "string"},
    {"etapesPourType", op_etapes_pour_type, "[process: Json, type: string]", "Json"},
    {"partScoreFramework", op_part_score, "[process: Json]", "number"},
    {"grilleFramework", op_grille_framework, "[process: Json]", "Json"},
    {"migrerGrille", op_migrer_grille, "[grille: Json]", "Record<string, unknown>"},
    {"normaliserGrille", op_normaliser_grille, "[grille: Json]", "Json"},
    {"grilleDuType", op_grille_du_type, "[grille: Json, type: string]", "Json"},
    {"grilleClientPourType", op_grille_client, "[type: string]", "boolean"},
    {"itemsDuType", op_items_du_type, "[grille: Json, type: string]", "string[]"},
    {"grilleAvecProfil", op_grille_avec_profil, "[grille: Json, profil: Json]", "Json"},
    {"itemsDuProfil", op_items_du_profil, "[profil: Json]", "Json[]"},
    {"profilAcheteurDe", op_profil_acheteur, "[valeur: Json]", "Json"},
    {"idsLeviers", op_ids_leviers, "[]", "string[]"},
    {"normaliserQualificationEntendue", op_qualif_entendue, "[liste: Json, grille: Json]",
     "Json[]"},
    {"normaliserGuideEtapes", op_guide_etapes, "[brut: Json, etapes: Json]", "Json[]"},
};
}  // namespace
// The span views a static array, so it stays valid for the whole run of the program.
std::span<const Operation> operations_process() {
    return kOperations;
}
}  // namespace kv::moteur
