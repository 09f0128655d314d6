/*
 * Implements the state mirror: a single JSON document of settings, company and record collections
 * that the application pushes and the Engine reads or edits. Import validates the pushed value,
 * fills settings and company from defaults, keeps only records with a truthy id, and replaces the
 * state in one step. Text imports are parsed into a dedicated monotonic arena, and `arene_` is
 * released only after `etat_` no longer points into it. Collection calls give ids with a
 * per-collection prefix and ISO timestamps, delete interactions that belong to a deleted contact
 * or call, and sort lookups newest first.
 */
#include "moteur/src/store.hpp"

#include <algorithm>
#include <array>
#include <boost/json/monotonic_resource.hpp>

#include "commun/json_js.hpp"
#include "moteur/exact/lecture.hpp"
#include "moteur/exact/texte.hpp"
#include "moteur/exact/tri.hpp"
#include "moteur/src/demo.hpp"
#include "moteur/src/moteur.hpp"

namespace kv::moteur {

namespace {

struct Collection {
    std::string_view nom;
    std::string_view prefixe;
};
// The collections reachable by name and the prefix used for their generated ids;
// questionsFavorites and frameworks are absent, so the collection calls reject them.
constexpr std::array<Collection, 5> kCollections = {{
    {"profilsClients", "pc"},
    {"objections", "ob"},
    {"contacts", "ct"},
    {"interactions", "in"},
    {"appels", "ap"},
}};

const Collection* collection(std::string_view nom) {
    for (auto& c : kCollections)
        if (c.nom == nom) return &c;
    return nullptr;
}

std::string_view id_de(const json::value& v) {
    return exact::texte(exact::membre(v, "id"));
}

// Defaults that both import and reset start from; any pushed settings are merged over them with
// fusion_profonde.
json::object reglages_defaut() {
    return json::object{
        {"onboarde", false},
        {"commercial",
         json::object{
             {"prenom", ""}, {"nom", ""}, {"role", ""}, {"email", ""}, {"style", "consultatif"}}},
        {"langue", "fr"},
        {"methode", "aucune"},
        {"modeles", json::object{{"live", "claude-haiku-4-5"}, {"analyse", "claude-sonnet-5-5"}}},
        {"souffleur",
         json::object{
             {"fenetreContexteSec", 180}, {"antiRepetition", true}, {"detection", "suggerer"}}},
        {"audio", json::object{{"source", "micro+onglet"}}},
    };
}

json::object entreprise_defaut() {
    return json::object{
        {"nom", ""},
        {"site", ""},
        {"secteur", ""},
        {"description", ""},
        {"offre", json::object{{"nom", ""}, {"description", ""}, {"prix", ""}, {"cycleVente", ""}}},
        {"benefices", json::array{}},
        {"differenciant", ""},
        {"preuves", json::array{}},
        {"concurrents", json::array{}},
    };
}

template <class F>
void retirer_si(json::array& a, F f) {
    a.erase(std::remove_if(a.begin(), a.end(), f), a.end());
}

// A record is kept only when it is an object whose id is truthy.
bool fiche_valide(const json::value& v) {
    return v.is_object() && exact::vrai(exact::membre(v, "id"));
}

// Keeps the elements that pass, moving them (same storage: no copy).
json::array filtrer(json::value* v, bool (*garder)(const json::value&),
                    const json::storage_ptr& sp) {
    json::array r(sp);
    if (!v || !v->is_array()) return r;
    auto& a = v->get_array();
    r.reserve(a.size());
    // Elements are moved out of the source array, which is left with moved-from entries; this is
    // only done while building the replacement state.
    for (auto& e : a)
        if (garder(e)) r.push_back(std::move(e));
    return r;
}

}  // namespace

// Example: cible {"audio":{"source":"micro"}} with patch {"audio":null} keeps audio as it is,
// while patch {"audio":{"x":1}} adds x inside it; a scalar over a scalar is replaced, and an
// unknown key is added.
void fusion_profonde(json::object& cible, const json::object& patch) {
    for (const auto& m : patch) {
        json::value* actuel = cible.if_contains(m.key());
        if (actuel && actuel->is_object()) {
            // An object default is merged into, never replaced by a scalar, a list or null.
            if (m.value().is_object())
                fusion_profonde(actuel->get_object(), m.value().get_object());
            continue;
        }
        if (actuel)
            *actuel = m.value();
        else
            cible[m.key()] = m.value();
    }
}

Store::Store(Moteur& m) : m_(m) {
    // The initial state lives on the default heap, so no arena is held until a text import.
    etat_.emplace(etat_vide());
}

json::object Store::etat_vide() {
    return json::object{
        {"version", 2},
        {"reglages", reglages_defaut()},
        {"entreprise", entreprise_defaut()},
        {"profilsClients", json::array{}},
        {"objections", json::array{}},
        {"contacts", json::array{}},
        {"interactions", json::array{}},
        {"appels", json::array{}},
        {"questionsFavorites", json::array{}},
        {"frameworks", json::array{}},
    };
}

void Store::importer_texte(std::string_view texte) {
    // The mirror lives in its own arena: parsing and normalising only bump a pointer, nothing is
    // freed piece by piece, and the whole arena goes when the next push replaces it. The values
    // hold a plain pointer to it (no reference count to touch per value).
    auto arene = std::make_unique<json::monotonic_resource>(texte.size() + 4096);
    ErreurJson e;
    auto v = lire_json(texte, e, 256, json::storage_ptr(arene.get()));
    // A parse failure throws before the state is touched, and the new arena is freed when the
    // function is left.
    if (!v) throw Erreur(m_.message("import_json_invalide"));
    importer(std::move(*v));
    // The arena is installed only after importer has succeeded; on failure, the old state and its
    // arena stay in place.
    arene_ = std::move(arene);
}

void Store::importer(json::value v) {
    // Normalising moves the collections out of `v` into the new state (same storage: no copy).
    auto* o = v.if_object();
    if (!o) throw Erreur(m_.message("import_pas_sauvegarde"));
    // A value counts as a saved document only when it has truthy reglages or at least one
    // collection that is an array, e.g. {"contacts":[]} is accepted and {"foo":1} is rejected.
    bool reconnu = exact::vrai(exact::membre(v, "reglages"));
    for (auto& c : kCollections)
        if (exact::membre(v, c.nom).is_array()) reconnu = true;
    if (!reconnu) throw Erreur(m_.message("import_pas_sauvegarde"));

    json::storage_ptr sp = v.storage();
    json::object r(sp);
    r["version"] = 2;

    // The defaults are copied into the storage of the imported value so that the whole new state
    // shares one resource.
    json::object reglages(reglages_defaut(), sp);
    if (auto* p = exact::objet(exact::membre(v, "reglages"))) fusion_profonde(reglages, *p);
    // fusion_profonde keeps modeles an object, but a pushed "" or false for live or analyse would
    // survive the merge, so each missing or false model is set back to its default.
    if (auto* mo = reglages["modeles"].if_object()) {
        const auto defaut = reglages_defaut()["modeles"].get_object();
        for (auto cle : {"live", "analyse"})
            if (!exact::vrai(exact::membre(reglages["modeles"], cle))) (*mo)[cle] = defaut.at(cle);
    }
    r["reglages"] = std::move(reglages);

    json::object ent(entreprise_defaut(), sp);
    if (auto* p = exact::objet(exact::membre(v, "entreprise"))) fusion_profonde(ent, *p);
    // These defaults are arrays, not objects, so a patch can replace them with any value; anything
    // that is not an array becomes an empty list again.
    for (auto cle : {"benefices", "preuves", "concurrents"})
        if (!ent[cle].is_array()) ent[cle] = json::array(sp);
    r["entreprise"] = std::move(ent);

    for (auto& c : kCollections) r[c.nom] = filtrer(o->if_contains(c.nom), fiche_valide, sp);
    r["questionsFavorites"] = filtrer(
        o->if_contains("questionsFavorites"),
        [](const json::value& q) {
            // Favourite questions also need a text that is not blank after trimming.
            return fiche_valide(q) &&
                   !exact::rogner(exact::texte_si_vrai(exact::membre(q, "texte"))).empty();
        },
        sp);
    r["frameworks"] = filtrer(
        o->if_contains("frameworks"),
        [](const json::value& f) {
            // Frameworks with a truthy supprimeLe are treated as deleted and dropped.
            return fiche_valide(f) && !exact::vrai(exact::membre(f, "supprimeLe"));
        },
        sp);
    // Emplacing move-constructs: the new state keeps its storage (an arena or the default heap).
    etat_.emplace(std::move(r));
    // After a direct value import the new state uses the value's own storage, so no arena is
    // needed; importer_texte installs its own arena afterwards.
    arene_.reset();
}

void Store::reinitialiser(bool demo) {
    if (!demo) {
        etat_.emplace(etat_vide());
        // Same order as in importer: replace the state first, then drop the arena that the old
        // state used.
        arene_.reset();
        return;
    }
    json::value d = etat_demo(m_);
    // The demo goes through the normal import, so it gets the same defaults and filtering; it is
    // then marked as onboarded.
    importer(d);
    etat_->get_object()["reglages"].get_object()["onboarde"] = true;
}

const json::object& Store::reglages() const {
    return etat().at("reglages").get_object();
}
const json::object& Store::entreprise() const {
    return etat().at("entreprise").get_object();
}

void Store::maj_reglages(const json::value& patch) {
    if (auto* p = patch.if_object())
        fusion_profonde(etat_->get_object()["reglages"].get_object(), *p);
}

void Store::maj_entreprise(const json::value& patch) {
    if (auto* p = patch.if_object())
        fusion_profonde(etat_->get_object()["entreprise"].get_object(), *p);
}

const json::array& Store::liste(std::string_view col) const {
    if (!collection(col)) throw Erreur(m_.message("collection_inconnue") + std::string(col));
    return etat().at(col).get_array();
}

json::array& Store::liste_mutable(std::string_view col) {
    if (!collection(col)) throw Erreur(m_.message("collection_inconnue") + std::string(col));
    return etat_->get_object()[col].get_array();
}

const json::value* Store::get(std::string_view col, std::string_view id) const {
    // An empty id never matches, even against a record whose id is empty.
    for (const auto& f : liste(col))
        if (id_de(f) == id && !id.empty()) return &f;
    return nullptr;
}

std::string Store::maintenant_iso() const {
    return exact::iso(m_.maintenant()).value_or("");
}

json::value Store::ajouter(std::string_view col, const json::value& fiche) {
    auto& l = liste_mutable(col);
    // The record is copied into the list's storage, so it can live in the arena-backed array.
    json::object r = fiche.is_object() ? json::object(fiche.get_object(), l.storage())
                                       : json::object(l.storage());
    std::string maintenant = maintenant_iso();
    // A missing id is generated with the collection's prefix and creeLe is kept when present,
    // while majLe is always set to the current time.
    if (!exact::vrai(exact::membre(r, "id"))) r["id"] = m_.nouvel_id(collection(col)->prefixe);
    if (!exact::vrai(exact::membre(r, "creeLe"))) r["creeLe"] = maintenant;
    r["majLe"] = maintenant;
    const json::value& id = r["id"];
    // A record that already has this id is replaced in place and no duplicate is appended; the
    // caller receives a copy of the result.
    for (auto& f : l) {
        if (exact::membre(f, "id") == id) {
            f = r;
            return json::value(r);
        }
    }
    l.push_back(r);
    return json::value(std::move(r));
}

json::value Store::maj(std::string_view col, std::string_view id, const json::value& patch) {
    for (auto& f : liste_mutable(col)) {
        if (id_de(f) != id || id.empty() || !f.is_object()) continue;
        auto& o = f.get_object();
        json::value garde = o["id"];
        // The patch is shallow: each key replaces the whole member, unlike fusion_profonde. A
        // patch that is not an object only refreshes majLe.
        if (auto* p = patch.if_object())
            for (const auto& m : *p) o[m.key()] = m.value();
        // The id is restored afterwards, so a patch cannot rename the record.
        o["id"] = garde;
        o["majLe"] = maintenant_iso();
        return json::value(o);
    }
    return nullptr;
}

bool Store::supprimer(std::string_view col, std::string_view id) {
    auto& l = liste_mutable(col);
    std::size_t avant = l.size();
    retirer_si(l, [&](const json::value& f) { return id_de(f) == id; });
    // Nothing was removed, so no cascade runs and false is returned.
    if (l.size() == avant) return false;
    auto& inter = etat_->get_object()["interactions"].get_array();
    // Deleting a contact or a call also deletes the interactions linked to it through contactId or
    // appelId.
    if (col == "contacts")
        retirer_si(inter, [&](const json::value& i) {
            return exact::texte(exact::membre(i, "contactId")) == id;
        });
    if (col == "appels")
        retirer_si(inter, [&](const json::value& i) {
            return exact::texte(exact::membre(i, "appelId")) == id;
        });
    return true;
}

void Store::remplacer(std::string_view col, const json::array& fiches) {
    auto& l = liste_mutable(col);
    std::string maintenant = maintenant_iso();
    json::array r(l.storage());
    // Each record is normalised as in ajouter, but ids are not compared, so duplicate ids in the
    // input are all kept.
    for (const auto& f : fiches) {
        json::object o =
            f.is_object() ? json::object(f.get_object(), l.storage()) : json::object(l.storage());
        if (!exact::vrai(exact::membre(o, "id"))) o["id"] = m_.nouvel_id(collection(col)->prefixe);
        if (!exact::vrai(exact::membre(o, "creeLe"))) o["creeLe"] = maintenant;
        o["majLe"] = maintenant;
        r.push_back(std::move(o));
    }
    l = std::move(r);
}

namespace {
// Newest first by a text member (ISO texts order like their instants), stable.
json::array recents_d_abord(std::vector<const json::value*> v, std::string_view cle) {
    // The three-way comparator puts the larger text first, so later ISO dates come first; equal
    // keys keep the order of the collection.
    exact::tri_stable(v.begin(), v.end(), [cle](const json::value* a, const json::value* b) {
        auto x = exact::texte_si_vrai(exact::membre(*a, cle));
        auto y = exact::texte_si_vrai(exact::membre(*b, cle));
        return y < x ? -1 : (x < y ? 1 : 0);
    });
    json::array r;
    for (auto* p : v) r.push_back(*p);
    return r;
}
}  // namespace

json::array Store::interactions_de(std::string_view contact_id) const {
    std::vector<const json::value*> v;
    for (const auto& i : liste("interactions"))
        if (exact::texte(exact::membre(i, "contactId")) == contact_id) v.push_back(&i);
    return recents_d_abord(std::move(v), "date");
}

json::array Store::appels_de(std::string_view contact_id) const {
    std::vector<const json::value*> v;
    for (const auto& a : liste("appels"))
        if (exact::texte(exact::membre(a, "contactId")) == contact_id) v.push_back(&a);
    return recents_d_abord(std::move(v), "debut");
}

const json::value* Store::dernier_appel(std::string_view contact_id) const {
    const json::value* meilleur = nullptr;
    std::string date;
    for (const auto& a : liste("appels")) {
        if (exact::texte(exact::membre(a, "contactId")) != contact_id) continue;
        // Calls still in progress are ignored. The strict comparison keeps the first call found
        // when two start at the same time.
        if (exact::texte(exact::membre(a, "statut")) == "en_cours") continue;
        std::string d = exact::texte_si_vrai(exact::membre(a, "debut"));
        if (!meilleur || date < d) {
            meilleur = &a;
            date = d;
        }
    }
    return meilleur;
}

json::array Store::chercher_contacts(std::string_view requete) const {
    // The query is flattened with exact::aplatir, the same function applied to the contact fields
    // below, so both sides are compared in the same form.
    const std::string q = exact::aplatir(requete);
    std::string chiffres_q;
    for (char c : requete)
        if (c >= '0' && c <= '9') chiffres_q += c;
    struct Trouve {
        const json::value* c;
        int rang;
    };
    std::vector<Trouve> trouves;
    const auto mots = exact::mots(q);
    for (const auto& c : liste("contacts")) {
        auto champ = [&](std::string_view k) { return exact::texte_si_vrai(exact::membre(c, k)); };
        // An empty query matches every contact at rank 0, so the result is all contacts with the
        // most recently updated first.
        if (q.empty()) {
            trouves.push_back({&c, 0});
            continue;
        }
        std::string tout =
            exact::aplatir(champ("prenom") + " " + champ("nom") + " " + champ("societe") + " " +
                           champ("email") + " " + champ("tel") + " " + champ("poste"));
        bool ok = true;
        for (auto m : mots)
            if (tout.find(m) == std::string::npos) ok = false;
        // When the words do not match, a query with at least four digits is tried against the
        // digits of the phone number, e.g. "12-34" gives "1234", which is found in "01 12 34 56".
        if (!ok && chiffres_q.size() >= 4) {
            std::string tel;
            for (char ch : champ("tel"))
                if (ch >= '0' && ch <= '9') tel += ch;
            ok = tel.find(chiffres_q) != std::string::npos;
        }
        if (!ok) continue;
        std::string complet = exact::aplatir(champ("prenom") + " " + champ("nom"));
        std::string nom = exact::aplatir(champ("nom"));
        std::string societe = exact::aplatir(champ("societe"));
        // Rank 0 is a prefix of the full name or the surname, 1 a prefix of the company, 2 the
        // query found inside the full name, 3 any other match.
        int rang = 3;
        if (complet.starts_with(q) || nom.starts_with(q))
            rang = 0;
        else if (societe.starts_with(q))
            rang = 1;
        else if (complet.find(q) != std::string::npos)
            rang = 2;
        trouves.push_back({&c, rang});
    }
    // Sorted by rank ascending, then by majLe newest first within a rank.
    exact::tri_stable(trouves.begin(), trouves.end(), [](const Trouve& a, const Trouve& b) {
        if (a.rang != b.rang) return a.rang - b.rang;
        auto x = exact::texte_si_vrai(exact::membre(*a.c, "majLe"));
        auto y = exact::texte_si_vrai(exact::membre(*b.c, "majLe"));
        return y < x ? -1 : (x < y ? 1 : 0);
    });
    json::array r;
    for (auto& t : trouves) r.push_back(*t.c);
    return r;
}

std::string Store::exporter() const {
    return json_js_indente(*etat_, 2);
}

namespace {
Resultat op_charger_etat(Moteur& m, Arguments a) {
    // A string argument is parsed as JSON text into an arena. The empty string is rejected with
    // the same message as a value that is not a saved document.
    if (!a.empty() && a[0].is_string()) {
        const auto& s = a[0].get_string();
        if (s.empty()) throw Erreur(m.message("import_pas_sauvegarde"));
        m.store().importer_texte(s);
    } else {
        // A missing argument becomes null, which importer rejects because it is not an object.
        m.store().importer(a.empty() ? json::value() : json::value(a[0]));
    }
    return Resultat::texte("ok");
}
Resultat op_etat_demo(Moteur& m, Arguments) {
    return Resultat::donnees(etat_demo(m));
}
Resultat op_scenario_demo(Moteur& m, Arguments) {
    return Resultat::donnees(scenario_demo(m));
}

// Names, functions and TypeScript signatures exposed by this module; moteur.cpp concatenates this
// table with the others.
const Operation kOperations[] = {
    {"chargerEtat", op_charger_etat, "[etat: Json]", "\"ok\""},
    {"etatDemo", op_etat_demo, "[]", "Record<string, unknown>"},
    {"scenarioDemo", op_scenario_demo, "[]", "Json"},
};
}  // namespace

std::span<const Operation> operations_store() {
    return kOperations;
}

}  // namespace kv::moteur
