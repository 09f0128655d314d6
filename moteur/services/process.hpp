// Sales processes and qualification grids: the clean forms, the narrowing of a process to a call
// type, the grid of a call and the items it aims at, the customer profile's criteria, buyer
// profiles, qualification heard during a call and the per-step guide.
#pragma once

#include <boost/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace kv::moteur {
class Moteur;
}

namespace kv::moteur::process {

namespace json = boost::json;

// The clean process, or null (not an object, no name, or no step with a name).
json::value forme_framework(Moteur& m, const json::value& p);
json::array forme_deroules(Moteur& m, const json::value& deroules);
json::value deroule_de(Moteur& m, const json::value& p, std::string_view type);
std::string label_modele_deroule(Moteur& m, std::string_view id);
// The process narrowed to a call type (the clean process without type), or null.
json::value etapes_pour_type(Moteur& m, const json::value& p, std::string_view type);
double part_score_framework(const json::value& p);

json::value normaliser_grille(Moteur& m, const json::value& g);
json::object migrer_grille(Moteur& m, const json::value& g);
json::value grille_framework(Moteur& m, const json::value& p);
bool grille_client_pour_type(Moteur& m, std::string_view type);
json::value grille_du_type(Moteur& m, const json::value& g, std::string_view type);
std::vector<std::string> items_du_type(Moteur& m, const json::value& g, std::string_view type);
json::array items_du_profil(Moteur& m, const json::value& profil);
json::value grille_avec_profil(Moteur& m, const json::value& g, const json::value& profil);

// The buyer profile in clean form, or null without a valid lever.
json::value profil_acheteur_de(Moteur& m, const json::value& v);
bool est_levier(Moteur& m, std::string_view id);
json::array normaliser_qualification_entendue(Moteur& m, const json::value& l,
                                              const json::value& grille);
json::array normaliser_guide_etapes(Moteur& m, const json::value& brut, const json::value& etapes,
                                    std::size_t max_questions = 3);

// Stored processes of the mirror.
json::value process_stocke(Moteur& m, std::string_view id);  // clean form, or null
json::value process_repli(Moteur& m);                        // default, else the latest active
bool process_existe(Moteur& m, std::string_view id);

// "Known" value of a grid item for a contact: its qualification entry (by item id or contact
// field) with a value, else the contact field itself (source "fiche"); null when unknown.
json::value connu_pour_item(const json::value& contact, const json::value& item);

}  // namespace kv::moteur::process
