// The builders of each task's request (system blocks, user content, schema, budget), called by
// requete::construire under the payload's language once the task and the payload are checked.
#pragma once

#include <boost/json.hpp>
#include <string_view>

#include "moteur/services/requete.hpp"

namespace kv::moteur::taches {

namespace json = boost::json;
using requete::Requete;

void brief(Moteur& m, const json::value& p, Requete& r);
void profil_depuis_texte(Moteur& m, const json::value& p, Requete& r);
void reponses_objections(Moteur& m, const json::value& p, Requete& r);
void positionnement(Moteur& m, const json::value& p, Requete& r);
void analyse(Moteur& m, const json::value& p, Requete& r);
void synthese_manager(Moteur& m, const json::value& p, Requete& r);
void compte_rendu(Moteur& m, const json::value& p, Requete& r);
void relances(Moteur& m, const json::value& p, Requete& r);
void framework_depuis_texte(Moteur& m, const json::value& p, Requete& r);
void guide_etapes(Moteur& m, const json::value& p, Requete& r);
void enrichir_entreprise(Moteur& m, const json::value& p, Requete& r);
void contact_depuis_texte(Moteur& m, const json::value& p, Requete& r);
void argumentaire(Moteur& m, std::string_view tache, const json::value& p, Requete& r);

// The transcript segments of a payload with text (the "does it have a segment" test).
bool a_segments(const json::value& p);
// "TITRE" and a text between fence lines.
std::string bloc_colle(std::string_view titre, std::string_view texte);

}  // namespace kv::moteur::taches
